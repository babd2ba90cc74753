// Compare against the simulated instrument, with no window: the parameters
// listed are exactly those a restore would change, nothing is written, the
// image and the pages are left as they were, and a file the restore refuses
// is refused with the restore's words. The restore's question counts alike.

#include "link/configurator_state.h"
#include "support/link_rig.h"
#include "support/served.h"
#include "weighing/backup.h"
#include "weighing/settings_compare.h"

#include <QFile>

#include <functional>
#include <map>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

// Takes the place of the window and records what a procedure does to it. Kind 0 counts as a
// question, any other kind as a message. The three page callbacks share one counter, so a test can
// demand that it stays at 0; stop_recover and start_recover are not counted.
struct FakeBackupView : BackupView {
    bool ask(const QString& text, int kind) override
    {
        (kind == 0 ? questions : messages) << text;
        // A message has no answer to give, so it takes nothing from the queued answers.
        if (kind != 0)
            return false;
        // Answers are used up in the order queued, and an empty queue means YES. With {true,
        // false} the first question gets YES, the second NO, and a third would get YES again.
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    void show_setup() override { ++pages_touched; }
    void refill_pages() override { ++pages_touched; }
    void restored() override { ++pages_touched; }
    void stop_recover() override {}
    void start_recover() override {}
    QStringList questions, messages;
    QList<bool> answers;
    int pages_touched = 0;
};

// False covers both a procedure still running after 20 s and one that ended without success, so
// the tests that expect a refusal also check the message or the question.
bool run(Procedure& p)
{
    p.start();
    return p.wait(20000) && p.finished_ok();
}

// Gives a connected rig whose model has been filled by a BackupRead, or null if the rig, the
// connection or that read fails. Callers must check the pointer before using it.
std::unique_ptr<LinkRig> online(const Served& s, sim::rtu::AnswerMode mode = sim::rtu::AnswerMode::Echo)
{
    auto rig = std::make_unique<LinkRig>(s.family, s.program, s.release, s.build, nullptr, mode);
    if (!rig->ok() || !rig->connect())
        return nullptr;
    // The pages hold the setup, as after the connection's read.
    FakeBackupView view;
    // The view is declared before the procedure that refers to it, so it outlives it; both are
    // gone before the rig is handed over.
    BackupRead read(*rig->engine, rig->model, rig->state, view);
    if (!run(read))
        return nullptr;
    return rig;
}

const char* capacity_of(Build b)
{
    // The entry's name depends on the build, so a test that runs over several builds has to ask
    // for it here instead of using one fixed name.
    return b == Build::B ? "CAL_CAPAC1" : "CAL_CAPAC";
}

// Gives -1 when the model has no entry of that name.
int entry_of(LinkRig& rig, const char* name)
{
    return compare::entry_named(rig.model, QString::fromLatin1(name)).value_or(-1);
}

// A file of the image with `values` in place of what it holds; the image is
// given back as it was.
QString file_with(LinkRig& rig, const QString& name, const std::map<QString, QString>& values)
{
    // The edits are made in the rig's own model because scrivi_backup writes what the model holds.
    // The snapshot can therefore be put back only after the file is written.
    const ParameterModel::Snapshot kept = rig.model.snapshot();
    // With no values the loop does nothing and the file is a plain copy of the present image. A
    // value the model does not store as Ok gives an empty path, which callers test for.
    for (const auto& [n, v] : values)
        if (rig.model.encode_value(entry_of(rig, n.toLatin1().constData()), v) != ParameterModel::StoreResult::Ok)
            return {};
    const QString path = rig.folder.file(name);
    const bool ok = scrivi_backup(path, rig.model, rig.state);
    rig.model.ripristina(kept);
    return ok ? path : QString();
}

// Gives a value sure to differ from v, as long as a and b differ: with "3" and "4", a v of "3"
// gives "4", and a v of "4" or "7" gives "3".
QString other_than(const QString& v, const char* a, const char* b)
{
    return v == QLatin1String(a) ? QString::fromLatin1(b) : QString::fromLatin1(a);
}

// Keyed by name, so that a comparison with the expected map does not depend on the order of the
// list. The pair holds the instrument's or the pages' value first, then the file's.
std::map<QString, std::pair<QString, QString>> listed(const CompareRead& c)
{
    std::map<QString, std::pair<QString, QString>> out;
    for (const compare::Difference& d : c.differences())
        out[d.name] = {d.left, d.right};
    return out;
}

QString checksum_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.read(2);
    // The file begins with its checksum, low byte first: bytes 0x34 0x12 give 0x1234, shown as
    // "4660". The quint8 casts keep a byte of 0x80 or more from turning negative before the two
    // are joined.
    return QString::number(quint8(b[0]) | (quint8(b[1]) << 8));
}

} // namespace

class CompareShapes : public testing::TestWithParam<ServedShape> {};

TEST_P(CompareShapes, ListsWhatDiffersReadingOnlyAndLeavesTheImage)
{
    const auto [served, mode] = GetParam();
    auto rig = online(served, mode);
    ASSERT_TRUE(rig);
    const int setup = rig->model.fine_byte(SETUP);
    // Rounded up to whole records of 32 bytes: a setup of 64 bytes takes 2 records, one of 65
    // takes 3.
    const int records = (setup + 31) / 32;
    const QString capacity = QString::fromLatin1(capacity_of(served.build));
    const QString factor = rig->model.text(entry_of(*rig, "FLT_FACTOR"));
    const QString new_factor = other_than(factor, "3", "4");

    // Both files are written before FUN_STANDBY changes on the instrument, so each of them holds
    // the old value and the compare must list it in both cases.
    const QString same = file_with(*rig, "same.bak", {});
    const QString differing = file_with(*rig, "differs.bak", {{capacity, "12345"}, {"FLT_FACTOR", new_factor}});
    ASSERT_FALSE(same.isEmpty());
    ASSERT_FALSE(differing.isEmpty());
    // The instrument changed behind the pages' back: the compare reads it afresh.
    const QString standby = rig->sim->control("get FUN_STANDBY");
    const QString new_standby = other_than(standby, "5", "6");
    ASSERT_EQ(rig->sim->control("set FUN_STANDBY " + new_standby), "ok");
    // Read after the change, so that it is the sum the compare will meet on the instrument.
    const QString instrument_sum = rig->sim->control("get CHECK_SUM");

    struct Case {
        const char* name;
        QString path;
        std::map<QString, std::pair<QString, QString>> expected; // name -> instrument, file (empty: not checked)
    };
    Case cases[] = {
        {"same as the pages", same, {{"FUN_STANDBY", {new_standby, standby}}}},
        {"two differ", differing, {{"FUN_STANDBY", {new_standby, standby}}, {"FLT_FACTOR", {factor, new_factor}}, {capacity, {}}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checksum is itself a listed parameter. It is expected only when the two sums really
        // differ, since different contents can still add up to the same sum.
        if (checksum_of(c.path) != instrument_sum)
            c.expected["CHECK_SUM"] = {instrument_sum, checksum_of(c.path)};
        // Taken up to the end of the configuration section; bytes after it are not compared here.
        const QByteArray image = rig->model.image().left(rig->model.fine_byte(CONFIG));
        const ParameterModel::Snapshot before = rig->model.snapshot();
        // Marks the journal's present length, so that the records read when the rig came online
        // are not counted against the compare.
        const std::size_t journal = journal_size(*rig->sim);
        FakeBackupView view;
        CompareRead cmp(*rig->engine, rig->model, rig->state, view, c.path);
        QList<int> progress;
        QObject::connect(&cmp, &Procedure::progress, &cmp, [&](int done, int) { progress << done; });
        ASSERT_TRUE(run(cmp)) << cmp.result().message.toStdString();
        EXPECT_FALSE(cmp.offline());

        // An expectation with an empty instrument value takes over whatever was listed, so for the
        // capacity only its presence is checked here. If it was not listed, the empty pair stays
        // and the comparison below fails.
        auto got = listed(cmp);
        for (auto& [name, values] : c.expected)
            if (values.first.isEmpty() && got.count(name))
                values = got[name];
        EXPECT_EQ(got, c.expected);
        // The file's capacity is shown with the decimals in force, so the point is removed first:
        // "123.45" and "12345" both pass.
        if (got.count(capacity))
            EXPECT_EQ(QString(got[capacity].second).remove(u'.'), "12345");
        for (const compare::Difference& d : cmp.differences())
            EXPECT_EQ(d.code, rig->model.def_codice(entry_of(*rig, d.name.toLatin1().constData())).value_or(-2)) << d.name.toStdString();

        // Only the setup's records were read; nothing was written.
        EXPECT_EQ(journal_since(*rig->sim, journal), QStringList(records, QStringLiteral("record-read")));
        // Progress counts bytes and must end at the setup's full size. If no progress came at all,
        // value(-1) gives 0 instead of reading outside the list, and the check fails.
        EXPECT_EQ(progress.value(progress.size() - 1), setup);
        EXPECT_EQ(rig->model.image().left(rig->model.fine_byte(CONFIG)), image);
        EXPECT_EQ(rig->model.decimali(0), before.decimali[0]);
        EXPECT_EQ(view.pages_touched, 0);
        EXPECT_TRUE(view.messages.isEmpty());
        EXPECT_EQ(rig->sim->control("get FUN_STANDBY"), new_standby);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, CompareShapes, every_build_and_shape(), served_shape_name);

// The restore's question names what the Compare window lists for the same
// file, once the pages hold what the instrument holds.
TEST(Compare, RestoreQuestionCountsAsTheListDoes)
{
    for (const Served& served : kServed) {
        SCOPED_TRACE(served.family);
        auto rig = online(served);
        ASSERT_TRUE(rig);
        const QString factor = rig->model.text(entry_of(*rig, "FLT_FACTOR"));
        // Both edits differ from what the instrument holds. The checksum may differ as well, which
        // is why the list is only required to have at least two entries.
        const QString path =
            file_with(*rig, "count.bak", {{capacity_of(served.build), "12345"}, {"FLT_FACTOR", other_than(factor, "3", "4")}});
        ASSERT_FALSE(path.isEmpty());
        FakeBackupView view;
        CompareRead cmp(*rig->engine, rig->model, rig->state, view, path);
        ASSERT_TRUE(run(cmp));
        ASSERT_GE(cmp.differences().size(), 2u);

        const int writes = rig->seen(RequestKind::RecordWrite);
        // Queued after the compare has run, so both answers go to the restore.
        view.answers = {true, false}; // the file: YES; the write: NO
        Restore restore(*rig->engine, rig->model, rig->state, view, path);
        EXPECT_FALSE(run(restore));
        // The view also served the compare, so two questions in total means that the compare asked
        // none.
        ASSERT_EQ(view.questions.size(), 2);
        EXPECT_EQ(view.questions[1], QStringLiteral("%1 parameters will change. Are you sure to write data on instrument?")
                                         .arg(cmp.differences().size()));
        EXPECT_EQ(rig->seen(RequestKind::RecordWrite), writes);

        // YES writes the file; a compare then finds nothing left to change.
        FakeBackupView yes;
        Restore written(*rig->engine, rig->model, rig->state, yes, path);
        ASSERT_TRUE(run(written));
        CompareRead after(*rig->engine, rig->model, rig->state, yes, path);
        ASSERT_TRUE(run(after));
        // The text after the check is evaluated only when the check fails, that is when the list
        // has a first element to name.
        EXPECT_TRUE(after.differences().empty()) << after.differences().front().name.toStdString();
    }
}

TEST(Compare, OfflineComparesWithThePagesAndReadsNothing)
{
    for (const Served& served : kServed) {
        SCOPED_TRACE(served.family);
        auto source = online(served);
        ASSERT_TRUE(source);
        const QString path = file_with(*source, "offline.bak", {});
        ASSERT_FALSE(path.isEmpty());

        // This rig is never connected. Its model gets its contents from the file alone, through
        // the restore below.
        LinkRig rig(served.family, served.program, served.release, served.build);
        ASSERT_TRUE(rig.ok());
        rig.state.factory_load = true; // "Load" asks nothing
        FakeBackupView view;
        Restore restore(*rig.engine, rig.model, rig.state, view, path);
        ASSERT_TRUE(run(restore));
        // Set only for the restore that fills the pages, and taken back before the compare runs.
        rig.state.factory_load = false;

        // Two values edited on the pages: one of the setup, one of the saved configuration.
        const int factor = entry_of(rig, "FLT_FACTOR");
        const QString new_factor = other_than(rig.model.text(factor), "3", "4");
        ASSERT_EQ(rig.model.encode_value(factor, new_factor), ParameterModel::StoreResult::Ok);
        std::optional<int> config;
        // Takes the first configuration entry that lies past the first kConfigSkipped bytes of its
        // section, is of type 2 and has a text to show. Each family must have one, or the test
        // stops just after the loop.
        for (const int e : compare::listed_entries(rig.model, compare::Section::Configuration))
            if (compare::section_of(rig.model, e) == compare::Section::Configuration &&
                rig.model.entry(e)->def_offset >= rig.model.fine_byte(SETUP) + backup::kConfigSkipped &&
                rig.model.entry(e)->def_tipo == 2 && !rig.model.text(e).isEmpty()) {
                config = e;
                break;
            }
        ASSERT_TRUE(config);
        const QString config_name = rig.model.entry(*config)->def_nome;
        const QString config_was = rig.model.text(*config);
        const QString config_now = other_than(config_was, "1", "2");
        ASSERT_EQ(rig.model.encode_value(*config, config_now), ParameterModel::StoreResult::Ok);
        // The whole image is compared this time, not just the part up to the end of the
        // configuration.
        const QByteArray image = rig.model.image();
        const std::size_t journal = journal_size(*rig.sim);

        CompareRead cmp(*rig.engine, rig.model, rig.state, view, path);
        ASSERT_TRUE(run(cmp));
        EXPECT_TRUE(cmp.offline());
        // The pages' value stands on the left, the file's on the right. The second other_than gets
        // the file's factor back from the edited one: "3" became "4", and "4" gives "3" again.
        // This holds only while the file's factor is "3" or "4".
        const std::map<QString, std::pair<QString, QString>> expected {
            {"FLT_FACTOR", {new_factor, other_than(new_factor, "3", "4")}}, {config_name, {config_now, config_was}}};
        EXPECT_EQ(listed(cmp), expected);
        EXPECT_EQ(rig.model.image(), image);
        EXPECT_EQ(journal_since(*rig.sim, journal), QStringList {});
        // Counted from the rig's creation, so neither the restore nor the compare may have read a
        // record.
        EXPECT_EQ(rig.seen(RequestKind::RecordRead), 0);
    }
}

// Refused before anything is read, with the restore's own message.
TEST(Compare, RefusesWhatTheRestoreRefusesWithItsWords)
{
    struct Case {
        const char* name;
        Served served;
        std::function<void(QByteArray&)> change; // of a good file; null: no file
        QString message;
        QList<bool> answers;
    };
    // Overwrites exactly 12 bytes at offset 256, so the file keeps its length. The text must have
    // at least 12 characters, and the good file must reach past byte 268.
    const auto header = [](const char* text) { return [text](QByteArray& f) { f.replace(256, 12, QByteArray(text, 12)); }; };
    const QString not_compatible = "File version not compatible!";
    // The message names the part that was refused: "P62601REL 06" fails on the family and gives
    // "626", while "PKRV03REL 06" has the right family and gives "Rel.03.06". A file without a
    // readable header, such as the one cut at 100 bytes, gets the bare message.
    const Case cases[] = {
        {"626 file on KRV", kServed[0], header("P62601REL 06"), not_compatible + " 626", {}},
        {"other program", kServed[0], header("PKRV03REL 06"), not_compatible + " Rel.03.06", {}},
        {"release below the lowest", kServed[0], header("PKRV01REL 05"), not_compatible + " Rel.01.05", {}},
        {"another family on B", kServed[1], header("PHZL03REL 10"), not_compatible + " HZL", {}},
        {"damaged", kServed[2], [](QByteArray& f) { f = QByteArray(384, 'x'); }, not_compatible, {}},
        {"cut short", kServed[1], [](QByteArray& f) { f.truncate(100); }, not_compatible, {}},
        {"missing", kServed[0], nullptr, "File not Found!\r\nmissing.bak", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = online(c.served);
        ASSERT_TRUE(rig);
        // All cases use this name. The one with a null change writes no file, and its message must
        // carry the name.
        const QString path = rig->folder.file("missing.bak");
        if (c.change) {
            QByteArray f = *backup::read_whole(file_with(*rig, "good.bak", {}), nullptr);
            c.change(f);
            ASSERT_TRUE(backup::write_whole(path, f, nullptr));
        }
        const QByteArray image = rig->model.image().left(rig->model.fine_byte(CONFIG));
        const std::size_t journal = journal_size(*rig->sim);
        FakeBackupView view;
        CompareRead cmp(*rig->engine, rig->model, rig->state, view, path);
        EXPECT_FALSE(run(cmp));
        EXPECT_EQ(view.messages, QStringList {c.message});
        EXPECT_EQ(journal_since(*rig->sim, journal), QStringList {});
        EXPECT_EQ(rig->model.image().left(rig->model.fine_byte(CONFIG)), image);
        EXPECT_TRUE(cmp.differences().empty());

        // The restore says the same of it.
        FakeBackupView restore_view;
        // Same file, but a view of its own, so that the two lists of messages can be compared
        // whole.
        Restore restore(*rig->engine, rig->model, rig->state, restore_view, path);
        EXPECT_FALSE(run(restore));
        EXPECT_EQ(restore_view.messages, view.messages);
    }

    // A file whose checksum does not add up: the restore's question, and NO reads nothing.
    auto rig = online(kServed[0]);
    ASSERT_TRUE(rig);
    QByteArray f = *backup::read_whole(file_with(*rig, "good.bak", {}), nullptr);
    // Changes the lowest bit of the stored checksum's low byte, so 0x34 becomes 0x35. The header
    // and the data stay good, which leaves the sum as the only thing to ask about.
    f[0] = char(f[0] ^ 1);
    const QString path = rig->folder.file("sum.bak");
    ASSERT_TRUE(backup::write_whole(path, f, nullptr));
    const std::size_t journal = journal_size(*rig->sim);
    FakeBackupView view;
    view.answers = {false};
    CompareRead cmp(*rig->engine, rig->model, rig->state, view, path);
    EXPECT_FALSE(run(cmp));
    EXPECT_EQ(view.questions, QStringList {"File checksum error! Restore anyway?"});
    EXPECT_EQ(journal_since(*rig->sim, journal), QStringList {});
}
