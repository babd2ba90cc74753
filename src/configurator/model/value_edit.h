#pragma once
// The check every edit of a parameter goes through before it is written:
// the text is read once into a value of the entry's type, compared with the
// value the image holds, stored there, and reported as a change to send only
// when it differs. No widgets and no link: a page (or a command-line tool)
// shows the refusal and hands the value to the link.

#include "model/value_codec.h"

#include <QString>

#include <optional>

namespace qv {

class ParameterModel;

struct EditCheck {
    enum class Verdict {
        Ignored, // an empty text, or no entry bound to the code
        Kept,    // stored without a write: equal to the value held, or not to be sent
        Send,    // stored, and differs: `value` is to be written
        Invalid, // refused; `error` says why (the log's text)
    };
    Verdict verdict = Verdict::Ignored;
    int entry = -1;
    // The value held before was known: the write's acknowledgement marks
    // the entry's group as not saved.
    bool marks_unsaved = false;
    // What the text was read as, for Kept and Send; none when it was refused,
    // or when it was the held value written in a form its type does not take.
    std::optional<codec::Value> value;
    QString error;
};

// `send` false stores the value only (a page filling itself, the first half
// of a forced write).
EditCheck check_edit(ParameterModel& model, int code, const QString& text, bool send);
// The same for a value already read from its text (a caller that checked
// its range first).
EditCheck check_edit(ParameterModel& model, int code, const codec::Value& value, bool send);

// FormatFloat with a "0.00"-style pattern: as many decimals as the pattern.
QString format_float(const QString& pattern, double x);
// A weight as the instrument takes it: the typed text without its point.
QString without_points(QString t);
// Whether `text` (points removed) is above `limit`; none when it is no number.
std::optional<bool> above_limit(const QString& text, int limit);

} // namespace qv
