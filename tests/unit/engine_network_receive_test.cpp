// The receive path on a network line: a TCP segment may end anywhere in a
// frame or carry more than one, and the gaps between segments say nothing,
// so each frame is judged once it is whole by its own length. The test
// plays the serial device server and sends the instrument's answers in the
// pieces it chooses, with gaps longer than the serial silence in force.

#include "link/configurator_state.h"
#include "link/engine.h"
#include "link/frames.h"
#include "link/receive_path.h"
#include "model/parameter_model.h"
#include "platform/serial_port.h"
#include "support/link_rig.h"
#include "support/qt_wait.h"
#include "support/scratch_folder.h"
#include "support/tcp_server.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QByteArray sealed(QByteArray body)
{
    return body + checksum(body);
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (const int b : list)
        out.append(char(b));
    return out;
}

QByteArray record(int n, int first)
{
    QByteArray d;
    for (int i = 0; i < n; ++i)
        d.append(char(first + i));
    return d;
}

// The link with no worker: the test puts the engine where it is after
// sending a request, and plays what comes back over the network line.
class NetworkReceive : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(model.carica_config(folder.file("Config/KRV01_06.def")));
        port.setDeviceName(server.address());
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        ASSERT_TRUE(server.accept());
        state.set_porta(settings, server.address());
        engine = std::make_unique<LinkEngine>(state, model, port);
        receive = std::make_unique<ReceivePath>(state, model, port, *engine, view);
        receive->set_silence_ms(kSerialSilenceMs);
    }
    void TearDown() override
    {
        receive.reset();
        engine.reset();
        port.close();
    }
    // Sends `answer` in pieces cut at `cuts`, each after the port took the
    // one before and a gap longer than a serial line's silence passed.
    void send_in_pieces(const QByteArray& answer, const std::vector<qsizetype>& cuts)
    {
        qsizetype from = 0;
        const qsizetype taken_before = receive->buffer().size();
        std::vector<qsizetype> ends = cuts;
        ends.push_back(answer.size());
        for (const qsizetype end : ends) {
            server.send(answer.mid(from, end - from));
            QElapsedTimer gap;
            gap.start();
            const qsizetype sent = taken_before + end;
            ASSERT_TRUE(wait_until([&] { return engine->answer_flag() || (receive->buffer().size() == sent && gap.elapsed() > kGapMs); },
                                   5000));
            from = end;
        }
    }

    static constexpr int kSerialSilenceMs = 3;
    static constexpr int kGapMs = 4 * kSerialSilenceMs;

    ScratchFolder folder;
    RecordingSink sink;
    ConfiguratorState state {Build::A};
    Impostazioni settings;
    ParameterModel model {Build::A, &sink, &state.version};
    Server server;
    SerialPort port;
    RecordingView view;
    std::unique_ptr<LinkEngine> engine;
    std::unique_ptr<ReceivePath> receive;
};

struct PiecesCase {
    const char* name;
    char kind;
    QByteArray request;
    int tag;
    QByteArray answer;
    std::vector<qsizetype> cuts; // where the segments end
    int release;                 // 0 answered, > 0 that exception, -1 garbled
};
void PrintTo(const PiecesCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitAnswers : public NetworkReceive, public testing::WithParamInterface<PiecesCase> {};

// On a serial line each of these would have been judged at the first gap:
// a write's acknowledgement checked at once (its CRC fails, released
// without a repeat), a record cut short. Over TCP each is judged whole.
TEST_P(SplitAnswers, AFrameInThreeSegmentsIsJudgedWhole)
{
    const PiecesCase& c = GetParam();
    engine->expect_answer_to(c.kind, c.tag, c.request);
    send_in_pieces(c.answer, c.cuts);
    ASSERT_TRUE(wait_until([&] { return engine->answer_flag(); }, 5000));
    EXPECT_EQ(engine->release_kind(), c.release);
    EXPECT_TRUE(receive->buffer().isEmpty());
    if (c.kind == kind::RecordRead) {
        EXPECT_EQ(model.image().mid(32 * c.tag, 32), c.answer.mid(5, 32));
    }
}

const QByteArray kWrite = frame_write_value(1, 27, 0x00010203, true);
const QByteArray kRecordRead = frame_read_record(1, 1, 32);
const QByteArray kRecordWrite = frame_write_record(1, 1, record(32, 0x40));

const PiecesCase kPieces[] = {
    {"write_acknowledged", kind::Write, kWrite, 0, sealed(bytes({1, 0x10, 0, 27, 0, 2})), {2, 5}, 0},
    {"write_refused", kind::Write, kWrite, 0, sealed(bytes({1, 0x90, 3})), {1, 3}, 3},
    {"record_read_standard_header", kind::RecordRead, kRecordRead, 1,
     sealed(bytes({1, 0x14, 34, 33, 6}) + record(32, 0x60)), {1, 20}, 0},
    {"record_read_instruments_header", kind::RecordRead, kRecordRead, 1,
     sealed(bytes({1, 0x14, 32, 16, 6}) + record(32, 0x70)), {4, 37}, 0},
    {"record_write_echoed", kind::RecordWrite, kRecordWrite, 1, sealed(kRecordWrite), {3, 30}, 0},
    {"record_write_one_byte", kind::RecordWrite, kRecordWrite, 1, sealed(kRecordWrite.left(3)), {1, 2}, 0},
    // Whole by its length and still broken: garbled, as on a serial line.
    {"write_with_a_bad_crc", kind::Write, kWrite, 0, bytes({1, 0x10, 0, 27, 0, 2, 0x12, 0x34}), {3, 6}, -1},
};

INSTANTIATE_TEST_SUITE_P(Answers, SplitAnswers, testing::ValuesIn(kPieces),
                         [](const testing::TestParamInfo<PiecesCase>& info) { return info.param.name; });

TEST_F(NetworkReceive, OfTwoAnswersInOneSegmentTheFirstIsTakenAndTheRestWaits)
{
    const QByteArray first = sealed(bytes({1, 0x14, 32, 16, 6}) + record(32, 0x11));
    const QByteArray second = sealed(bytes({1, 0x14, 32, 16, 6}) + record(32, 0x99));
    engine->expect_answer_to(kind::RecordRead, 2, frame_read_record(1, 2, 32));
    server.send(first + second);
    ASSERT_TRUE(wait_until([&] { return engine->answer_flag(); }, 5000));
    EXPECT_EQ(engine->release_kind(), 0);
    EXPECT_EQ(model.image().mid(64, 32), record(32, 0x11));
    // The second is no part of this answer and is not written over it.
    EXPECT_EQ(receive->buffer(), second);
}

TEST_F(NetworkReceive, AnAnswerOfAnotherShapeAheadOfItIsDroppedAndTheAnswerTaken)
{
    // A late acknowledgement of an earlier write, then the record asked for, in one segment.
    const QByteArray late = sealed(bytes({1, 0x10, 0, 27, 0, 2}));
    const QByteArray answer = sealed(bytes({1, 0x14, 34, 33, 6}) + record(32, 0x21));
    engine->expect_answer_to(kind::RecordRead, 0, frame_read_record(1, 0, 32));
    server.send(late + answer);
    ASSERT_TRUE(wait_until([&] { return engine->answer_flag(); }, 5000));
    EXPECT_EQ(engine->release_kind(), 0);
    EXPECT_EQ(model.image().left(32), record(32, 0x21));
    EXPECT_TRUE(receive->buffer().isEmpty());
}

// When its length cannot end a frame (fewer bytes than it announced), the
// silence does, longer than a serial one, and the frame is judged as there.
TEST_F(NetworkReceive, WithoutItsLengthTheSilenceEndsTheFrame)
{
    engine->expect_answer_to(kind::Write, 0, kWrite);
    QElapsedTimer clock;
    clock.start();
    server.send(sealed(bytes({1, 0x10, 0, 27, 0, 2})).left(6));
    ASSERT_TRUE(wait_until([&] { return engine->answer_flag(); }, 5000));
    EXPECT_EQ(engine->release_kind(), -1);
    // Not at a serial line's silence (coarse timers may fire 5 % early).
    EXPECT_GE(clock.elapsed(), ReceivePath::kNetworkSilenceMs * 9 / 10);
    EXPECT_GE(receive->silence_ms(), ReceivePath::kNetworkSilenceMs);
}

// A record whose header announces more bytes than were asked for is kept
// waiting by the dispatch, as on a serial line; its length must not make
// the receive path hand it over again and again.
TEST_F(NetworkReceive, AFrameTheDispatchKeepsWaitingIsNotHandedOverAgainAndAgain)
{
    engine->expect_answer_to(kind::RecordRead, 0, frame_read_record(1, 0, 6));
    const QByteArray answer = sealed(bytes({1, 0x14, 32, 16, 6}) + record(6, 0x41));
    server.send(answer);
    ASSERT_TRUE(wait_until([&] { return receive->buffer() == answer; }, 5000));
    EXPECT_FALSE(wait_until([&] { return engine->answer_flag(); }, 3 * ReceivePath::kNetworkSilenceMs));
    EXPECT_EQ(receive->buffer(), answer);
}

// Nothing is awaited, or the bytes came before the attempt now on the line:
// they are no answer, however whole.
TEST_F(NetworkReceive, BytesFromBeforeTheAttemptAreNoAnswer)
{
    const QByteArray ack = sealed(bytes({1, 0x10, 0, 27, 0, 2}));
    server.send(ack);
    ASSERT_TRUE(wait_until([&] { return port.bytesAvailable() == 0 && receive->buffer().isEmpty(); }, 5000));
    EXPECT_FALSE(engine->answer_flag());

    engine->expect_answer_to(kind::Write, 0, kWrite);
    server.send(ack.left(3));
    ASSERT_TRUE(wait_until([&] { return receive->buffer().size() == 3; }, 5000));
    // The attempt is repeated: the line's input is thrown away as it goes out.
    engine->expect_answer_to(kind::Write, 0, kWrite);
    ASSERT_EQ(port.writeFresh(kWrite + checksum(kWrite)), kWrite.size() + 2);
    receive->discard_input();
    // The tail of the first copy and a whole one, in one segment: the tail
    // is dropped and the whole one taken.
    server.send(ack.mid(3) + ack);
    ASSERT_TRUE(wait_until([&] { return engine->answer_flag(); }, 5000));
    EXPECT_EQ(engine->release_kind(), 0);
    EXPECT_TRUE(receive->buffer().isEmpty());
}

TEST_F(NetworkReceive, NoiseAheadOfAnAnswerSplitOverSegmentsIsSkipped)
{
    engine->expect_answer_to(kind::RecordRead, 0, frame_read_record(1, 0, 32));
    const QByteArray answer = sealed(bytes({1, 0x14, 32, 16, 6}) + record(32, 0x31));
    send_in_pieces(bytes({0x0D, 0x0A, 0x00}) + answer, {2, 20});
    ASSERT_TRUE(wait_until([&] { return engine->answer_flag(); }, 5000));
    EXPECT_EQ(engine->release_kind(), 0);
    EXPECT_EQ(model.image().left(32), record(32, 0x31));
}

} // namespace
