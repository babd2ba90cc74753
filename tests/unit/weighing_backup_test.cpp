// Backup, restore and factory reset against the simulated instrument, with
// no window: what reaches the instrument, what the image and the state hold
// afterwards, and that a refusal or a NO leaves everything as it was.

#include "link/configurator_state.h"
#include "support/link_rig.h"
#include "support/served.h"
#include "weighing/backup.h"

#include "model_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include <functional>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

// The writer behind "Backup": refusals and failed writes leave the old file.
class BackupSave : public ModelFolder {};

TEST_F(BackupSave, RefusalOrFailedWriteKeepsTheOldFile)
{
    // Each entry's type digit 2 stands for two bytes, so 129 of them make the 258. The definition
    // is valid and loads; it is the backup writer that must refuse it.
    QStringList too_long {"[SETUP]=0"};
    for (int i = 0; i < 129; ++i) // 258 bytes: past the short header
        too_long << QStringLiteral("SPACE=21%1").arg(100 + i);
    too_long << "[CONFIG]=9000" << "SPACE=2" << "[DATA]=9100" << "SPACE=2";
    write_def("KRV01_06.def", too_long);
    // Here the setup is small and the configuration is the wide part: 60 entries of two bytes and
    // one of a single byte.
    QStringList wide_config {"[SETUP]=0", "SPACE=21001", "[CONFIG]=9000"};
    for (int i = 0; i < 60; ++i)
        wide_config << QStringLiteral("SPACE=2");
    wide_config << "SPACE=1" << "[DATA]=9100" << "SPACE=2"; // 121 bytes
    write_def("KRV01_07.def", wide_config);

    const QString path = folder() + QStringLiteral("old.mem");
    const QByteArray old = "the old file";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // Opens the file anew on each call, so it sees what is on disk now. A file that has vanished
    // counts as not intact.
    auto old_intact = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll() == old;
    };

    for (const char* def : {"KRV01_06.def", "KRV01_07.def"}) {
        ConfiguratorState state(Build::A);
        ParameterModel model(Build::A, &sink_, &state.version);
        // The definition has to load, otherwise the refusal below could come from an empty model
        // instead of from the sizes.
        ASSERT_TRUE(model.carica_config(config(def))) << def;
        QString why;
        // The reason handed back in `why` must be the same one that goes into the log, which the
        // last check of the loop looks for.
        EXPECT_FALSE(scrivi_backup(path, model, state, &why)) << def;
        EXPECT_TRUE(old_intact()) << def;
        EXPECT_TRUE(log_text().contains(QStringLiteral("Errore: scrittura file (") + why + u')')) << def;
    }

    // A folder that cannot be written.
    ConfiguratorState state(Build::A);
    ParameterModel model(Build::A, &sink_, &state.version);
    write_def("KRV01_08.def", {"[SETUP]=0", "SPACE=21001", "[CONFIG]=9000", "SPACE=2", "[DATA]=9100", "SPACE=2"});
    ASSERT_TRUE(model.carica_config(config("KRV01_08.def")));
    // Without write permission on the folder no new file can be created in it, while old.mem
    // itself stays writable. A failure here therefore means that the writer needs a new file
    // beside the old one and does not overwrite it in place.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool can_still_write = QFileInfo(folder()).isWritable(); // root ignores permissions
    if (!can_still_write) {
        EXPECT_FALSE(scrivi_backup(path, model, state));
        EXPECT_TRUE(old_intact());
    }
    // Given back before the last save, and also because files in a read-only folder could not be
    // deleted afterwards.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Same path, model and state as the failed attempt, so only the folder's permission can have
    // caused that failure.
    EXPECT_TRUE(scrivi_backup(path, model, state));
    EXPECT_FALSE(old_intact());
}

TEST_F(BackupSave, ReaderRefusesAFileOver64KiBUnread)
{
    const QString path = folder() + QStringLiteral("big.mem");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 70 * 1024 is 71680 bytes, above the limit of 65536. The content does not matter, as the size
    // alone must lead to the refusal.
    f.write(QByteArray(70 * 1024, 'P'));
    f.close();
    QString why;
    EXPECT_FALSE(backup::read_whole(path, &why));
    EXPECT_FALSE(why.isEmpty());
    // A missing file gives the same empty result as one that is too large, so callers have to
    // check before they use the content.
    EXPECT_FALSE(backup::read_whole(folder() + QStringLiteral("none.mem"), &why));
}

namespace {

// The window as the procedures see it: questions answered as told (YES when
// nothing was told, but never to a retry), everything else counted.
struct FakeBackupView : BackupView {
    // Kind 0 is a question, anything else a message that is only recorded and returns false. The
    // hook runs after the text is noted and before the answer is chosen, so a test can change the
    // state while the question is still open.
    bool ask(const QString& text, int kind) override
    {
        (kind == 0 ? questions : messages) << text;
        if (on_ask)
            on_ask(text);
        if (kind != 0)
            return false;
        // Prepared answers are used up in order, and the default applies once they run out. A
        // default YES to the retry question could keep a procedure with a lasting fault going
        // round for ever.
        return answers.isEmpty() ? !text.startsWith("Communication error") : answers.takeFirst();
    }
    void show_setup() override { ++setups_shown; }
    void refill_pages() override { ++refills; }
    void restored() override { ++restores; }
    void stop_recover() override {}
    void start_recover() override { ++recovers; }
    QStringList questions, messages;
    QList<bool> answers;
    std::function<void(const QString&)> on_ask; // what happens while a question is open
    int setups_shown = 0, refills = 0, restores = 0, recovers = 0;
};

// The bytes the instrument itself holds for a group, to set against the configurator's image.
QByteArray block(LinkRig& rig, int group)
{
    return rig.sim->with([group](sim::Instrument& in) { return in.block(group); });
}

// A definition of the shipped KRV 1.6 with its SETUP block cut to `setup`
// bytes (fillers make up the rest), or whole when `setup` is 0.
QByteArray krv_definition(int setup)
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/data/Config/KRV01_06.def"));
    // An empty definition is returned when the shipped file cannot be read, and the rig built on
    // it then fails its own checks.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    bool in_setup = true;
    int bytes = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty())
            continue;
        if (l.startsWith("[CONFIG]")) {
            // Reached at the end of the setup entries: one-byte fillers bring the block to exactly
            // `setup` bytes, since the skipped entries may have left a gap.
            for (; setup > 0 && bytes < setup; ++bytes)
                out += "SPACE=1\r\n";
            in_setup = false;
        }
        if (in_setup && setup > 0 && !l.startsWith("[")) {
            // The digit after the equals sign is the entry's type, and the string gives the size
            // for each type: type 1 takes one byte, 2 and 3 two, 4 to 7 four, the rest none.
            const int size = QByteArray("0122444400").at(l.at(l.indexOf('=') + 1) - '0') - '0';
            // An entry that would cross the limit is left out, but the search goes on, as a
            // smaller one may still fit. With a limit of 70 and 68 bytes used, a four-byte entry
            // is skipped and a two-byte one taken.
            if (bytes + size > setup)
                continue;
            bytes += size;
        }
        out += l + "\r\n";
    }
    return out;
}

// The rig's configurator identified, configuration and setup read.
std::unique_ptr<LinkRig> online(const char* family, int program, int release, Build build,
                                const std::function<void(ScratchFolder&)>& prepare = {},
                                sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
{
    // The prepare function is handed to the rig's constructor, so that extra definitions are in
    // its folder before the connection looks for one.
    auto rig = std::make_unique<LinkRig>(family, program, release, build, prepare, answers);
    if (!rig->ok() || !rig->connect())
        return nullptr;
    return rig;
}

// A backup of the configurator's image as it stands, through the writer.
QString save(LinkRig& rig, const QString& name)
{
    const QString path = rig.folder.file(name);
    // An empty path tells the caller that the writer refused. The version in the rig's state
    // matters as well as the image, which one test below uses to make a file of another release.
    return scrivi_backup(path, rig.model, rig.state) ? path : QString();
}

// A procedure that has not ended after 20 seconds counts as failed, the same as one that ended
// badly. Tests that need the difference have to look at the state or the messages.
bool run(Procedure& p)
{
    p.start();
    return p.wait(20000) && p.finished_ok();
}

// The record lengths asked for, from the frames the instrument received.
QList<int> record_reads(LinkRig& rig)
{
    QList<int> lengths;
    const QStringList frames = rig.sim->with([](sim::Instrument& in) { return in.last_frames(50); });
    for (const QString& f : frames) {
        // The frames come as hexadecimal text with spaces between the bytes. The second byte tells
        // a record read by 0x14, and the third holds the length asked for.
        const QByteArray b = QByteArray::fromHex(f.toLatin1().replace(' ', ""));
        // The casts to quint8 matter where char is signed: a byte of 0x80 or more would otherwise
        // turn up as a negative length.
        if (b.size() > 2 && quint8(b[1]) == 0x14)
            lengths << quint8(b[2]);
    }
    return lengths;
}

} // namespace

class BackupReadShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

// Against every wording of the record read's header, the short last record included.
TEST_P(BackupReadShapes, ReadsTheSetupInRecordsAndStopsAtAnUnansweredOne)
{
    auto rig = online("KRV", 1, 7, Build::A, [](ScratchFolder& f) { f.add_definition("KRV01_07.def", krv_definition(70)); },
                      GetParam());
    ASSERT_TRUE(rig);
    // The size is chosen to be no multiple of 32: 70 bytes need records of 32, 32 and 6, so the
    // short last one is exercised as well.
    ASSERT_EQ(rig->model.fine_byte(SETUP), 70);
    // The instrument changed since the connection read it.
    QByteArray changed = block(*rig, SETUP);
    // Byte 40 lies in the second record, which covers bytes 32 to 63, so a backup that kept the
    // image from the connection would be found out.
    changed[40] = char(0x5A);
    ASSERT_TRUE(rig->sim->with([&](sim::Instrument& in) { return in.set_block(SETUP, changed); }));
    FakeBackupView view;
    // Connecting has already read the setup in records, so only the difference counts.
    const int reads_before = rig->seen(RequestKind::RecordRead);

    BackupRead read(*rig->engine, rig->model, rig->state, view);
    QList<int> progress;
    QObject::connect(&read, &Procedure::progress, &read, [&](int done, int) { progress << done; });
    rig->state.backup_interrotto = true; // an online backup starts afresh
    ASSERT_TRUE(run(read));
    EXPECT_EQ(rig->seen(RequestKind::RecordRead), reads_before + 3);
    // Just the last three lengths are looked at, because the frames of the connection may still be
    // in the list.
    EXPECT_EQ(record_reads(*rig).mid(record_reads(*rig).size() - 3), (QList<int> {32, 32, 6}));
    EXPECT_EQ(progress.last(), 70);
    // The image must hold what the instrument has now, including the byte changed after the
    // connection.
    EXPECT_EQ(rig->model.image().left(70), changed);
    EXPECT_EQ(view.setups_shown, 1);
    EXPECT_FALSE(rig->state.backup_interrotto);

    // Every answer to the second record is lost.
    rig->fault("drop:record-read:0");
    // Runs on the same view as the first backup, so the single message and the unchanged count of
    // one setup shown both cover the two runs together.
    BackupRead broken(*rig->engine, rig->model, rig->state, view);
    EXPECT_FALSE(run(broken));
    rig->sim->clear_faults();
    EXPECT_EQ(view.messages, QStringList {"Error in RX data"});
    // A broken backup leaves the flag set, whereas the complete one above had cleared it.
    EXPECT_TRUE(rig->state.backup_interrotto);
    EXPECT_EQ(view.setups_shown, 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, BackupReadShapes, testing::ValuesIn(kAnswerModes),
                         answer_mode_case);

class RestoreShapes : public testing::TestWithParam<ServedShape> {};

// Against every wording of the instrument's acknowledgements: each record
// goes out once, the store after the last, and only the store's own
// acknowledgement counts the setup as saved.
TEST_P(RestoreShapes, OnlineWritesTheFileSetupStoresItAndKeepsTheConfiguration)
{
    // The rig connects with the default answers and is switched to the tested wording afterwards,
    // so a failure here belongs to the restore and not to the connection.
    const auto [served, mode] = GetParam();
    auto rig = online(served.family, served.program, served.release, served.build, {});
    ASSERT_TRUE(rig);
    rig->sim->control(QStringLiteral("answers ") + mode_name(mode));
    const int s = rig->model.fine_byte(SETUP);
    // Rounded up to whole records of 32 bytes: a setup of 70 bytes gives (70 + 31) / 32 = 3.
    const int records = (s + 31) / 32;
    const QByteArray instrument_setup = rig->model.image().left(s);
    const QByteArray config_before = block(*rig, CONFIG);

    // A file whose setup differs from the instrument's (its operating mode
    // kept), and whose configuration bytes differ too: they must not reach
    // the instrument.
    QByteArray img = rig->model.image();
    // Starts at 2 because the first two bytes hold the setup's checksum. The mask keeps the values
    // below 128, and the stride of 5 spreads the changes over all the records.
    for (int i = 2; i < s; i += 5)
        img[i] = char(i & 0x7F);
    // A different operating mode would bring in a question or a refusal of its own, which this
    // test does not want. A negative code means that the build has no such parameter.
    if (const int mode_code = rig->state.profile().backup.operating_mode_code; mode_code >= 0) {
        const VoceDef* v = rig->model.entry(*rig->model.voce_di_codice(mode_code));
        img[v->def_offset] = instrument_setup[v->def_offset];
    }
    // Leaves the first four bytes of the configuration alone and fills the rest with a value that
    // is easy to recognise if it should reach the instrument.
    for (int i = s + 4; i < rig->model.fine_byte(CONFIG); ++i)
        img[i] = char(0x33);
    rig->model.set_image(img);
    const QString path = save(*rig, "online.bak");
    ASSERT_FALSE(path.isEmpty());
    // The image as the instrument has it, setup and configuration alike. Each case starts from it,
    // so the file's changes are only in the file.
    QByteArray image_back = img;
    image_back.replace(0, s, instrument_setup);
    image_back.replace(s, config_before.size(), config_before);
    const QByteArray file = *backup::read_whole(path, nullptr);
    // The setup parameters the file changes, told by their bytes.
    int changes = 0;
    for (int e = 0; e < rig->model.fine_voci(SETUP); ++e) {
        const VoceDef* v = rig->model.entry(e);
        const int n = rig->model.type_size(v->def_tipo);
        // Fillers, nameless entries and types without a size are no parameters to the user. An
        // entry counts once however many of its bytes differ, and the total must match the number
        // in the second question.
        if (n > 0 && !v->def_nome.isEmpty() && v->def_nome != "SPACE" &&
            file.mid(v->def_offset, n) != image_back.mid(v->def_offset, n))
            ++changes;
    }

    struct Case {
        const char* name;
        const char* fault;
        bool factory_load;   // the factory page's "Load": no questions
        QList<bool> answers; // "Communication error, retry?" included
        bool ok;
        bool setup_changed_after;
        int record_writes; // at the instrument
    };
    // In the retried case the first pass sends record one once and record two four times without
    // an answer; the YES then sends them all again. With three records that makes 3 + 1 + 4 = 8
    // writes. Its three answers are for the restore, the write and the retry.
    const Case cases[] = {
        {"store acknowledged", nullptr, false, {}, true, false, records},
        {"factory Load", nullptr, true, {}, true, false, records},
        {"store unanswered", "drop:command=7:0", false, {}, false, true, records},
        // The second record is never answered; YES starts again from the first.
        {"a record retried", "drop:record-write:4:1", false, {true, true, true}, true, false, records + 1 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one rig, so the image, the pages' values, the instrument's setup and the
        // changed flag go back to the same start each time.
        rig->model.set_image(image_back);
        rig->model.converti_voci(0, rig->model.fine_voci(SETUP) - 1); // the pages show the instrument's setup
        ASSERT_TRUE(rig->sim->with([&](sim::Instrument& in) { return in.set_block(SETUP, instrument_setup); }));
        rig->state.setup_changed.store(false);
        if (c.fault)
            rig->fault(c.fault);
        // Stores, record writes and the journal add up over the cases, so their present values are
        // kept and only the difference is checked.
        const int stores = rig->sim->with([](sim::Instrument& in) { return in.setup_stores(); });
        const int writes = rig->seen(RequestKind::RecordWrite);
        const std::size_t journal = journal_size(*rig->sim);
        FakeBackupView view;
        view.answers = c.answers;
        rig->state.factory_load = c.factory_load;
        bool changed_at_store = false;
        // Limits the connection to this round of the loop: when the context is destroyed, the
        // lambda is disconnected and can no longer touch its local variable.
        QObject context;
        QObject::connect(rig->receive.get(), &ReceivePath::stored, &context, [&] { changed_at_store = true; });
        Restore restore(*rig->engine, rig->model, rig->state, view, path);
        EXPECT_EQ(run(restore), c.ok);
        // Lifted before the checks, so that neither they nor the next case meet the fault.
        rig->sim->clear_faults();
        rig->state.factory_load = false;
        // Holds for the unanswered store too: the records had all arrived by then, and only the
        // confirmation of the store was missing.
        EXPECT_EQ(block(*rig, SETUP), file.left(s));
        EXPECT_EQ(block(*rig, CONFIG), config_before);
        EXPECT_EQ(rig->model.image().mid(s, config_before.size()), config_before);
        EXPECT_EQ(rig->seen(RequestKind::RecordWrite) - writes, c.record_writes);
        // The store goes out after the last record (again only while unanswered).
        EXPECT_TRUE(store_follows_the_records(journal_since(*rig->sim, journal), records,
                                              rig->state.profile().store_setup_command));
        // A lost answer does not undo the store; only the answer counts here.
        const int stored = rig->sim->with([](sim::Instrument& in) { return in.setup_stores(); }) - stores;
        // An acknowledged store is sent once. An unanswered one may be repeated, and the
        // instrument carries it out each time, so only a minimum can be asked for.
        if (c.ok)
            EXPECT_EQ(stored, 1);
        else
            EXPECT_GE(stored, 1);
        // Stays set after an unanswered store, so the configurator goes on treating the setup as
        // not saved.
        EXPECT_EQ(rig->state.setup_changed.load(), c.setup_changed_after);
        EXPECT_EQ(changed_at_store, c.ok);
        // The factory load skips both questions. Otherwise the restore question comes first and
        // the count of changed parameters second, before anything is written.
        const QStringList asked = c.factory_load ? QStringList {}
                                                 : QStringList {"Are you sure to restore the file:\r\n" + path + " ?",
                                                                QStringLiteral("%1 parameters will change. Are you sure to write data on instrument?").arg(changes)};
        EXPECT_EQ(view.questions.mid(0, 2), asked);
        // Only the retried case has prepared answers, and it adds exactly one more question, the
        // one about the communication error.
        EXPECT_EQ(view.questions.size(), asked.size() + (c.answers.size() > 1 ? 1 : 0));
        // Whatever the outcome, the restore has to let the other traffic go on again.
        EXPECT_FALSE(rig->state.hold_traffic.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, RestoreShapes, every_build_and_shape(), served_shape_name);

TEST(Restore, RefusalsAndNoLeaveEverythingAsItWas)
{
    auto rig = online("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig);
    const int s = rig->model.fine_byte(SETUP);
    // The live values behind the configuration change with every poll.
    const int kept = rig->model.fine_byte(CONFIG);
    const QByteArray image = rig->model.image().left(kept);
    const QString def_path = rig->state.def_path;
    // Saves a valid backup, changes some bytes and writes it back under the same name, so each
    // case departs from a good file in one respect only.
    auto file_with = [&](const char* name, const std::function<void(QByteArray&)>& change) {
        QByteArray f = *backup::read_whole(save(*rig, name), nullptr);
        change(f);
        const QString path = rig->folder.file(name);
        backup::write_whole(path, f, nullptr);
        return path;
    };
    // The header's twelve characters at offset 256 carry the family, program and release:
    // "PKRV01REL 05" is family KRV, program 01, release 05.
    auto header = [](QByteArray& f, const char* text) { f.replace(256, 12, QByteArray(text, 12)); };
    // Changing the mode makes the checksum wrong, so it is worked out again over the setup and put
    // in the first two bytes, low byte first. Otherwise the checksum question would come up and
    // the mode check would not be what is tested.
    auto op_mode = [&](QByteArray& f, int mode) {
        const VoceDef* v = rig->model.entry(*rig->model.voce_di_codice(118));
        f[v->def_offset] = char(mode);
        const quint16 sum = backup::checksum(QByteArrayView(f).first(s));
        f[0] = char(sum & 0xFF);
        f[1] = char(sum >> 8);
    };

    struct Case {
        const char* name;
        QString path;
        QList<bool> answers;
        QString message; // empty: ended by a NO
    };
    const QString not_compatible = "File version not compatible!";
    // The header cases are refused with no answer prepared. The mode is judged only after the YES
    // to the restore: 2 is refused outright, while 1 asks about the jumper. Flipping one bit of
    // the checksum brings a question of its own, which is answered NO first.
    const Case cases[] = {
        {"626 file on KRV", file_with("a.mem", [&](QByteArray& f) { header(f, "P62601REL 06"); }), {}, not_compatible + " 626"},
        {"other program", file_with("b.mem", [&](QByteArray& f) { header(f, "PKRV03REL 06"); }), {}, not_compatible + " Rel.03.06"},
        {"release below the lowest", file_with("c.mem", [&](QByteArray& f) { header(f, "PKRV01REL 05"); }), {},
         not_compatible + " Rel.01.05"},
        {"operating mode 2", file_with("d.mem", [&](QByteArray& f) { op_mode(f, 2); }), {true}, not_compatible},
        {"NO to the jumper", file_with("e.mem", [&](QByteArray& f) { op_mode(f, 1); }), {true, false}, {}},
        {"NO to the restore", file_with("f.mem", [](QByteArray&) {}), {false}, {}},
        {"NO to the checksum", file_with("g.mem", [](QByteArray& f) { f[0] = char(f[0] ^ 1); }), {false}, {}},
        {"NO to the write", file_with("h.mem", [](QByteArray&) {}), {true, false}, {}},
    };
    for (const Case& c : cases) {
        const int writes = rig->seen(RequestKind::RecordWrite);
        const int polls = rig->seen(RequestKind::Poll);
        FakeBackupView view;
        view.answers = c.answers;
        Restore restore(*rig->engine, rig->model, rig->state, view, c.path);
        EXPECT_FALSE(run(restore)) << c.name;
        if (!c.message.isEmpty())
            EXPECT_EQ(view.messages.value(0), c.message) << c.name;
        // Nothing may have been written: a refusal that came after the first record would leave
        // the instrument with a mixed setup.
        EXPECT_EQ(rig->seen(RequestKind::RecordWrite), writes) << c.name;
        EXPECT_EQ(rig->model.image().left(kept), image) << c.name;
        // The size comes from the loaded definition, so together with the version, the prefix and
        // the path it shows that the instrument's own definition is in place again.
        EXPECT_EQ(rig->model.fine_byte(SETUP), s) << c.name;
        EXPECT_EQ(rig->state.version.firmware_code, "0106") << c.name;
        EXPECT_EQ(rig->state.model_prefix, "KRV") << c.name;
        EXPECT_EQ(rig->state.def_path, def_path) << c.name;
        EXPECT_EQ(view.restores, 0) << c.name;
        // Pages refilled once for the file are refilled again for what came back.
        EXPECT_NE(view.refills, 1) << c.name;
        EXPECT_FALSE(rig->state.hold_traffic.load()) << c.name;
        // A poll seen after the restore proves that the traffic has really started again, and not
        // only that the flag was cleared.
        EXPECT_TRUE(wait_until([&] { return rig->seen(RequestKind::Poll) > polls; }, 10000)) << c.name;
    }
}

TEST(Restore, AnotherFamilysFileRefusedByBuildB)
{
    auto rig = online("RBQ", 3, 10, Build::B);
    ASSERT_TRUE(rig);
    QByteArray f = *backup::read_whole(save(*rig, "rbq.rbq"), nullptr);
    // Program 03 and release 10 are those of the connected instrument; only the family differs, so
    // the refusal can only be about the family.
    f.replace(256, 12, "PHZL03REL 10");
    const QString path = rig->folder.file("hzl.rbq");
    backup::write_whole(path, f, nullptr);
    const int kept = rig->model.fine_byte(CONFIG);
    const QByteArray image = rig->model.image().left(kept);
    FakeBackupView view;
    Restore restore(*rig->engine, rig->model, rig->state, view, path);
    EXPECT_FALSE(run(restore));
    EXPECT_EQ(view.messages, QStringList {"File version not compatible! HZL"});
    EXPECT_EQ(rig->model.image().left(kept), image);
    // The family is judged before the user is asked anything.
    EXPECT_TRUE(view.questions.isEmpty());
}

TEST(Restore, OfflineTakesTheFilesFamilyAndConfiguration)
{
    // A 626 instrument's file, restored with no instrument connected.
    auto source = online("626", 1, 6, Build::A);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->state.model_prefix, "626");
    QByteArray img = source->model.image();
    // fine_byte gives the end of a group within the image, so the length of the configuration is
    // its end less the end of the setup.
    const int s = source->model.fine_byte(SETUP), c = source->model.fine_byte(CONFIG) - s;
    // Repeats the values 0x40 to 0x4F, so a shifted or cut copy would not compare equal. The first
    // four bytes are left as they are and are left out of the later comparison too.
    for (int i = s + 4; i < s + c; ++i)
        img[i] = char(0x40 + i % 16);
    source->model.set_image(img);
    const QString path = source->folder.file("plm.mem");
    ASSERT_TRUE(scrivi_backup(path, source->model, source->state));
    const QByteArray file = *backup::read_whole(path, nullptr);

    // The rig is built but connect() is not called, which makes this the offline case.
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.state.factory_load = true; // "Load" asks nothing
    FakeBackupView view;
    Restore restore(*rig.engine, rig.model, rig.state, view, path);
    ASSERT_TRUE(run(restore));
    EXPECT_TRUE(view.questions.isEmpty());
    // With no instrument to agree with, the configurator takes on the file's family and loads that
    // family's definition.
    EXPECT_EQ(rig.state.model_prefix, "626");
    EXPECT_TRUE(rig.state.def_path.endsWith("Config/62601_06.def"));
    EXPECT_EQ(rig.model.fine_byte(SETUP), s);
    EXPECT_EQ(rig.model.image().left(s), file.left(s));
    // Unlike the online restore, which keeps the instrument's configuration, the offline one takes
    // the configuration from the file as well.
    EXPECT_EQ(rig.model.image().mid(s + 4, c - 4), img.mid(s + 4, c - 4));
    EXPECT_EQ(view.restores, 1);
    EXPECT_EQ(rig.seen(RequestKind::RecordWrite), 0);

    // A program without any definition file ends the restore; nothing changed.
    QByteArray no_def = file;
    // Only the program changes, from 01 to 02, and no definition exists for it. The restore must
    // then leave the state as the first one had set it.
    no_def.replace(256, 12, "P62602REL 06");
    backup::write_whole(path, no_def, nullptr);
    const QByteArray image = rig.model.image();
    Restore missing(*rig.engine, rig.model, rig.state, view, path);
    EXPECT_FALSE(run(missing));
    // This error is looked for in the rig's sink, where the model reports, and not among the
    // view's messages.
    EXPECT_TRUE(rig.sink.errors.last().startsWith("File not Found!"));
    EXPECT_EQ(rig.model.image(), image);
    EXPECT_EQ(rig.state.model_prefix, "626");
    EXPECT_EQ(rig.state.version.firmware_code, "0106");
}

TEST(Restore, AnotherReleaseOnlineLeavesThePagesDescribingTheInstrument)
{
    // Release 1.8 lays the setup out as 1.6 does and is accepted by it.
    auto prepare = [](ScratchFolder& f) { f.add_definition("KRV01_08.def", krv_definition(0)); };
    auto rig = online("KRV", 1, 6, Build::A, prepare);
    ASSERT_TRUE(rig);
    const QString own_def = rig->state.def_path;
    QByteArray img = rig->model.image();
    // One changed byte is enough to tell the file's setup from the instrument's.
    img[10] = char(0x21);
    rig->model.set_image(img);
    // The writer takes the release for the header from the state, so setting 0108 for the moment
    // of the save gives a file of release 1.8. The true release is put back before the restore,
    // which compares the file with it.
    rig->state.version.firmware_code = "0108";
    const QString path = save(*rig, "r18.mem");
    rig->state.version.firmware_code = "0106";
    ASSERT_FALSE(path.isEmpty());

    FakeBackupView view;
    Restore restore(*rig->engine, rig->model, rig->state, view, path);
    ASSERT_TRUE(run(restore));
    EXPECT_EQ(rig->state.version.firmware_code, "0106");
    EXPECT_EQ(rig->state.def_path, own_def);
    // The file's byte reached the instrument although the file came from the other release.
    EXPECT_EQ(quint8(block(*rig, SETUP)[10]), 0x21);
    EXPECT_EQ(rig->model.image().left(rig->model.fine_byte(SETUP)), block(*rig, SETUP));
    // Once for the file's definition and once for the instrument's own, which is loaded again at
    // the end.
    EXPECT_EQ(view.refills, 2);
}

// The instrument goes while one of the restore's questions is open: the
// restore must not end as if the file had reached it.
TEST(Restore, InstrumentLostDuringAQuestionIsNoRestore)
{
    struct Case {
        bool retry;             // the answer to "Communication error, retry?"
        bool back_before_retry; // the instrument is back when it is answered
        bool ok;
    };
    // In the first case the instrument stays away and the retry is declined; in the second it is
    // back before the YES, and the restore must then run to its end.
    const Case cases[] = {{false, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        auto rig = online("KRV", 1, 6, Build::A);
        ASSERT_TRUE(rig);
        const int s = rig->model.fine_byte(SETUP);
        const QByteArray instrument_setup = block(*rig, SETUP);
        QByteArray img = rig->model.image();
        img[10] = char(0x21);
        rig->model.set_image(img);
        const QString path = save(*rig, "lost.mem");
        ASSERT_FALSE(path.isEmpty());
        // Puts the instrument's setup back into the image, so that 0x21 is only in the file and
        // can reach the instrument by the restore alone.
        rig->model.set_image(instrument_setup + rig->model.image().mid(s));

        FakeBackupView view;
        // The first answer is for the restore and the second for the retry. Any later question,
        // such as the one before writing, gets the view's default YES.
        view.answers = {true, c.retry};
        view.on_ask = [&](const QString& text) {
            // The link is marked as lost while the first question is open, just before the YES to
            // it is returned.
            if (text.startsWith("Are you sure to restore the file:"))
                rig->state.connected.store(false);
            if (c.back_before_retry && text.startsWith("Communication error"))
                rig->state.connected.store(true);
        };
        Restore restore(*rig->engine, rig->model, rig->state, view, path);
        EXPECT_EQ(run(restore), c.ok) << c.ok;
        ASSERT_GE(view.questions.size(), 2);
        // The loss must be noticed before the question about writing, so the retry takes its place
        // as the second question.
        EXPECT_EQ(view.questions[1], "Communication error, retry?");
        EXPECT_EQ(view.restores, c.ok ? 1 : 0);
        // Giving up has to start the recovery of the link, while a completed restore has no need
        // of it.
        EXPECT_EQ(view.recovers, c.ok ? 0 : 1);
        // After the declined retry the instrument must still have its own byte, since no record
        // may have gone out.
        EXPECT_EQ(quint8(block(*rig, SETUP)[10]), c.ok ? 0x21 : quint8(instrument_setup[10]));
        EXPECT_FALSE(rig->state.hold_traffic.load());
    }
}

// The restore's questions are the program's own texts, shown in the chosen language.
TEST(Restore, ItsQuestionsAndMessagesAreTranslated)
{
    struct Marking : QTranslator {
        // No translation file is loaded, so the base class would report this translator as empty.
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            // Marks only texts of the program's own context. For the others a null string tells Qt
            // that there is no translation here, and the source text is used.
            return qstrcmp(context, "qv") == 0 ? QStringLiteral("IT ") + QString::fromUtf8(source) : QString();
        }
    } marking;
    QCoreApplication::installTranslator(&marking);
    auto rig = online("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig);
    const QString path = save(*rig, "it.mem");
    ASSERT_FALSE(path.isEmpty());

    FakeBackupView view;
    // The single NO is used up by the first restore. The second one does not get as far as a
    // question, because its file does not exist.
    view.answers = {false};
    Restore declined(*rig->engine, rig->model, rig->state, view, path);
    EXPECT_FALSE(run(declined));
    Restore missing(*rig->engine, rig->model, rig->state, view, path + QStringLiteral(".none"));
    EXPECT_FALSE(run(missing));
    // Taken out before the comparisons, as a translator left installed would also mark the texts
    // of the tests that follow.
    QCoreApplication::removeTranslator(&marking);
    EXPECT_EQ(view.questions, QStringList {"IT Are you sure to restore the file:\r\n" + path + " ?"});
    // Only the file's name appears in the message, without its folder, and the mark stands in
    // front of the translated part alone.
    EXPECT_EQ(view.messages, QStringList {"IT File not Found!\r\nit.mem.none"});
}

TEST(FactoryReset, SucceedsOnlyOnItsOwnAnswer)
{
    struct Case {
        const char* family;
        int program, release;
        Build build;
        int code;
    };
    // The code is the last command the reset sends, which is 160 on the first build and 159 on the
    // multi-cell one.
    const Case cases[] = {{"KRV", 1, 6, Build::A, 160}, {"HZL", 1, 6, Build::C, 159}};
    for (const Case& c : cases) {
        auto rig = online(c.family, c.program, c.release, c.build);
        ASSERT_TRUE(rig) << c.family;
        FactoryReset reset(*rig->engine, rig->state);
        ASSERT_TRUE(run(reset)) << c.family;
        EXPECT_EQ(reset.result().message, "Instrument have been Reset successfully!");
        EXPECT_EQ(rig->sim->with([](sim::Instrument& in) { return in.last_config_command(); }), c.code);
        // After a reset the values read earlier no longer describe the instrument, so the
        // configurator must not count its reading as complete.
        EXPECT_FALSE(rig->state.read_complete.load());

        // The same rig is reset a second time, now with the answers to the last command lost. The
        // earlier success must not carry over to the new procedure.
        rig->fault(c.code == 160 ? "drop:cfgcmd=160:0" : "drop:cfgcmd=159:0");
        FactoryReset unanswered(*rig->engine, rig->state);
        EXPECT_FALSE(run(unanswered)) << c.family;
        EXPECT_EQ(unanswered.result().message, "Error!!");
    }
}
