// Where an answer ends when no silence tells it (a line over TCP): the
// length of the frame at the start of what arrived, for every request the
// link sends and every shape the instrument may answer it in, exceptions
// included; "not yet" while too little came, "no answer" for bytes that
// start none.

#include "link/frames.h"

#include <gtest/gtest.h>

using namespace qv;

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

QByteArray counted(int address, int function, int n)
{
    QByteArray b = bytes({address, function, n});
    for (int i = 0; i < n; ++i)
        b.append(char(0x10 + i));
    return sealed(b);
}

QByteArray record_data(int n)
{
    QByteArray d;
    for (int i = 0; i < n; ++i)
        d.append(char(0xA0 + i));
    return d;
}

// A record read's answer: the header as the standard words it, or as the
// instrument may (its own request's counts).
QByteArray record_read_answer(int n, bool standard_header)
{
    QByteArray b = standard_header ? bytes({1, 0x14, n + 2, n + 1, 6}) : bytes({1, 0x14, n, n / 2, 6});
    return sealed(b + record_data(n));
}

const QByteArray kWriteRecord = frame_write_record(1, 2, record_data(32));

struct LengthCase {
    const char* name;
    QByteArray request; // as sent, without its CRC; empty: any request
    QByteArray answer;  // one whole frame
};
void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<LengthCase> length_cases()
{
    return {
        {"poll", frame_read_holding(1, 9100, 20), counted(1, 0x03, 40)},
        {"configuration read", frame_read_holding(1, 9000, 60), counted(1, 0x03, 120)},
        {"single read, one register", frame_read_holding(1, 41, 1), counted(1, 0x03, 2)},
        {"single read, two registers", frame_read_holding(1, 41, 2), counted(1, 0x03, 4)},
        {"identification from another address", frame_read_holding(1, 9000, 1), counted(7, 0x03, 2)},
        {"search probe", frame_read_holding(1, 9000, 1), counted(1, 0x03, 2)},
        {"parameter write", frame_write_value(1, 27, 0x01020304, true), sealed(bytes({1, 0x10, 0, 27, 0, 2}))},
        {"instrument command", frame_instrument_command(1, 0, 7), sealed(bytes({1, 0x10, 0x01, 0xF4, 0, 3}))},
        {"configuration command", frame_config_command(1, 9002, 5), sealed(bytes({1, 0x10, 0x23, 0x2A, 0, 1}))},
        {"boot", frame_boot(1, "ABCD"), sealed(bytes({1, 0x10, 0x26, 0xAC, 0, 2}))},
        {"record read, standard header", frame_read_record(1, 0, 32), record_read_answer(32, true)},
        {"record read, the instrument's header", frame_read_record(1, 0, 32), record_read_answer(32, false)},
        {"short last record, standard header", frame_read_record(1, 2, 6), record_read_answer(6, true)},
        {"short last record, the instrument's header", frame_read_record(1, 2, 6), record_read_answer(6, false)},
        {"record write echoed", kWriteRecord, sealed(kWriteRecord)},
        {"record write acknowledged in one byte", kWriteRecord, sealed(kWriteRecord.left(3))},
        {"record write acknowledged with nothing", kWriteRecord, sealed(kWriteRecord.left(2))},
        {"record write echo cut short", kWriteRecord, sealed(kWriteRecord.left(17))},
        {"exception to a read", frame_read_holding(1, 9100, 20), sealed(bytes({1, 0x83, 2}))},
        {"exception to a write", frame_write_value(1, 27, 5, false), sealed(bytes({1, 0x90, 3}))},
        {"exception to a record read", frame_read_record(1, 0, 32), sealed(bytes({1, 0x94, 2}))},
        {"exception to a record write", kWriteRecord, sealed(bytes({1, 0x95, 4}))},
        {"any request: a read", {}, counted(1, 0x03, 6)},
        {"any request: a record read", {}, record_read_answer(32, false)},
        {"any request: an exception", {}, sealed(bytes({1, 0x90, 2}))},
    };
}

class AnswerLength : public testing::TestWithParam<LengthCase> {};

TEST_P(AnswerLength, WholeSplitAndFollowedByAnother)
{
    const LengthCase& c = GetParam();
    const qsizetype n = c.answer.size();
    ASSERT_TRUE(crc_ok(c.answer));
    EXPECT_EQ(answer_length(c.request, c.answer), n);
    // Any part of it: not yet, or its whole length already (never a shorter one).
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype got = answer_length(c.request, c.answer.left(k));
        EXPECT_TRUE(got == 0 || got == n) << k << " bytes: " << got;
    }
    // Cut in three pieces, as three TCP segments bring it: as the pieces
    // come in, the length is not yet known or known as the whole, and the
    // three together are the frame.
    for (qsizetype a = 1; a < n; ++a)
        for (qsizetype b = a + 1; b < n; ++b) {
            for (const qsizetype so_far : {a, b}) {
                const qsizetype got = answer_length(c.request, c.answer.left(so_far));
                ASSERT_TRUE(got == 0 || got == n) << a << "/" << b;
            }
            ASSERT_EQ(answer_length(c.request, c.answer.left(a) + c.answer.mid(a, b - a) + c.answer.mid(b)), n);
        }
    // Two answers in one segment: the first one's length.
    EXPECT_EQ(answer_length(c.request, c.answer + c.answer), n);
    EXPECT_EQ(answer_length(c.request, c.answer + sealed(bytes({1, 0x83, 2}))), n);
}

INSTANTIATE_TEST_SUITE_P(Shapes, AnswerLength, testing::ValuesIn(length_cases()),
                         [](const testing::TestParamInfo<LengthCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Bytes that start no answer to the request on the line: only a silence can
// end them, and nothing judges them as a frame of some length.
TEST(AnswerLength, BytesThatStartNoAnswerAreToldApart)
{
    const QByteArray poll = frame_read_holding(1, 9100, 20);
    const QByteArray write = frame_write_value(1, 27, 5, false);
    struct Case {
        const char* name;
        QByteArray request, bytes;
        qsizetype length;
    };
    const Case cases[] = {
        {"nothing", poll, {}, 0},
        {"the address alone", poll, bytes({1}), 0},
        {"a read's byte count not there yet", poll, bytes({1, 0x03}), 0},
        {"a write's answer to a read", poll, sealed(bytes({1, 0x10, 0, 27, 0, 1})), -1},
        {"a read's answer to a write", write, counted(1, 0x03, 2), -1},
        {"another function's exception", write, sealed(bytes({1, 0x83, 2})), -1},
        {"a function the link never sends", poll, sealed(bytes({1, 0x06, 0, 1, 0, 1})), -1},
        {"printed text", poll, QByteArray("Peso 12.5 kg\r\n"), -1},
        {"any request, unknown function", {}, sealed(bytes({1, 0x2B, 0x0E})), -1},
        // A record write's acknowledgement with no CRC in the longest echo it could be.
        {"record write, no CRC anywhere", kWriteRecord, QByteArray(kWriteRecord.size() + 2, char(0x15)).replace(0, 2, bytes({1, 0x15})), -1},
        {"record write, no CRC yet", kWriteRecord, kWriteRecord.left(12), 0},
        // A record read answered with fewer bytes than asked: known by the request, never complete.
        {"record read short of the bytes asked", frame_read_record(1, 0, 32), record_read_answer(6, false), 39},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer_length(c.request, c.bytes), c.length) << c.name;
}

} // namespace
