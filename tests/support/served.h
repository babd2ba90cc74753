#pragma once
// One instrument of each build, and the pairing of them with the wordings
// the instrument may answer in, for tests that run a procedure against all.

#include "builds/variant.h"
#include "support/sim_factory.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace qv::test {

struct Served {
    const char* family;
    int program, release;
    Build build;
};
inline const Served kServed[] = {{"KRV", 1, 6, Build::A}, {"RBQ", 3, 10, Build::B}, {"HZL", 1, 6, Build::C}};
inline void PrintTo(const Served& s, std::ostream* os) { *os << s.family; }

inline std::string answer_mode_case(const testing::TestParamInfo<sim::rtu::AnswerMode>& info)
{
    return mode_name(info.param);
}

using ServedShape = std::tuple<Served, sim::rtu::AnswerMode>;
inline std::string served_shape_name(const testing::TestParamInfo<ServedShape>& info)
{
    return std::string(std::get<0>(info.param).family) + "_" + mode_name(std::get<1>(info.param));
}
inline auto every_build_and_shape()
{
    return testing::Combine(testing::ValuesIn(kServed), testing::ValuesIn(kAnswerModes));
}

// The instrument's journal (every request but the polls) from entry `from` on.
inline QStringList journal_since(sim::SimulatedInstrument& sim, std::size_t from)
{
    return sim.with([&](sim::Instrument& in) {
        QStringList out;
        for (std::size_t i = from; i < in.journal().size(); ++i)
            out << in.journal()[i];
        return out;
    });
}
inline std::size_t journal_size(sim::SimulatedInstrument& sim)
{
    return sim.with([](sim::Instrument& in) { return in.journal().size(); });
}

// `records` record writes in a row, then the store command `store` (its
// logical number), and no record written after it.
inline testing::AssertionResult store_follows_the_records(const QStringList& sent, int records, int store)
{
    const qsizetype at = sent.indexOf(QRegularExpression(QStringLiteral("command %1( .*)?").arg(store)));
    if (at < records || sent.mid(at - records, records) != QStringList(records, QStringLiteral("record-write")) ||
        !sent.mid(at).filter(QStringLiteral("record-write")).isEmpty())
        return testing::AssertionFailure() << qPrintable(sent.join(QStringLiteral(" | ")));
    return testing::AssertionSuccess();
}

} // namespace qv::test
