/*
 * Maps each outcome to a fixed phrase; only a refusal by exception adds a number from the answer,
 * so code 2 ends in "(exception 2)".
 */
#include "link/transaction.h"

namespace qv {

QString outcome_text(const Answer& a)
{
    switch (a.outcome) {
    case Outcome::Acknowledged: return QStringLiteral("acknowledged");
    case Outcome::Exception: return QStringLiteral("refused by the instrument (exception %1)").arg(a.exception);
    case Outcome::NoAnswer: return QStringLiteral("no answer from the instrument");
    case Outcome::QueueFull: return QStringLiteral("request queue full");
    case Outcome::Offline: return QStringLiteral("instrument offline");
    case Outcome::Invalid: return QStringLiteral("not a valid request");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace qv
