// The request engine and the receive path against the simulated instrument
// over a pseudo-terminal: what goes on the wire, how unanswered requests are
// repeated and given up, and how answers are assembled and applied.

#include "link/frames.h"
#include "model/value_codec.h"
#include "support/link_rig.h"
#include "platform/program_folder.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

// The checksum is appended before the hex is made, so the text is the complete frame as the
// instrument lists it. A read of one register at 9000 (0x2328) starts "01 03 23 28 00 01" and ends
// with its two checksum bytes. Capitals and single spaces matter, because the tests compare these
// strings exactly.
QByteArray hexline(const QByteArray& frame)
{
    return (frame + checksum(frame)).toHex(' ').toUpper();
}

// Counts lines and not occurrences: a line that holds the needle twice adds one. The empty piece
// that split leaves after a final newline matches no needle unless the needle is empty too.
int count_lines(const QByteArray& log, const QByteArray& needle)
{
    int n = 0;
    for (const QByteArray& line : log.split('\n'))
        if (line.contains(needle))
            ++n;
    return n;
}

} // namespace

// Rebuilds the connection's frames from the loaded model's sizes and compares them, in order, with
// what the instrument heard. The bytes read are then compared, and after that the first idle
// polls.
TEST(EngineWire, ConnectionTrafficLeavesInTheInstrumentsLayouts)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.state.model_prefix, "KRV");
    EXPECT_EQ(rig.state.model_label, "Progr.01 Rel.0.6");
    EXPECT_EQ(rig.state.version.firmware_code, "0106");
    EXPECT_TRUE(rig.state.def_path.endsWith("Config/KRV01_06.def"));

    // fine_byte gives the offset where a section ends, so the setup runs from 0 to here and the
    // configuration from here to fine_byte(CONFIG). Differences of these offsets are bytes;
    // halved, they are the register counts of the reads.
    const int setup = rig.model.fine_byte(SETUP);
    QStringList expected;
    // Identification and configuration start at the same address, 9000, and differ in the register
    // count alone.
    expected << hexline(frame_read_holding(1, 9000, 1));
    expected << hexline(frame_read_holding(1, 9000, quint16((rig.model.fine_byte(CONFIG) - setup) / 2)));
    // The last record asks for what is left and no more: a setup of 100 bytes would give records 0
    // to 2 of 32 bytes and record 3 of 4.
    for (int r = 0; 32 * r < setup; ++r)
        expected << hexline(frame_read_record(1, quint16(r), quint8(std::min(32, setup - 32 * r))));
    // Exactly as many frames are taken as are expected, so an extra repeat or another request
    // among them would shift the list and fail the comparison. Polls enter the same list, which is
    // why it is taken before waiting for them.
    const QStringList seen = rig.sim->with([&](sim::Instrument& in) { return in.last_frames(int(expected.size())); });
    EXPECT_EQ(seen, expected);

    // The setup read as records reproduces the instrument's own bytes.
    const QByteArray instrument = rig.sim->with([&](sim::Instrument& in) { return in.model().image().left(setup); });
    EXPECT_EQ(rig.model.image().left(setup), instrument);

    // Idle polls once the configuration is read; each answered poll refreshes the live panel.
    const int live_before = rig.view.live_updates;
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates >= live_before + 3; }, 10000));
    // With nothing queued the link sends polls, so the latest frame is one of them. It covers the
    // bytes between the end of the configuration and the end of the data, two to a register.
    const QString poll = rig.sim->with([](sim::Instrument& in) { return in.last_frames(1).value(0); });
    EXPECT_EQ(poll, hexline(frame_read_holding(1, 9100, quint16((rig.model.fine_byte(DATA) - rig.model.fine_byte(CONFIG)) / 2))));
}

// A value handed to the link goes out as its own register bytes: the link
// reads neither a text nor what the entry holds on the way.
TEST(EngineWire, AValueIsSentAsGivenNotAsTheEntryHoldsIt)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    // `held` is put into the entry first and differs from `value`, so a link that read the entry
    // would send a visibly wrong number. `registers` is the raw content expected on the wire, in
    // two registers when `wide` is set.
    struct Case {
        const char* name;
        const char* held;
        codec::Value value;
        quint32 registers;
        bool wide;
        const char* instrument;
    };
    // The real goes out as a single-precision float: 0.25 is 2 to the power -2, its biased
    // exponent is 125 and its fraction zero, which gives 0x3E800000. The integers go out as they
    // are, 25000 in two registers because its type is wide.
    const Case cases[] = {
        {"FLT_FACTOR", "3", codec::Value::integer(1, 7), 7, false, "7"},
        {"CAL_CAPAC", "100", codec::Value::integer(4, 25000), 25000, true, "25000"},
        {"CAL_SPAN", "1.5", codec::Value::real(6, 0.25), 0x3E800000, true, "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop ends at the first entry of that name; when there is none, e stays -1 and the
        // assertion below stops the test before the model is indexed with it.
        int e = -1;
        for (int i = 0; i < rig.model.entry_count() && e < 0; ++i)
            if (rig.model.entry(i)->def_nome == QLatin1String(c.name))
                e = i;
        ASSERT_GE(e, 0);
        ASSERT_EQ(rig.model.encode_value(e, c.held), ParameterModel::StoreResult::Ok);
        const RequestId id = rig.engine->write_value(e, c.value);
        ASSERT_TRUE(rig.engine->wait_answered(id, 10000));
        const QByteArray frame = frame_write_value(1, quint16(rig.model.entry(e)->def_registro), c.registers, c.wide);
        // A poll may go out between the answer and this look at the list, so the write is searched
        // for among the last three frames and not expected to be the latest.
        const QStringList seen = rig.sim->with([](sim::Instrument& in) { return in.last_frames(3); });
        EXPECT_TRUE(seen.contains(QString::fromLatin1(hexline(frame)))) << seen.join('\n').toStdString();
        EXPECT_EQ(rig.sim->with([&](sim::Instrument& in) { return in.value(QLatin1String(c.name)); }),
                  QString::fromLatin1(c.instrument));
    }
}

TEST(EngineRepeats, UnansweredWriteIsSentFourTimesAndLoggedOnce)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    // A count of 0 keeps the fault in force, so the first sending and its repeats all go
    // unanswered. The instrument still counts what it drops, which is how the sendings can be
    // numbered below.
    rig.fault("drop:write:0");
    const auto e = rig.model.voce_di_codice(8); // CAL_CAPAC
    ASSERT_TRUE(e);
    (void)rig.model.encode_value(*e, "25000");
    // Started before the write is queued, so time spent behind a poll can only lengthen the
    // measure. Four waits of 1300 ms make 5200 ms, and the check allows 100 ms less for timer
    // tolerance.
    QElapsedTimer clock;
    clock.start();
    rig.engine->write_entry(*e);
    // Both conditions are needed: the queue can be empty while a request is still on the line
    // waiting for its answer.
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 15000));
    EXPECT_EQ(rig.seen(RequestKind::Write), 4);
    EXPECT_GE(clock.elapsed(), 4 * 1300 - 100); // each sending waited for 1000 + 300 ms
    EXPECT_TRUE(rig.status_texts.contains("Status: Retry 1 C:W"));
    EXPECT_TRUE(rig.status_texts.contains("Status: Retry 2 C:W"));
    const QByteArray frame = frame_write_value(1, quint16(rig.model.entry(*e)->def_registro), 25000, true);
    // The logged frame has 13 bytes: address, function, two for the register, two for the count,
    // one for the byte count, four of data and two of checksum. The line must appear once for the
    // whole series of sendings, not once per repeat.
    const QByteArray line = "Errore: Ricezione CMD:W Data:" + ansitohex(frame + checksum(frame), 13).toLatin1();
    EXPECT_EQ(count_lines(rig.folder.read("logfile.txt"), line), 1) << rig.folder.read("logfile.txt").constData();
    EXPECT_EQ(count_lines(rig.folder.read("logfile.txt"), "Errore: Ricezione CMD:P"), 0);
}

// Lets a password write fail, since a failed write puts its frame in the log, and checks that the
// frame is there with the two value bytes starred out.
TEST(EngineRepeats, PasswordIsMaskedInTheLog)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    rig.fault("drop:write:0");
    const auto e = rig.model.voce_di_codice(3); // FUN_PASSWORD
    ASSERT_TRUE(e);
    (void)rig.model.encode_value(*e, "4321"); // 0x10E1
    rig.engine->write_entry(*e);
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 15000));
    const QByteArray log = rig.folder.read("logfile.txt");
    // The 0x10 found here is function 16 behind address 1, not the first byte of the password. The
    // value itself would read "0x10 0xE1", the pair the last check looks for.
    EXPECT_EQ(count_lines(log, "Errore: Ricezione CMD:W Data: 0x01 0x10"), 1);
    EXPECT_EQ(count_lines(log, "0x** 0x**"), 1);
    EXPECT_FALSE(log.contains("0x10 0xE1")) << log.constData();
}

// The counts from seen() add up over the test: two writes after the exception with code 0, then
// one more for code 2, which makes three.
TEST(EngineRepeats, ExceptionCodeZeroIsLoggedAndRepeatedOtherCodesAreNot)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    const auto e = rig.model.voce_di_codice(52); // PAR_STABILITY
    ASSERT_TRUE(e);
    (void)rig.model.encode_value(*e, "4");

    rig.fault("exception=0:write:1");
    rig.engine->write_entry(*e);
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 15000));
    EXPECT_EQ(rig.seen(RequestKind::Write), 2); // the exception did not release it; the repeat was answered
    EXPECT_EQ(count_lines(rig.folder.read("logfile.txt"), "Errore: Rx CMD:16(W) Errore:0"), 1);

    // An exception with a code other than 0 counts as the instrument's answer: it ends the
    // request, and the refusal shows in the status colour instead of in a repeat.
    rig.fault("exception=2:write:1");
    rig.engine->write_entry(*e);
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 15000));
    EXPECT_EQ(rig.seen(RequestKind::Write), 3); // released at once, never repeated
    EXPECT_EQ(rig.engine->status_colour(), StatusColour::Error);
}

// The boot command is dropped for good here, yet the link must become idle by itself. A command
// that was awaited would be sent again and raise the count above one.
TEST(EngineRepeats, BootCommandIsNotAwaitedNorRepeated)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    rig.fault("drop:boot:0");
    rig.engine->start_bootloader();
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));
    // A condition that is never true makes this a plain pause. As the command is not awaited, the
    // link can be idle before the instrument has taken the frame, so the count needs this moment.
    wait_until([] { return false; }, 200);
    EXPECT_EQ(rig.seen(RequestKind::Boot), 1);
    EXPECT_EQ(rig.seen(RequestKind::Write), 0);
}

TEST(EnginePolls, SixUnansweredPollsTakeTheInstrumentOffline)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0; }, 10000));
    int polls_at_loss = -1;
    // The count is taken when the loss is signalled, because wait_until may return later and
    // further polls would blur the number.
    QObject::connect(rig.engine.get(), &LinkEngine::instrumentLost, rig.engine.get(),
                     [&] { polls_at_loss = rig.seen(RequestKind::Poll); });
    const int before = rig.seen(RequestKind::Poll);
    rig.fault("drop:poll:0");
    ASSERT_TRUE(wait_until([&] { return rig.lost > 0; }, 10000));
    EXPECT_FALSE(rig.state.connected.load());
    EXPECT_FALSE(rig.state.read_complete.load());
    // The poll in flight when the fault began may have been answered (one
    // more counted) or counted before the fault and then dropped (one fewer).
    EXPECT_GE(polls_at_loss - before, 5);
    EXPECT_LE(polls_at_loss - before, 7);
    // Unlike a write that is given up, lost polls leave no reception error in the log.
    EXPECT_EQ(count_lines(rig.folder.read("logfile.txt"), "Errore: Ricezione CMD:"), 0);
}

TEST(EnginePolls, WriteAfterAnUnansweredPollGetsItsFullRepeats)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0; }, 10000));
    // Two faults in one string: the next two polls are dropped, and writes for as long as the
    // fault stands. The write is queued once both polls were heard, so any attempts counted for a
    // poll would show as missing repeats of the write.
    rig.fault("drop:poll:2,drop:write:0");
    const int polls = rig.seen(RequestKind::Poll);
    ASSERT_TRUE(wait_until([&] { return rig.seen(RequestKind::Poll) >= polls + 2; }, 10000));
    const auto e = rig.model.voce_di_codice(52);
    (void)rig.model.encode_value(*e, "5");
    rig.engine->write_entry(*e);
    // The number of writes is part of the wait, so it cannot end on a quiet moment before the
    // fourth sending. The equality after it then rules out a fifth.
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle() && rig.seen(RequestKind::Write) >= 4; }, 15000));
    EXPECT_EQ(rig.seen(RequestKind::Write), 4);
}

// The worker no longer reports every poll cycle: what the windows saw must
// still follow. Each applied poll stops the recover timer; the busy cursor
// is asked off once a request asked it on, and idle polls leave it alone.
TEST(EnginePolls, AppliedPollsStopTheRecoveryAndTheCursorEndsOffAfterARequest)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0 && rig.engine->link_idle(); }, 10000));
    int stops = 0, on = 0, off = 0;
    // Follows the later of the two signals, so a cursor left on is noticed even when both counters
    // have risen.
    bool busy_shown = false;
    QObject::connect(rig.engine.get(), &LinkEngine::stopRecoverTimer, rig.engine.get(), [&] { ++stops; });
    QObject::connect(rig.engine.get(), &LinkEngine::busyCursorOn, rig.engine.get(), [&] { ++on, busy_shown = true; });
    QObject::connect(rig.engine.get(), &LinkEngine::busyCursorOff, rig.engine.get(), [&] { ++off, busy_shown = false; });
    // The cursor may still be on from the connection's last request: let it go off.
    wait_until([&] { return off > 0; }, 500);
    // The wait above may simply run out when the cursor was already off, so its result is ignored.
    // From here on the count belongs to the idle polls.
    off = 0;
    const quint64 applied = rig.engine->poll_serial();
    ASSERT_TRUE(wait_until([&] { return rig.engine->poll_serial() >= applied + 4; }, 10000));
    // One stop fewer than applied polls is accepted, because the serial may already have moved on
    // when the matching signal has not been counted yet.
    EXPECT_GE(stops, int(rig.engine->poll_serial() - applied) - 1) << "an applied poll stops the recover timer";
    EXPECT_EQ(on, 0);
    EXPECT_EQ(off, 0) << "idle polls leave the cursor alone";

    const RequestId id = rig.engine->read(52);
    ASSERT_TRUE(rig.engine->wait_answered(id, 10000));
    ASSERT_TRUE(wait_until([&] { return !busy_shown; }, 5000)) << "the cursor ends off after the request";
    EXPECT_GE(on, 1);
    EXPECT_GE(off, 1);
}

// Splits one answer of each kind and counts the requests the instrument heard: one more means the
// request was not repeated. Whether the answer was also applied is checked separately, because a
// request can be released without its data being used.
TEST(EngineReceive, SplitAnswersCompletedOrReleasedByKind)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    // Identification split in two chunks: completed.
    rig.fault("split=40:ident:1");
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.seen(RequestKind::Ident), 1);

    // Configuration read and setup record, split: completed without a repeat.
    rig.fault("split=40:config:1");
    const int config_before = rig.seen(RequestKind::Config);
    rig.engine->read_configuration();
    rig.engine->wait_link_quiet(3000);
    EXPECT_EQ(rig.seen(RequestKind::Config), config_before + 1);
    rig.fault("split=40:record-read:1");
    const int records_before = rig.seen(RequestKind::RecordRead);
    // Queued directly as record 0 with its 32 bytes; answer_flag then tells that the joined answer
    // was accepted and not merely that the wait ended.
    rig.engine->enqueue_request(kind::RecordRead, frame_read_record(1, 0, 32), 0);
    rig.engine->wait_link_quiet(3000);
    EXPECT_EQ(rig.seen(RequestKind::RecordRead), records_before + 1);
    EXPECT_TRUE(rig.engine->answer_flag());

    // Poll split: still completed, the live panel refreshed.
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0; }, 10000));
    rig.fault("split=40:poll:1");
    const int live = rig.view.live_updates;
    // Two more updates are asked for, since the first may come from a poll answered before the
    // fault took hold.
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > live + 1; }, 10000));
    EXPECT_TRUE(rig.state.connected.load());

    // A write or single read split: the first chunk fails the check and releases it, no repeat.
    const auto e = rig.model.voce_di_codice(52);
    (void)rig.model.encode_value(*e, "6");
    rig.fault("split=40:write:1");
    const int writes = rig.seen(RequestKind::Write);
    rig.engine->write_entry(*e);
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));
    // The pause is longer than the split's delay of 40, so the second half has arrived before the
    // count is read. A leftover half that provoked another sending would show.
    wait_until([] { return false; }, 100);
    EXPECT_EQ(rig.seen(RequestKind::Write), writes + 1);

    // A 32-bit read: its first chunk has four bytes, enough to be checked.
    rig.sim->control("set CAL_CAPAC 33333");
    rig.fault("split=40:read:1");
    const int reads = rig.seen(RequestKind::Read);
    rig.engine->read(8); // CAL_CAPAC
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));
    wait_until([] { return false; }, 100);
    EXPECT_EQ(rig.seen(RequestKind::Read), reads + 1);
    // The value was changed on the instrument beforehand, so the text would be 33333 had the
    // broken answer been applied. The request is released and the model keeps what it had.
    EXPECT_NE(rig.model.text(*rig.model.voce_di_codice(8)), "33333");
    // Unbroken, the same read is applied.
    rig.engine->read(8);
    ASSERT_TRUE(wait_until([&] { return rig.model.text(*rig.model.voce_di_codice(8)) == "33333"; }, 10000));
}

TEST(EngineReceive, AddressRulesAndIdentificationByteCount)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.fault("wrongaddr=7:ident:1");
    ASSERT_TRUE(rig.connect()); // identification from address 7 is accepted
    EXPECT_EQ(rig.seen(RequestKind::Ident), 1);
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0; }, 10000));

    // A poll answer from address 7 is discarded: the poll is sent again.
    rig.fault("wrongaddr=7:poll:1");
    const int polls = rig.seen(RequestKind::Poll);
    const int live = rig.view.live_updates;
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > live; }, 10000));
    // At least two polls are needed for one update: the one whose answer was discarded and the one
    // whose answer refreshed the panel.
    EXPECT_GE(rig.seen(RequestKind::Poll), polls + 2);
    EXPECT_TRUE(rig.state.connected.load());

    // An "identification" answered with four data bytes is no identification: it times out.
    rig.state.connected.store(false);
    rig.state.read_complete.store(false);
    // The simulator files a read of two registers at 9000 under Config, not Ident, so that counter
    // is used. The request is sent four times before the identification is reported as failed.
    const int ident_before = rig.seen(RequestKind::Config);
    rig.engine->enqueue_request(kind::Identify, frame_read_holding(1, 9000, 2));
    ASSERT_TRUE(wait_until([&] { return rig.ident_failed > 0; }, 10000));
    EXPECT_EQ(rig.seen(RequestKind::Config) - ident_before, 4);
    EXPECT_FALSE(rig.state.connected.load());
}

// Feeds hand-made answers to the receive path without a connection. What decides is the amount of
// data against the 32 bytes asked for; the two length bytes of the header may say anything.
TEST(EngineReceive, RecordReadTakesItsDataAsAskedWhateverItsHeaderSays)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.model.carica_config(program_folder() + "Config/KRV01_06.def"));
    // Record 1 covers bytes 32 to 63, so the setup must reach past 64 for it to be a full record
    // with setup behind it.
    ASSERT_GT(rig.model.fine_byte(SETUP), 64);
    const QByteArray request = frame_read_record(1, 1, 32);
    const QByteArray before = rig.model.image();
    // Builds address 1, function 0x14, the two lengths as given, reference type 6, the data and a
    // valid checksum. The checksum is right in each case, so a refusal can only come from the
    // length.
    auto answer = [](quint8 length, quint8 record_length, const QByteArray& data) {
        QByteArray b = QByteArray::fromHex("0114");
        b.append(char(length));
        b.append(char(record_length));
        b.append(char(6));
        b.append(data);
        return b + checksum(b);
    };
    const QByteArray data(32, char(0x5C));
    struct Case {
        const char* name;
        QByteArray answer;
        bool taken;
    };
    // In the standard header 33 is the reference type plus 32 data bytes, and 34 adds the record's
    // own length byte. The second case gives 32 bytes and 16 registers instead, and is taken just
    // the same.
    const Case cases[] = {
        {"the standard header", answer(34, 33, data), true},
        {"bytes and registers, as the request words them", answer(32, 16, data), true},
        {"a header of nothing the link relies on", answer(0, 0, data), true},
        {"two bytes short: the record's end would stay stale", answer(32, 16, data.left(30)), false},
        {"two bytes more than asked", answer(36, 35, data + "\x01\x02"), false},
    };
    for (const Case& c : cases) {
        // The image is restored for each case; otherwise the data of an accepted answer would
        // still be there and make a refused one look stored.
        rig.model.set_image(before);
        // Tells the engine which request is open without sending it. The record number and the
        // size asked for come from here, so this must precede dispatch_answer.
        rig.engine->expect_answer_to(kind::RecordRead, 1, request);
        rig.receive->buffer() = c.answer;
        rig.receive->dispatch_answer();
        EXPECT_TRUE(rig.receive->buffer().isEmpty()) << c.name;
        EXPECT_EQ(rig.engine->answer_flag(), c.taken) << c.name;
        EXPECT_EQ(rig.model.image().mid(32, 32) == data, c.taken) << c.name;
        EXPECT_EQ(rig.model.image().left(32), before.left(32)) << c.name;
        EXPECT_EQ(rig.folder.read("logfile.txt").contains("Errore: Record 1 (lunghezza errata)"), !c.taken) << c.name;
        // The check looks for the message anywhere in the log, so the file is removed to keep one
        // case's message from counting for the next.
        QFile::remove(rig.folder.file("logfile.txt"));
    }
}

TEST(EngineReceive, IdentifyModel)
{
    struct Case {
        Build build;
        quint8 p, r;
        const char* prefix;
        const char* label;
        int program, release;
    };
    // Build A takes the top bit of each byte as a mark and removes it: 0x85 and 0x8C give 5 and 12
    // with both marked, which is 410; a marked release alone gives 626. A program byte of exactly
    // 0x80 is kept as 128. Build B takes the bytes whole, so 0x85 stays 133.
    const Case cases[] = {
        {Build::A, 0x85, 0x8C, "410", "410.", 5, 12}, {Build::A, 0x01, 0x86, "626", "626.", 1, 6},
        {Build::A, 0x80, 0x86, "626", "626.", 128, 6}, {Build::A, 0x08, 0x0C, "KRV", "Progr.", 8, 12},
        {Build::B, 0x85, 0x8C, "RBQ", "Progr.", 0x85, 0x8C}, {Build::C, 1, 6, "HZL", "Progr.", 1, 6},
    };
    for (const Case& c : cases) {
        const Identity id = identify_model(c.build, c.p, c.r);
        EXPECT_EQ(id.model_prefix, c.prefix);
        EXPECT_EQ(id.label, c.label);
        EXPECT_EQ(id.program, c.program);
        EXPECT_EQ(id.release, c.release);
    }
}

TEST(EngineQueue, OfflineQueuesNothingAndFullRingRefuses)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    rig.state.offline_mode.store(true);
    EXPECT_EQ(rig.engine->enqueue_request(kind::Write, frame_config_command(1, 9001, 162)), LinkEngine::Queued::Ignored);
    rig.engine->read(52);
    EXPECT_TRUE(rig.engine->queue_empty());
    // A poll sent before the switch may still be waiting for its answer. The total is taken after
    // it has ended, so that growth afterwards could only come from new traffic.
    ASSERT_TRUE(wait_until([&] { return rig.engine->link_idle(); }, 10000));
    const int total = rig.seen(RequestKind::Poll) + rig.seen(RequestKind::Read);
    wait_until([] { return false; }, 300);
    EXPECT_EQ(rig.seen(RequestKind::Poll) + rig.seen(RequestKind::Read), total); // silent while offline

    // Without a worker the ring fills: 19 requests wait, the 20th is refused and logged.
    rig.state.offline_mode.store(false);
    // The worker must have ended before the ring is filled, or it would take requests out
    // meanwhile. Offline mode is switched off first because requests are ignored, not queued,
    // while it is on.
    rig.engine->request_shutdown();
    ASSERT_TRUE(rig.engine->wait_worker_stopped(3000));
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(rig.engine->enqueue_request(kind::Get, frame_read_holding(1, 1000, 1), i), LinkEngine::Queued::Yes);
    EXPECT_EQ(rig.engine->enqueue_request(kind::Get, frame_read_holding(1, 1000, 1), 99), LinkEngine::Queued::Full);
    // The refused request leaves the ring as it was: 19 are still waiting and none was
    // overwritten.
    EXPECT_EQ(rig.engine->pending(), 19);
    EXPECT_EQ(count_lines(rig.folder.read("logfile.txt"), "Errore: Coda richieste piena (G)"), 1);
}

TEST(EngineCommands, TranslationForTheTwoChannelModels)
{
    struct Case {
        Build build;
        const char* prefix;
        int program, command, byte;
    };
    // Build, prefix and program decide together. Command 4 becomes 9 for KRV with program 8, but
    // stays 4 for KRV with program 1 and for 626 with program 8. In build B command 7 becomes 16
    // with program 6 and stays 7 with program 3.
    const Case cases[] = {
        {Build::A, "KRV", 8, 4, 9},   {Build::A, "KRV", 8, 5, 10}, {Build::A, "KRV", 8, 13, 11}, {Build::A, "KRV", 8, 20, 14},
        {Build::A, "KRV", 1, 4, 4},   {Build::A, "626", 8, 4, 4},  {Build::B, "", 6, 7, 16},     {Build::B, "", 3, 7, 7},
        {Build::C, "", 6, 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile(c.build).command_byte(c.prefix, c.program, c.command), c.byte)
            << c.prefix << c.program << " " << c.command;
}

TEST(EngineBuilds, MultiCellConfigurationIsReadInChunksOf32Bytes)
{
    LinkRig rig("HZL", 1, 6, Build::C);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    const int setup = rig.model.fine_byte(SETUP);
    const int size = rig.model.fine_byte(CONFIG) - setup;
    ASSERT_GT(size, 64); // three chunks
    QStringList expected;
    // A chunk of 32 bytes is 16 registers, so the address advances by 16. A configuration of 80
    // bytes would be read as 16 registers at 9000, 16 at 9016 and 8 at 9032.
    for (int k = 0; 32 * k < size; ++k)
        expected << hexline(frame_read_holding(1, quint16(9000 + 16 * k), quint16(std::min(32, size - 32 * k) / 2)));
    const QStringList frames = rig.sim->with([](sim::Instrument& in) { return in.last_frames(50); });
    QStringList chunk_reads;
    // Picks the reads from address 1 whose register has the high byte 0x23, as 9000 (0x2328) has.
    // The identification reads 9000 too and so comes first in the list, which is why the
    // comparison starts at the second entry.
    for (const QString& f : frames)
        if (f.startsWith("01 03 23"))
            chunk_reads << f;
    EXPECT_EQ(chunk_reads.mid(1), expected); // after the identification
    const QByteArray config = rig.sim->with([&](sim::Instrument& in) { return in.model().image().mid(setup, size); });
    EXPECT_EQ(rig.model.image().mid(setup, size), config);
    EXPECT_TRUE(rig.state.read_complete.load());
}

TEST(EngineBuilds, SingleRepeatSendsANewKindAtMostTwice)
{
    LinkRig rig("HZL", 1, 6, Build::C);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    rig.fault("drop:command:0");
    // Must be set before the command is sent. It leaves one repeat, so the unanswered command is
    // heard twice where the usual rule gives four sendings.
    rig.engine->set_single_repeat(true);
    rig.engine->command(0, 2);
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));
    rig.engine->set_single_repeat(false);
    EXPECT_EQ(rig.seen(RequestKind::Command), 2);
}

TEST(EngineBuilds, OnlyBuildBEmptiesTheQueueWhenTheWorkerEnds)
{
    for (const Build build : {Build::A, Build::B}) {
        LinkRig rig(build == Build::A ? "KRV" : "RBQ", build == Build::A ? 1 : 3, build == Build::A ? 6 : 10, build);
        ASSERT_TRUE(rig.ok());
        ASSERT_TRUE(rig.connect());
        // With nothing answered, the first command holds the line and the ones behind it are still
        // queued when the worker is told to end. The queue is looked at after the worker has
        // stopped, when it can no longer change.
        rig.fault("drop:any:0");
        for (int i = 0; i < 3; ++i)
            rig.engine->config_command(162);
        rig.engine->request_shutdown();
        ASSERT_TRUE(rig.engine->wait_worker_stopped(3000));
        // Build A keeps the waiting requests when its worker ends; build B drops them.
        EXPECT_EQ(rig.engine->queue_empty(), build == Build::B) << build_letter(build);
    }
}

// The search sends the same frame as an identification, so the simulator counts it as Ident, and
// the connection has already made one. One more than before, with the answer flag set, means the
// two halves were joined without a repeat.
TEST(EngineReceive, SearchIdentificationSplitIsCompleted)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    rig.fault("split=40:ident:1");
    const int before = rig.seen(RequestKind::Ident);
    rig.engine->enqueue_request(kind::Search, frame_read_holding(1, 9000, 1));
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));
    EXPECT_TRUE(rig.engine->answer_flag());
    EXPECT_EQ(rig.seen(RequestKind::Ident), before + 1);
}
