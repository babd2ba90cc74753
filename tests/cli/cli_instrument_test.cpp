// Each subcommand's main path against the simulated instrument of every
// build, in each of the wordings an instrument may answer in.
#include "cli/cli_rig.h"
#include "support/qt_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace qv::test {
namespace {

// What the instrument was told to do: every journal line that changes it.
QStringList changes_in(const QStringList& journal)
{
    // A line counts when it is the kind alone or the kind followed by a space, so "record-write"
    // is not also taken as "write" and no line is added twice. The journal's order is kept, which
    // the tests on writing before storing depend on.
    QStringList out;
    for (const QString& line : journal)
        for (const char* kind : {"write", "record-write", "command", "cfgcmd", "boot"})
            if (line == QLatin1String(kind) || line.startsWith(QLatin1String(kind) + u' '))
                out << line;
    return out;
}

// What a dump lists: every named entry that holds a value, of the block sections.
QStringList listed_names(sim::Instrument& in)
{
    QStringList names;
    ParameterModel& m = in.model();
    // Runs through the entries up to the end of the data section, in index order. Filler entries
    // named SPACE and types of size 0 hold no value and are passed over. The dump test compares
    // names position by position, so the order matters as much as the content.
    for (int e = 0; e < m.fine_voci(DATA); ++e) {
        const VoceDef* v = m.entry(e);
        if (v->def_nome != QLatin1String("SPACE") && m.type_size(v->def_tipo) > 0)
            names << v->def_nome;
    }
    return names;
}

class CliOnEveryBuild : public testing::TestWithParam<ServedShape> {
protected:
    void SetUp() override
    {
        served_ = std::get<0>(GetParam());
        sim_ = std::make_unique<SimOnLink>(served_, std::get<1>(GetParam()));
        // A fatal failure here keeps the test body from running, so the tests can use sim_->sim
        // without checking it again.
        ASSERT_TRUE(sim_->sim);
        names_ = names_of(served_.build);
    }
    QStringList port() const { return {QStringLiteral("--port"), sim_->link()}; }
    CliRun cli(QStringList args) const { return install_.run(args << port()); }

    Served served_ {};
    BuildNames names_ {};
    CliInstall install_;
    std::unique_ptr<SimOnLink> sim_;
};

TEST_P(CliOnEveryBuild, IdentifyNamesTheInstrumentItsDefinitionAndItsBuild)
{
    const QString family = QLatin1String(served_.family);
    // Program and release are padded to two digits: family KRV, program 1, release 12 gives
    // KRV01_12.def.
    const QString file = QStringLiteral("%1%2_%3.def").arg(family).arg(served_.program, 2, 10, QLatin1Char('0'))
                             .arg(served_.release, 2, 10, QLatin1Char('0'));
    // Naming the build must lead to the same answer as letting the command find it, so both forms
    // go through the same checks.
    for (const QStringList& extra : {QStringList {}, QStringList {"--build", build_letter(served_.build)}}) {
        const CliRun r = cli(QStringList {"identify"} + extra);
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        EXPECT_TRUE(r.lines().contains("family: " + family)) << r.out.toStdString();
        EXPECT_TRUE(r.lines().contains(QStringLiteral("program: %1").arg(served_.program))) << r.out.toStdString();
        EXPECT_TRUE(r.lines().contains("definition: " + file)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("build: %1 (%2/Quantivera)")
                                       .arg(build_letter(served_.build), profile(served_.build).folder)))
            << r.out.toStdString();
    }
    // It changed nothing, and said so in the log of the build's windows.
    EXPECT_TRUE(changes_in(sim_->journal_from(0)).isEmpty());
    EXPECT_TRUE(install_.log(served_.build).contains("quantivera-cli: identify " + sim_->link()));
}

TEST_P(CliOnEveryBuild, DumpListsEveryParameterWithItsValueAndSectionInEachFormat)
{
    // A known value, so that the text and csv outputs below can be searched for one exact row.
    sim_->set(names_.filter, "3");
    const CliRun json = cli({"dump", "--format", "json"});
    ASSERT_EQ(json.rc, 0) << json.err.toStdString();
    // Progress goes to stderr only: stdout is the document and nothing else.
    EXPECT_TRUE(json.err.contains("Reading the setup"));
    // The whole of stdout is parsed, so a single progress line that strayed into it would make
    // this fail.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(doc["family"].toString(), QLatin1String(served_.family));
    EXPECT_EQ(doc["build"].toString(), QLatin1String(build_letter(served_.build)));
    const QJsonArray params = doc["parameters"].toArray();

    const QStringList expected = sim_->sim->with([](sim::Instrument& in) { return listed_names(in); });
    // Fatal, because the loop indexes expected by the position in params.
    ASSERT_EQ(params.size(), expected.size());
    std::map<QString, int> sections;
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QJsonObject p = params[i].toObject();
        const QString name = p["name"].toString();
        EXPECT_EQ(name, expected[i]);
        ++sections[p["section"].toString()];
        if (p["section"].toString() == QLatin1String("data"))
            continue; // live values move between one poll and the next
        // Decimals 0: every value as the instrument holds it.
        const double want = sim_->value(name).toDouble();
        EXPECT_DOUBLE_EQ(p["value"].toDouble(), want) << name.toStdString();
    }
    // Indexing the map adds a missing section with a count of 0, so an absent section fails one of
    // these three checks. The size of 3 afterwards rules out a section under any other name.
    EXPECT_GT(sections["setup"], 0);
    EXPECT_GT(sections["configuration"], 0);
    EXPECT_GT(sections["data"], 0);
    EXPECT_EQ(sections.size(), 3u);

    const CliRun text = cli({"dump"});
    ASSERT_EQ(text.rc, 0) << text.err.toStdString();
    ASSERT_EQ(text.lines().size(), expected.size());
    // The filter looks at each line by itself, so ^ and $ hold the pattern to one whole row: the
    // name, padding, 3, two spaces and the section.
    EXPECT_TRUE(text.lines().filter(QRegularExpression(QStringLiteral("^%1 +3  setup$").arg(names_.filter))).size() == 1)
        << text.out.toStdString();

    const CliRun csv = cli({"dump", "--format", "csv"});
    ASSERT_EQ(csv.rc, 0) << csv.err.toStdString();
    // One more line than there are parameters, for the header.
    ASSERT_EQ(csv.lines().size(), expected.size() + 1);
    EXPECT_EQ(csv.lines().first(), "name,value,section");
    EXPECT_TRUE(csv.lines().contains(QStringLiteral("%1,3,setup").arg(names_.filter)));
    EXPECT_TRUE(changes_in(sim_->journal_from(0)).isEmpty());
}

TEST_P(CliOnEveryBuild, WeightsReadAndWriteInTheirChannelsDecimals)
{
    sim_->set(names_.decimals, "2");
    // The instrument holds a whole number, and the decimals set above place the point: 12345 with
    // 2 decimals reads as 123.45.
    sim_->set(names_.capacity, "12345");
    const CliRun get = cli({"get", names_.capacity, names_.decimals});
    ASSERT_EQ(get.rc, 0) << get.err.toStdString();
    EXPECT_EQ(get.lines(), QStringList({QStringLiteral("%1=123.45").arg(names_.capacity), QStringLiteral("%1=2").arg(names_.decimals)}));

    // Typed as the page's field takes it: in its decimals, without the point on the wire.
    const std::size_t from = sim_->journal_now();
    // With 2 decimals, 150.5 is completed to 150.50 and goes out as 15050. Dropping the point from
    // the typed text alone would give 1505, a tenth of the weight.
    const CliRun set = cli({"set", QStringLiteral("%1=150.5").arg(names_.capacity)});
    ASSERT_EQ(set.rc, 0) << set.err.toStdString();
    EXPECT_EQ(set.lines(), QStringList {QStringLiteral("%1=150.50 written").arg(names_.capacity)});
    EXPECT_EQ(sim_->value(names_.capacity), "15050");
    EXPECT_EQ(changes_in(sim_->journal_from(from)).filter("write").size(), 1);
}

TEST_P(CliOnEveryBuild, SetWritesOnlyWhatDiffersAndStoresOnItsAcknowledgement)
{
    const QString held = sim_->value(names_.stability);
    // Chosen to differ from the held value, 5 if that is 4 and otherwise 4, so that a write has to
    // take place. The stability is sent with the value it already has and must cause none.
    const QString filter = sim_->value(names_.filter) == "4" ? "5" : "4";
    const int stores = sim_->sim->with([](sim::Instrument& in) { return in.setup_stores(); });
    const std::size_t from = sim_->journal_now();
    const CliRun r = cli({"set", QStringLiteral("%1=%2").arg(names_.filter, filter), QStringLiteral("%1=%2").arg(names_.stability, held),
                          "--store"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.lines(), QStringList({QStringLiteral("%1=%2 written").arg(names_.filter, filter),
                                      QStringLiteral("%1=%2 unchanged").arg(names_.stability, held), "stored"}));
    const QStringList changes = changes_in(sim_->journal_from(from));
    // Exactly two changes, and fatal because both are indexed below. The write has to come first,
    // as a store sent before it would save the old setup.
    ASSERT_EQ(changes.size(), 2) << changes.join(" | ").toStdString();
    EXPECT_EQ(changes[0], QStringLiteral("write %1 %2").arg(names_.filter, filter));
    // The closing group ends the command number at a space or at the end of the line, so that 1
    // does not also match 12.
    EXPECT_TRUE(changes[1].contains(QRegularExpression(QStringLiteral("^command %1( |$)").arg(profile(served_.build).store_setup_command))))
        << changes[1].toStdString();
    EXPECT_EQ(sim_->value(names_.filter), filter);
    EXPECT_EQ(sim_->sim->with([](sim::Instrument& in) { return in.setup_stores(); }), stores + 1);

    // A store the instrument refuses is no store: exit 1 with its outcome.
    sim_->sim->add_faults(*sim::parse_faults("exception=4:command", nullptr));
    // The filter already holds this value from the run above, so no write is needed and the
    // failure comes from the store command.
    const CliRun refused = cli({"set", QStringLiteral("%1=%2").arg(names_.filter, filter), "--store"});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains("Store")) << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("stored"));
}

TEST_P(CliOnEveryBuild, SetOfAValueThePageRefusesOrOfAnUnknownNameWritesNothing)
{
    struct Case {
        const char* what;
        QStringList args;
        QString said; // on stderr
    };
    const QString filter = QLatin1String(names_.filter);
    // The fourth case puts a valid value before an unknown name. It must still leave the journal
    // without changes, which requires all the arguments to be checked before the first write goes
    // out.
    const Case cases[] = {
        {"out of range", {filter + "=300"}, filter + ": " + "Invalid number! :300"},
        {"not a number", {filter + "=abc"}, filter + ": " + "Invalid number! :abc"},
        {"unknown name", {"NOT_A_PARAMETER=1"}, "Unknown parameter: NOT_A_PARAMETER"},
        {"a good value beside an unknown name", {filter + "=2", "NOT_A_PARAMETER=1"}, "Unknown parameter: NOT_A_PARAMETER"},
        {"a live value", {QString::fromLatin1(served_.build == Build::B ? "WGT_NETTO1" : "WGT_NETTO") + "=1"}, "live value"},
    };
    const QString before = sim_->value(filter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so that a change made by one is not blamed on the next.
        const std::size_t from = sim_->journal_now();
        const CliRun r = cli(QStringList {"set"} + c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(changes_in(sim_->journal_from(from)), QStringList {});
        EXPECT_EQ(sim_->value(filter), before);
    }
}

TEST_P(CliOnEveryBuild, BackupThenRestoreIntoAFreshInstrumentLeavesItsSetupEqualToTheFile)
{
    // These two settings move the saved setup away from that of a newly started instrument.
    // Without a difference the restore would prove nothing, which the ASSERT_NE below guards
    // against.
    sim_->set(names_.filter, "6");
    sim_->set(names_.stability, "3");
    const QString file = install_.path("settings.bak");
    const CliRun backup = cli({"backup", file});
    ASSERT_EQ(backup.rc, 0) << backup.err.toStdString();
    EXPECT_EQ(backup.lines(), QStringList {file});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file has one of two sizes, 12 or 28 records of 32 bytes.
    EXPECT_TRUE(bytes.size() == 384 || bytes.size() == 896) << bytes.size();

    // A second backup over the file is a question that warns.
    const CliRun again = cli({"backup", file});
    EXPECT_EQ(again.rc, 1);
    EXPECT_TRUE(again.err.contains("File exist, overwrite it?")) << again.err.toStdString();

    SimOnLink fresh(served_, std::get<1>(GetParam()));
    ASSERT_TRUE(fresh.sim);
    ASSERT_NE(fresh.setup_block(), bytes.left(fresh.setup_block().size()));
    // Run through install_ with the fresh instrument's port, because cli() would add the port of
    // the instrument that was backed up.
    const CliRun restore = install_.run({"restore", file, "--port", fresh.link()});
    ASSERT_EQ(restore.rc, 0) << restore.err.toStdString();
    const QByteArray setup = fresh.setup_block();
    // Only the leading bytes are compared, as the file may be longer than the setup block. Hex
    // keeps a mismatch readable in the test's output.
    EXPECT_EQ(setup.toHex(), bytes.left(setup.size()).toHex());
    // Rounded up, so that a part-filled last record counts: 384 bytes make 12 records and 400
    // bytes make 13.
    const int records = int((setup.size() + 31) / 32);
    EXPECT_TRUE(store_follows_the_records(changes_in(fresh.journal_from(0)), records,
                                          profile(served_.build).store_setup_command));
    // One store for the whole restore, not one for each record.
    EXPECT_EQ(fresh.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), 1);
}

TEST_P(CliOnEveryBuild, RestoreDryRunWritesNothingAndListsExactlyWhatDiffers)
{
    const QString file = install_.path("settings.bak");
    ASSERT_EQ(cli({"backup", file}).rc, 0);
    // The same choice of entries as in listed_names, but only up to the end of the setup section,
    // which is what a restore compares here.
    const QStringList names = sim_->sim->with([](sim::Instrument& in) {
        QStringList setup;
        for (int e = 0; e < in.model().fine_voci(SETUP); ++e)
            if (in.model().entry(e)->def_nome != QLatin1String("SPACE") && in.model().type_size(in.model().entry(e)->def_tipo) > 0)
                setup << in.model().entry(e)->def_nome;
        return setup;
    });
    // Read before the settings are changed below, so these are the values the backup was made
    // from.
    std::map<QString, QString> saved;
    for (const QString& n : names)
        saved[n] = sim_->value(n);
    // The file's own checksum stands in its first two bytes, low byte first.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Bytes 34 12 give 0x1234, which is 4660. This replaces the value read from the instrument, so
    // the expected row shows what the file really holds.
    saved["CHECK_SUM"] = QString::number(quint8(bytes[0]) | (quint8(bytes[1]) << 8));

    // Both new values are picked to differ from the held ones, whatever the instrument started
    // with.
    sim_->set(names_.filter, sim_->value(names_.filter) == "7" ? "8" : "7");
    sim_->set(names_.stability, sim_->value(names_.stability) == "2" ? "5" : "2");
    std::map<QString, std::pair<QString, QString>> expected; // now, in the file
    for (const QString& n : names)
        if (sim_->value(n) != saved[n])
            expected[n] = {sim_->value(n), saved[n]};
    // At least the two settings changed above must differ. The checksum may add a row, so the
    // exact number is left open.
    ASSERT_GE(expected.size(), 2u);

    // Taken after the settings were changed, so that only what the dry run does is looked at.
    const std::size_t from = sim_->journal_now();
    const CliRun r = cli({"restore", file, "--dry-run"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(changes_in(sim_->journal_from(from)), QStringList {});
    std::map<QString, std::pair<QString, QString>> listed;
    for (const QString& line : r.lines()) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        // A row is the name, the value now and the value in the file. Fatal, since the next line
        // indexes all three.
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        listed[f[0]] = {f[1], f[2]};
    }
    // Equality of the maps fails on a missing row as well as on one too many.
    EXPECT_EQ(listed, expected);
}

TEST_P(CliOnEveryBuild, DiffComparesAFileWithTheInstrumentOrWithAnotherFile)
{
    const QString first = install_.path("first.bak"), second = install_.path("second.bak");
    ASSERT_EQ(cli({"backup", first}).rc, 0);
    // The first file is saved with the old filter value and the second with the new one, and the
    // instrument keeps the new one. Every comparison below follows from this order.
    const QString before = sim_->value(names_.filter);
    const QString after = before == "7" ? "8" : "7";
    sim_->set(names_.filter, after);
    ASSERT_EQ(cli({"backup", second}).rc, 0);

    // The space after the name keeps out parameters whose names merely begin with it. Other rows
    // are left alone, as only the filter is changed on purpose.
    const auto row = [&](const CliRun& r) {
        return r.lines().filter(QRegularExpression(QStringLiteral("^%1 ").arg(names_.filter)));
    };
    const CliRun with_instrument = cli({"diff", first});
    ASSERT_EQ(with_instrument.rc, 0) << with_instrument.err.toStdString();
    ASSERT_EQ(row(with_instrument).size(), 1) << with_instrument.out.toStdString();
    // The instrument's value stands before the file's, so the new value comes first here. Between
    // two files the columns follow the arguments, which puts the old value first below.
    EXPECT_EQ(row(with_instrument).first().split(u' ', Qt::SkipEmptyParts), QStringList({names_.filter, after, before}));
    EXPECT_TRUE(row(cli({"diff", second})).isEmpty());

    // Two files need no instrument: no port given.
    const CliRun files = install_.run({"diff", first, second});
    ASSERT_EQ(files.rc, 0) << files.err.toStdString();
    ASSERT_EQ(row(files).size(), 1) << files.out.toStdString();
    EXPECT_EQ(row(files).first().split(u' ', Qt::SkipEmptyParts), QStringList({names_.filter, before, after}));
    EXPECT_TRUE(install_.run({"diff", first, first}).out.isEmpty());
}

TEST_P(CliOnEveryBuild, MonitorPrintsOneLinePerPollWithTheWeightServed)
{
    sim_->set(names_.decimals, "2");
    sim_->sim->control("noise 0");
    sim_->sim->control("load 1234");
    const QString net = served_.build == Build::B ? "WGT_NETTO1" : "WGT_NETTO";
    // The load takes time to reach the net weight, so the monitor starts only once the instrument
    // serves 1234; otherwise its first lines could show a weight still on the move.
    ASSERT_TRUE(wait_until([&] { return sim_->value(net) == "1234"; }, 10000)) << sim_->value(net).toStdString();
    // The weight the instrument serves, in its channel's decimals.
    const QString served = QStringLiteral("12.34");
    const CliRun r = cli({"monitor", "--count", "20"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QStringList lines = r.lines();
    ASSERT_EQ(lines.size(), 20) << r.out.toStdString();
    QString last_time;
    for (const QString& line : lines) {
        // Columns are parted by two spaces, so a status made of several words stays in one field.
        const QStringList f = line.split(QStringLiteral("  "), Qt::SkipEmptyParts);
        ASSERT_GE(f.size(), 4) << line.toStdString();
        // Times are compared as text and must rise strictly from line to line, so a poll printed
        // twice under one time fails. The empty string at the start sorts below the first time.
        EXPECT_GT(f[0], last_time);
        last_time = f[0];
        EXPECT_EQ(f[1], served) << line.toStdString();
        EXPECT_TRUE(f[2].contains("stable")) << line.toStdString();
        EXPECT_TRUE(f.last().startsWith("in=")) << line.toStdString();
    }

    const CliRun csv = cli({"monitor", "--count", "3", "--csv"});
    ASSERT_EQ(csv.rc, 0) << csv.err.toStdString();
    // Three polls and the header.
    ASSERT_EQ(csv.lines().size(), 4);
    EXPECT_TRUE(csv.lines().first().startsWith("time,net,status"));
    EXPECT_EQ(csv.lines()[1].split(u',')[1], served);
    // The weight must still stand at 1234 after both runs, or the comparisons with 12.34 would
    // have had a moving target.
    EXPECT_EQ(sim_->value(net), "1234");
}

// Runs every test above for each build and answer shape, with the shape's name as part of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Builds, CliOnEveryBuild, every_build_and_shape(), served_shape_name);

} // namespace
} // namespace qv::test
