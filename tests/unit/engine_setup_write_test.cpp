// A whole setup written back and cut in the middle: the adapter pulled out
// or the instrument falling silent as the first, a middle or the last record
// goes out. Never reported as done; NO leaves what the instrument holds on
// show, YES finishes the write.

#include "support/connection_rig.h"
#include "support/served.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

enum class Where { First, Middle, Last };
enum class Cut { Unplug, Silence };

struct CutCase {
    Cut cut;
    Where where;
    bool retry; // the answer to "Communication error, retry?"
};

std::string case_name(const testing::TestParamInfo<CutCase>& info)
{
    const CutCase& c = info.param;
    return std::string(c.cut == Cut::Unplug ? "Unplug" : "Silence") +
           (c.where == Where::First ? "AtFirstRecord" : c.where == Where::Middle ? "AtMiddleRecord" : "AtLastRecord") +
           (c.retry ? "Yes" : "No");
}

// Changes one parameter lying in setup record `record`; returns its entry.
std::optional<int> edit_in_record(ParameterModel& model, int record)
{
    for (int e = 0; e < model.fine_voci(SETUP); ++e) {
        const VoceDef* v = model.entry(e);
        if (v->def_offset / 32 != record || v->def_registro <= 0 || v->def_nome.contains("_LINEAR"))
            continue;
        const auto now = model.held_integer(e);
        if (!now)
            continue;
        const QByteArray before = model.image();
        for (const qlonglong next : {*now + 1, *now - 1}) {
            if (model.encode_value(e, QString::number(next)) == ParameterModel::StoreResult::Ok &&
                model.image() != before)
                return e;
        }
    }
    return std::nullopt;
}

class SetupWriteCut : public testing::TestWithParam<CutCase> {};

TEST_P(SetupWriteCut, NeverReportsDoneAndLeavesTheInstrumentsTruthOrFinishes)
{
    const CutCase c = GetParam();
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    const int setup = rig.model.fine_byte(SETUP);
    const int records = (setup + 31) / 32;
    ASSERT_GE(records, 3);
    // The cut outlasts the link's own repeats of the record.
    const int cut_at = c.where == Where::First ? 0 : c.where == Where::Middle ? records / 2 : records - 1;

    // One change in the first, a middle and the last record.
    std::vector<int> edited;
    for (int r : {0, records / 2, records - 1}) {
        const auto e = edit_in_record(rig.model, r);
        ASSERT_TRUE(e) << "nothing to change in record " << r;
        edited.push_back(*e);
    }
    const QByteArray wanted = rig.model.image().left(setup);
    auto held = [&] { return rig.sim->with([&](sim::Instrument& in) { return in.block(SETUP); }); };
    ASSERT_NE(held(), wanted);

    QList<bool> outcomes;
    QObject::connect(rig.connection.get(), &Connection::setupWriteFinished, rig.connection.get(),
                     [&](bool ok) { outcomes << ok; });
    const int reads_before = rig.view.setup_reads;
    rig.fault(QString("%1:record-write:1:%2")
                  .arg(c.cut == Cut::Unplug ? "unplug=7000" : "silence=7000")
                  .arg(cut_at)
                  .toLatin1()
                  .constData());
    rig.view.answers = {true, c.retry};
    rig.connection->write_setup_block();

    EXPECT_EQ(rig.view.questions.value(1), "Communication error, retry?");
    EXPECT_FALSE(outcomes.contains(true)) << "reported done with record " << cut_at << " unwritten";
    EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), 0);

    if (c.retry) {
        // Later questions (the line still away at the retry) are answered YES too.
        rig.view.answers = {true, true, true, true, true};
        ASSERT_TRUE(wait_until([&] { return !outcomes.isEmpty(); }, 40000));
        EXPECT_EQ(outcomes, QList<bool> {true});
        EXPECT_EQ(held(), wanted);
        EXPECT_EQ(rig.model.image().left(setup), wanted) << "the technician's changes were lost";
        EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), 1);
        EXPECT_FALSE(rig.state.setup_changed.load());
    } else {
        EXPECT_EQ(outcomes, QList<bool> {false});
        // Read back on reconnecting: the image is what the instrument holds,
        // the records written before the cut included.
        ASSERT_TRUE(wait_until([&] { return rig.online() && rig.view.setup_reads > reads_before; }, 30000));
        EXPECT_EQ(rig.model.image().left(setup), held());
        EXPECT_NE(held(), wanted);
        for (int e : edited) {
            const VoceDef* v = rig.model.entry(e);
            const QByteArray now = rig.model.image().mid(v->def_offset, 2);
            EXPECT_EQ(now == wanted.mid(v->def_offset, 2), v->def_offset / 32 < cut_at) << v->def_nome.toStdString();
        }
        EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), 0);
        // The records written before the cut are the instrument's now, and unstored.
        EXPECT_EQ(rig.state.setup_changed.load(), cut_at > 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, SetupWriteCut,
                         testing::Values(CutCase {Cut::Unplug, Where::First, false},
                                         CutCase {Cut::Unplug, Where::Middle, false},
                                         CutCase {Cut::Unplug, Where::Last, false},
                                         CutCase {Cut::Unplug, Where::First, true},
                                         CutCase {Cut::Unplug, Where::Middle, true},
                                         CutCase {Cut::Unplug, Where::Last, true},
                                         CutCase {Cut::Silence, Where::First, false},
                                         CutCase {Cut::Silence, Where::Middle, false},
                                         CutCase {Cut::Silence, Where::Last, false},
                                         CutCase {Cut::Silence, Where::First, true},
                                         CutCase {Cut::Silence, Where::Middle, true},
                                         CutCase {Cut::Silence, Where::Last, true}),
                         case_name);

} // namespace

class SetupWriteShapes : public testing::TestWithParam<ServedShape> {};

// Against every wording of the acknowledgements: each record once, the
// store after the last, and the retry question's two answers.
TEST_P(SetupWriteShapes, EveryRecordOnceThenTheStoreAndTheRetryQuestion)
{
    const auto [served, mode] = GetParam();
    ConnectionRig rig(served.family, served.program, served.release, served.build, 1, {mode, 1});
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    const int setup = rig.model.fine_byte(SETUP);
    const int records = (setup + 31) / 32;
    const int store = rig.state.profile().store_setup_command;
    auto held = [&] { return rig.sim->with([&](sim::Instrument& in) { return in.block(SETUP); }); };
    auto stores = [&] { return rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); }); };

    ASSERT_TRUE(edit_in_record(rig.model, 0));
    ASSERT_TRUE(edit_in_record(rig.model, records - 1));
    const QByteArray wanted = rig.model.image().left(setup);
    rig.state.setup_changed.store(true);
    rig.view.answers = {true};
    const std::size_t journal = journal_size(*rig.sim);
    rig.connection->write_setup_block();
    EXPECT_EQ(rig.view.questions.value(0), "Are you sure to write data on instrument?");
    EXPECT_EQ(rig.seen(RequestKind::RecordWrite), records);
    EXPECT_EQ(held(), wanted);
    EXPECT_EQ(stores(), 1);
    EXPECT_TRUE(store_follows_the_records(journal_since(*rig.sim, journal), records, store));
    EXPECT_FALSE(rig.state.setup_changed.load()); // the store was acknowledged
    EXPECT_EQ(rig.stores_acknowledged, 1);

    // Records unanswered: "Communication error, retry?" NO abandons.
    rig.view.questions.clear();
    rig.view.answers = {true, false};
    rig.fault("drop:record-write:0");
    rig.connection->write_setup_block();
    EXPECT_EQ(rig.view.questions, (QStringList {"Are you sure to write data on instrument?", "Communication error, retry?"}));
    EXPECT_EQ(rig.connection->wait_state(), 0);
    EXPECT_EQ(stores(), 1);

    // YES retries 500 ms later without asking again; it succeeds once the line is back.
    rig.view.questions.clear();
    rig.view.answers = {true, true};
    std::optional<bool> outcome;
    QObject::connect(rig.connection.get(), &Connection::setupWriteFinished, rig.connection.get(),
                     [&](bool ok) { outcome = ok; });
    const int writes = rig.seen(RequestKind::RecordWrite);
    rig.connection->write_setup_block();
    EXPECT_EQ(rig.connection->wait_state(), 4);
    rig.sim->clear_faults();
    const std::size_t retried = journal_size(*rig.sim);
    ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }, 10000));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(rig.view.questions.size(), 2);
    EXPECT_EQ(stores(), 2);
    EXPECT_GE(rig.seen(RequestKind::RecordWrite) - writes, records);
    EXPECT_TRUE(store_follows_the_records(journal_since(*rig.sim, retried), records, store));

    // Every record acknowledged but the store never: no success is reported.
    outcome.reset();
    rig.view.answers = {true};
    rig.state.setup_changed.store(true);
    rig.fault("drop:command:0");
    rig.connection->write_setup_block();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(rig.state.setup_changed.load());
    EXPECT_EQ(rig.stores_acknowledged, 2);
    EXPECT_TRUE(rig.folder.read("logfile.txt").contains("Errore: Memorizzazione setup"));
    rig.sim->clear_faults();
}

INSTANTIATE_TEST_SUITE_P(Builds, SetupWriteShapes, every_build_and_shape(), served_shape_name);

TEST(SetupWrite, StoreNeverAcknowledgedKeepsTheNotSavedState)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    ASSERT_FALSE(rig.state.setup_changed.load());
    ASSERT_TRUE(edit_in_record(rig.model, 0));
    std::optional<bool> outcome;
    QObject::connect(rig.connection.get(), &Connection::setupWriteFinished, rig.connection.get(),
                     [&](bool ok) { outcome = ok; });
    rig.fault("drop:command:0");
    rig.view.answers = {true};
    rig.connection->write_setup_block();
    ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }, 10000));
    EXPECT_FALSE(*outcome);
    // Every record went in and no store was acknowledged: unsaved, as far as anyone can tell.
    EXPECT_TRUE(rig.state.setup_changed.load());
    EXPECT_EQ(rig.stores_acknowledged, 0);

    rig.sim->clear_faults();
    outcome.reset();
    rig.view.answers = {true};
    rig.connection->write_setup_block();
    ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }, 10000));
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(rig.state.setup_changed.load());
}
