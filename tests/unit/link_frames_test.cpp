/*
 * Checks byte for byte the frames the link builds, the checksum that closes them, the test that
 * matches an answer to its request, the hex dump, and the boot key read from the program folder.
 * Most tests walk a table of cases and name the failing row. The builders' frames are compared
 * without a CRC, while answers get theirs from checksum(), so the known vectors of the first test
 * underpin the later ones. Only the boot key test touches shared state, the program folder, and it
 * has to put that back.
 */
#include "link/boot_key.h"
#include "link/frames.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {
// Turns spaced hex digits into bytes. fromHex skips characters that are not hex digits, so a
// mistyped vector gives other bytes instead of an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

// The empty frame gives FF FF because the CRC register starts at 0xFFFF and no byte changes it.
// checksum() returns the bytes in sending order while crc16() returns the number: 0x4B37 would go
// out as 37 4B.
TEST(Crc, KnownVectors)
{
    struct Case {
        const char* frame;
        const char* crc; // as appended: low byte first
    };
    const Case cases[] = {
        {"01 03 00 00 00 0A", "C5 CD"},
        {"11 03 00 6B 00 03", "76 87"},
        {"01 10 00 01 00 02 04 00 0A 01 02", "92 30"},
        {"", "FF FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checksum(hex(c.frame)), hex(c.crc)) << c.frame;
    // The catalogue check value of CRC-16/MODBUS.
    EXPECT_EQ(crc16(QByteArray("123456789")), 0x4B37);
}

TEST(Crc, AnswerCheck)
{
    const QByteArray body = hex("01 03 04 00 0A 01 02");
    const QByteArray good = body + checksum(body);
    EXPECT_TRUE(crc_ok(good));

    // The right CRC with its high byte first must fail, which pins the byte order on the receiving
    // side too.
    QByteArray swapped = body + checksum(body);
    std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
    EXPECT_FALSE(crc_ok(swapped));

    // One bit changed in the first data byte, under the CRC of the unchanged body.
    QByteArray flipped = good;
    flipped[3] = char(flipped[3] ^ 0x01);
    EXPECT_FALSE(crc_ok(flipped));

    // Too short to carry a CRC: never accepted, never read out of range.
    for (int n = 0; n < 4; ++n)
        EXPECT_FALSE(crc_ok(good.left(n))) << n;
    // Four bytes is the shortest frame checked.
    const QByteArray two = hex("01 83");
    EXPECT_TRUE(crc_ok(two + checksum(two)));
}

// Pins the order and width of every field, high byte first: address 9000 is 0x2328 and goes out as
// 23 28. In a record read the third byte is the data bytes asked (32 is 20) and the last two are
// registers (16 is 00 10). In a record write the third byte also counts the 7 header bytes after
// it, so 6 data bytes give 0D.
TEST(Frames, RequestLayouts)
{
    struct Case {
        const char* name;
        QByteArray frame;
        const char* expected;
    };
    const Case cases[] = {
        {"poll / configuration read", frame_read_holding(1, 9000, 20), "01 03 23 28 00 14"},
        {"identification", frame_read_holding(7, 9500, 1), "07 03 25 1C 00 01"},
        {"single read 32-bit", frame_read_holding(1, 109, 2), "01 03 00 6D 00 02"},
        {"write 16-bit", frame_write_value(1, 0x0102, 0xBEEF, false), "01 10 01 02 00 01 02 BE EF"},
        {"write 32-bit", frame_write_value(1, 109, 0x12345678, true), "01 10 00 6D 00 02 04 12 34 56 78"},
        {"write 32-bit negative", frame_write_value(2, 10, std::uint32_t(-2), true), "02 10 00 0A 00 02 04 FF FF FF FE"},
        {"record read full", frame_read_record(1, 0, 32), "01 14 20 06 00 01 00 00 00 10"},
        {"record read last", frame_read_record(1, 2, 6), "01 14 06 06 00 01 00 02 00 03"},
        {"record write last", frame_write_record(1, 2, hex("01 02 03 04 05 06")), "01 15 0D 06 00 01 00 02 00 03 01 02 03 04 05 06"},
        {"instrument command", frame_instrument_command(1, 0x00012345, 7), "01 10 01 F4 00 03 06 00 01 23 45 00 07"},
        {"configuration command", frame_config_command(1, 9001, 162), "01 10 23 29 00 01 02 00 A2"},
        {"boot", frame_boot(1, "QVLD"), "01 10 26 AC 00 02 04 51 56 4C 44"},
    };
    // Compared as hex text so that a failure prints both frames readably.
    for (const Case& c : cases)
        EXPECT_EQ(c.frame.toHex(' ').toUpper(), hex(c.expected).toHex(' ').toUpper()) << c.name;
}

// A refused answer differs from a fitting one in as few fields as possible, so each row shows
// which field decides. An exception carries the request's function with the top bit set: 0x03
// gives 83, 0x10 gives 90, 0x14 gives 94, 0x15 gives 95.
TEST(Frames, AnswerFitsEveryShapeTheInstrumentMayAnswerInAndNoOther)
{
    const QByteArray read_one = frame_read_holding(1, 11013, 1);
    const QByteArray read_two = frame_read_holding(1, 109, 2);
    const QByteArray command = frame_instrument_command(1, 0, 7);
    // Starts at 9001, 0x2329, so the partial answer 01 10 23 agrees as far as it goes, while 01 10
    // 01 already contradicts the start's high byte.
    const QByteArray config = frame_config_command(1, 9001, 162);
    const QByteArray record_read = frame_read_record(1, 2, 6);
    const QByteArray record_write = frame_write_record(1, 2, hex("01 02 03 04 05 06"));
    const QByteArray full_write = frame_write_record(1, 0, QByteArray(32, '\x11'));
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray answer; // as it arrives: a whole frame carries its CRC
        // Lets the answer come from an address other than the one asked; the function and byte
        // count of that row still match the request.
        bool any_address;
        bool fits;
    };
    // Closes a body with its CRC. The partial answers use plain hex() instead, as their CRC has
    // not arrived.
    const auto whole = [](const char* body) { return hex(body) + checksum(hex(body)); };
    const Case cases[] = {
        // 0x03: one shape only, its byte count told by the count asked.
        {"read: its answer", read_one, whole("01 03 02 00 05"), false, true},
        {"read: its exception", read_one, whole("01 83 02"), false, true},
        {"read: another address", read_one, whole("07 03 02 00 05"), false, false},
        {"read: another function", read_one, whole("01 10 2B 05 00 01"), false, false},
        {"read: another function's exception", read_one, whole("01 90 02"), false, false},
        {"read: a two-register byte count", read_one, whole("01 03 04 00 00 61 A8"), false, false},
        {"read: one register's byte count for two", read_two, whole("01 03 02 00 05"), false, false},
        {"identification: any address", frame_read_holding(1, 9000, 1), whole("07 03 02 01 0C"), true, true},
        // 0x10: eight bytes naming the start and count written.
        {"write: its answer", command, whole("01 10 01 F4 00 03"), false, true},
        {"write: its exception", command, whole("01 90 04"), false, true},
        {"write: another address", command, whole("02 10 01 F4 00 03"), false, false},
        {"write: another function", command, whole("01 03 06 00 00 00 00 00 07"), false, false},
        {"write: another start", command, whole("01 10 23 29 00 01"), false, false},
        {"write: another count", command, whole("01 10 01 F4 00 02"), false, false},
        {"write: half an answer that agrees so far", config, hex("01 10 23"), false, true},
        {"write: half an answer that does not", config, hex("01 10 01"), false, false},
        // 0x14: the header's bytes are the instrument's to word.
        {"record read: the standard header", record_read, whole("01 14 08 07 06 01 02 03 04 05 06"), false, true},
        {"record read: bytes and registers as asked", record_read, whole("01 14 06 03 06 01 02 03 04 05 06"), false, true},
        {"record read: its exception", record_read, whole("01 94 02"), false, true},
        {"record read: another address", record_read, whole("05 14 08 07 06 01 02 03 04 05 06"), false, false},
        {"record read: another function", record_read, whole("01 03 06 01 02 03 04 05 06"), false, false},
        // 0x15: anything acknowledges.
        {"record write: address, function, one byte", full_write, whole("01 15 27"), false, true},
        {"record write: nothing past the function", record_write, whole("01 15"), false, true},
        {"record write: the whole echo", record_write, whole("01 15 0D 06 00 01 00 02 00 03 01 02 03 04 05 06"), false, true},
        {"record write: the echo cut short", full_write, whole("01 15 27 06 00 01 00"), false, true},
        {"record write: its exception", record_write, whole("01 95 03"), false, true},
        {"record write: another address", record_write, whole("09 15 0D"), false, false},
        {"record write: another function", record_write, whole("01 10 00 00 00 01"), false, false},
        {"record write: a record read's exception", record_write, whole("01 94 02"), false, false},
        {"no request known", QByteArray(), whole("01 03 02 00 05"), false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer_fits(c.request, c.answer, c.any_address), c.fits) << c.name;
}

// The count is 7 header bytes (the reference type, then file, record and register count at two
// bytes each) plus 32 of data, 39 in all. The data starts at offset 10 and no CRC follows it.
TEST(Frames, FullRecordWriteCarries39Bytes)
{
    const QByteArray data(32, '\x5A');
    const QByteArray f = frame_write_record(3, 1, data);
    ASSERT_EQ(f.size(), 10 + 32);
    EXPECT_EQ(std::uint8_t(f[2]), 39);
    EXPECT_EQ(std::uint8_t(f[9]), 16); // registers
    EXPECT_EQ(f.mid(10), data);
}

// Each byte is printed with a space before it, the first one included, and the second argument
// caps how many are shown.
TEST(Frames, AnsiToHex)
{
    EXPECT_EQ(ansitohex(hex("01 0A FF"), 3), QString(" 0x01 0x0A 0xFF"));
    EXPECT_EQ(ansitohex(hex("01 0A FF"), 2), QString(" 0x01 0x0A"));
    EXPECT_EQ(ansitohex(hex("01"), 5), QString(" 0x01")); // never past the data
    EXPECT_EQ(ansitohex(QByteArray(), 0), QString());
}

// boot_key() has to look at the file on each call, since its result follows the contents as they
// change within one run. With no file yet, the default is expected.
TEST(BootKey, DefaultAndOverride)
{
    QTemporaryDir dir;
    set_program_folder(dir.path());
    EXPECT_EQ(boot_key(), QByteArray(kDefaultBootKey));

    struct Case {
        // The contents written to bootkey.txt, not a file name.
        const char* file;
        const char* expected;
    };
    // A line end after four characters is dropped; too few, too many or a control character bring
    // back the default. The last literal is split because \x would otherwise take C and D as
    // further hex digits.
    const Case cases[] = {{"ABCD\r\n", "ABCD"}, {"AB\r\n", kDefaultBootKey}, {"ABCDE", kDefaultBootKey}, {"A\x01" "CD", kDefaultBootKey}};
    for (const Case& c : cases) {
        QFile f(dir.filePath("bootkey.txt"));
        // Truncate clears the previous case's contents, so a shorter text leaves no old bytes
        // behind it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        // Closing flushes the buffered bytes; without it boot_key() could read a file still empty.
        f.close();
        EXPECT_EQ(boot_key(), QByteArray(c.expected)) << c.file;
    }
    // The folder setting outlives this test, but the temporary directory is deleted when the test
    // ends.
    set_program_folder({});
}
