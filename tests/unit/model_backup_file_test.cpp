// The settings backup file: bytes written against files laid out by hand,
// the reader's refusals, and a write-then-read round trip over the sizes
// that fit.

#include "model/backup_file.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv;
using namespace qv::backup;

namespace {

QByteArray ff(int n)
{
    return QByteArray(n, char(0xFF));
}

// Takes ints so that values above 127, such as 0xA1, can stand in braces; a list of plain char
// would reject them as narrowing where char is signed.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// A file laid out by hand: setup, padding to H, header, config tail, padding to L.
QByteArray by_hand(const QByteArray& setup, int header, const char* head12, const QByteArray& config_tail, int length)
{
    // The explicit 12 leaves out the string's closing zero. In "PKRV01REL 06" the family is at
    // offset 1, the program at 4, "REL" at 6 and the release at 10.
    QByteArray f = setup + ff(header - int(setup.size())) + QByteArray(head12, 12) + config_tail;
    return f + ff(length - int(f.size()));
}

// An image of a setup of `s` and a configuration of `c` bytes.
QByteArray image(const QByteArray& setup, const QByteArray& config)
{
    // The image is one byte longer than setup and config together, so the writer has to go by the
    // sizes it is given and not by the image's end.
    return setup + config + QByteArray(1, '\0');
}

} // namespace

TEST(BackupFile, WrittenByteForByteAsLaidOut)
{
    const QByteArray setup_zero = bytes({0x12, 0x34, 0, 0, 0, 0});
    const QByteArray config = bytes({9, 1, 9, 2, 0xA1, 0xA2, 0xA3});
    const QByteArray tail = bytes({0xA1, 0xA2, 0xA3}); // the first four never go into the file
    struct Case {
        const char* name;
        Build build;
        const char* family;
        int program;
        const char* head;
        int header, length;
    };
    const Case cases[] = {
        {"A KRV", Build::A, "KRV", 1, "PKRV01REL 06", 256, 384},
        {"A 626", Build::A, "626", 1, "P62601REL 06", 256, 384},
        {"A 410", Build::A, "410", 5, "P41005REL 10", 768, 896},
        {"B program 6", Build::B, "RBQ", 6, "PRBQ06REL 08", 768, 896},
        {"B program 3", Build::B, "RBQ", 3, "PRBQ03REL 10", 256, 384},
        {"C", Build::C, "HZL", 1, "PHZL01REL 06", 768, 896},
    };
    for (const Case& c : cases) {
        WriteInput in;
        const QByteArray img = image(setup_zero, config);
        in.image = img;
        in.setup = 6;
        in.config = 7;
        in.family = c.family;
        // Joins the program and release digits of the expected header: "P41005REL 10" gives
        // "0510".
        in.firmware_code = QString::fromLatin1(c.head + 4, 2) + QString::fromLatin1(c.head + 10, 2);
        // The profile picks the layout from family and program, so program 6 of RBQ gets the
        // header at 768 and program 3 at 256.
        in.long_file = profile(c.build).long_backup(c.family, c.program);
        const Written w = make_file(in);
        ASSERT_TRUE(w.ok()) << c.name << w.refusal.toStdString();
        // Bytes 2.. are zero: so is the checksum, in place of the image's own first two.
        const QByteArray expected = by_hand(bytes({0, 0, 0, 0, 0, 0}), c.header, c.head, tail, c.length);
        EXPECT_EQ(w.bytes.toHex(), expected.toHex()) << c.name;
    }
}

// The sum is kept modulo 65536: 75990 - 65536 = 10454.
TEST(BackupFile, ChecksumOfA410SetupOfFF)
{
    // 298 bytes of 0xFF sum to 75990, kept as 10454 = 0x28D6, low byte first.
    const QByteArray setup = bytes({0, 0}) + ff(298);
    WriteInput in;
    const QByteArray img = image(setup, QByteArray(8, '\0'));
    in.image = img;
    // A setup of 300 bytes would run over a header at 256, so this case needs the long layout.
    in.setup = 300;
    in.config = 8;
    in.family = "410";
    in.firmware_code = "0510";
    in.long_file = true;
    const Written w = make_file(in);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(quint8(w.bytes[0]), 0xD6);
    EXPECT_EQ(quint8(w.bytes[1]), 0x28);
    EXPECT_EQ(checksum(setup), 10454);
}

// The setup may reach the header but not pass it. The first four config bytes are not stored, so
// 120 of them need 116 bytes, exactly the room from the header's end at 268 to 384; 121 would need
// one more.
TEST(BackupFile, WriterRefusesWhatDoesNotFit)
{
    // Large enough for each row's sizes, so a refusal comes from the layout limits and not from a
    // short image.
    const QByteArray img(1024, '\0');
    struct Case {
        const char* name;
        int setup, config;
        bool long_file;
        bool ok;
    };
    const Case cases[] = {
        {"setup at the header", 256, 120, false, true},
        {"setup past the header", 257, 8, false, false},
        {"long setup at the header", 768, 8, true, true},
        {"config 121", 10, 121, false, false},
        {"no definition", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        WriteInput in {img, c.setup, c.config, "KRV", "0106", c.long_file};
        EXPECT_EQ(make_file(in).ok(), c.ok) << c.name;
    }
    // The sizes ask for 16 + 8 = 24 bytes but the image has 20, which must be refused and not read
    // past its end.
    WriteInput short_image {QByteArrayView(img).first(20), 16, 8, "KRV", "0106", false};
    EXPECT_FALSE(make_file(short_image).ok());
}

// The length alone decides where the header is looked for: 384 to 511 bytes means 256, 896 and
// more means 768, and the lengths below and between are refused. The family and program found
// there must then belong to that layout and to the build.
TEST(BackupFile, ReaderFindsTheHeaderByLengthAndRefusesBadFiles)
{
    const QByteArray krv_short = by_hand({}, 256, "PKRV01REL 06", {}, 384);
    const QByteArray krv_511 = krv_short + ff(511 - 384);
    const QByteArray f410_897 = by_hand({}, 768, "P41005REL 10", {}, 897);
    const QByteArray f410_in_384 = by_hand({}, 256, "P41005REL 10", {}, 384);
    const QByteArray hzl = by_hand({}, 768, "PHZL01REL 06", {}, 896);
    const QByteArray rbq6 = by_hand({}, 768, "PRBQ06REL 08", {}, 896);
    // A readable header in the wrong layout: program 3 of RBQ belongs at 256, so this file must be
    // refused although its length is valid.
    const QByteArray rbq3_long = by_hand({}, 768, "PRBQ03REL 10", {}, 896);

    QByteArray no_p = krv_short;
    no_p[256] = 'X';
    QByteArray no_rel = krv_short;
    // Offset 6 of the header, the R of "REL"; a lower-case letter must not match.
    no_rel[262] = 'r';
    QByteArray letter_pp = krv_short;
    // Offset 4 of the header, turning the program "01" into "A1".
    letter_pp[260] = 'A';
    QByteArray letter_mm = krv_short;
    // Offset 11 of the header, turning the release "06" into "0x".
    letter_mm[267] = 'x';

    struct Case {
        const char* name;
        Build build;
        QByteArray file;
        int header; // 0: refused
        // Set apart from the other refusals: true only in the last two rows, where a well-formed
        // header names a family that belongs to another build.
        bool wrong_family = false;
    };
    const Case cases[] = {
        {"384 KRV", Build::A, krv_short, 256},
        {"511 read at 256", Build::A, krv_511, 256},
        {"897 read at 768", Build::A, f410_897, 768},
        {"empty", Build::A, {}, 0},
        {"255", Build::A, krv_short.left(255), 0},
        {"383", Build::A, krv_short.left(383), 0},
        {"512", Build::A, krv_511 + ff(1), 0},
        {"895", Build::A, f410_897.left(895), 0},
        {"no P", Build::A, no_p, 0},
        {"no REL", Build::A, no_rel, 0},
        {"letter in program", Build::A, letter_pp, 0},
        {"letter in release", Build::A, letter_mm, 0},
        {"410 in 384 bytes", Build::A, f410_in_384, 0},
        {"C 896", Build::C, hzl, 768},
        {"C with 384", Build::C, by_hand({}, 256, "PHZL01REL 06", {}, 384), 0},
        {"B program 6", Build::B, rbq6, 768},
        {"B program 3 long", Build::B, rbq3_long, 0},
        {"HZL file in B", Build::B, by_hand({}, 256, "PHZL03REL 10", {}, 384), 0, true},
        {"RBQ file in C", Build::C, by_hand({}, 768, "PRBQ06REL 08", {}, 896), 0, true},
    };
    for (const Case& c : cases) {
        const HeaderRead r = read_header(c.file, profile(c.build));
        EXPECT_EQ(r.header ? r.header->at : 0, c.header) << c.name;
        // A result carries either a header or a refusal text, never both and never neither.
        EXPECT_EQ(r.header.has_value(), r.refusal.isEmpty()) << c.name;
        EXPECT_EQ(r.wrong_family, c.wrong_family) << c.name;
    }
    const HeaderRead krv = read_header(krv_short, profile(Build::A));
    ASSERT_TRUE(krv.header);
    EXPECT_EQ(krv.header->family, "KRV");
    EXPECT_EQ(krv.header->program_number, 1);
    EXPECT_EQ(krv.header->release_number, 6);
}

TEST(BackupFile, SlicesRefuseSizesThatDoNotFitAndVerifyTheChecksum)
{
    const QByteArray config_tail = bytes({0xC4, 0xC5, 0xC6});
    // The stored checksum is 0x0005, low byte first, and matches the bytes after it: 2 + 3 = 5.
    QByteArray file = by_hand(bytes({0x05, 0x00, 0x02, 0x03}), 256, "PKRV01REL 06", config_tail, 384);
    const Header h = *read_header(file, profile(Build::A)).header;

    // A config size of 7 yields three bytes, because the size counts the four that the file does
    // not hold.
    const SlicesRead good = read_slices(file, h, 4, 7);
    ASSERT_TRUE(good.slices);
    EXPECT_EQ(good.slices->setup.toHex(), "05000203");
    EXPECT_EQ(good.slices->config.toHex(), "c4c5c6");
    EXPECT_TRUE(good.slices->checksum_ok);

    // Now the bytes sum to 9 + 3 = 12 against the stored 5. A mismatch is only flagged: the slices
    // still come back, unlike with sizes that do not fit.
    file[2] = 0x09;
    EXPECT_FALSE(read_slices(file, h, 4, 7).slices->checksum_ok);
    EXPECT_FALSE(read_slices(file, h, 257, 7).slices);
    EXPECT_FALSE(read_slices(file, h, 4, 121).slices);
    // Both sizes at their limit: the setup ends where the header starts and the config ends with
    // the file.
    EXPECT_TRUE(read_slices(file, h, 256, 120).slices);
}

TEST(BackupFile, WhatIsWrittenReadsBackForEverySizeThatFits)
{
    for (const bool long_file : {false, true}) {
        const int header = long_file ? kLongHeader : kShortHeader;
        std::vector<int> sizes;
        // Small setups are tried one by one, larger ones in steps of 29, and the last two sizes
        // that fit are added because the steps may miss them.
        for (int s = 0; s <= 40; ++s)
            sizes.push_back(s);
        for (int s = 41; s < header; s += 29)
            sizes.push_back(s);
        sizes.push_back(header - 1);
        sizes.push_back(header);
        for (int s : sizes) {
            // Config sizes go 0 to 8 singly, which covers the four unstored bytes, and then by 16.
            for (int c = 0; c <= kMaxConfig; c += (c < 8 ? 1 : 16)) {
                for (int last : {c, kMaxConfig}) {
                    // With both sizes zero there is no definition, and the writer refuses.
                    if (s + last == 0)
                        continue;
                    QByteArray img(s + last, '\0');
                    // Neighbouring bytes differ by 7 modulo 256, so a slice taken one position off
                    // does not compare equal.
                    for (int i = 0; i < img.size(); ++i)
                        img[i] = char((i * 7 + s) & 0xFF);
                    // The family has to suit the layout, or read_header would refuse the file: 410
                    // goes with the header at 768, KRV with 256.
                    const WriteInput in {img, s, last, long_file ? "410" : "KRV", "0106", long_file};
                    const Written w = make_file(in);
                    ASSERT_TRUE(w.ok()) << s << " " << last;
                    const HeaderRead r = read_header(w.bytes, profile(Build::A));
                    ASSERT_TRUE(r.header) << s << " " << last << " " << r.refusal.toStdString();
                    const SlicesRead sl = read_slices(w.bytes, *r.header, s, last);
                    ASSERT_TRUE(sl.slices);
                    EXPECT_TRUE(sl.slices->checksum_ok);
                    // The first two bytes are left out because the file holds the checksum there.
                    // Without max, a setup of one byte would pass -1 to mid, which means
                    // everything up to the end.
                    EXPECT_EQ(sl.slices->setup.mid(2), img.mid(2, std::max(0, s - 2))) << s << " " << last;
                    // The config starts at s in the image and its first four bytes are not stored:
                    // with s = 10 and last = 7, bytes 14 to 16 must come back.
                    EXPECT_EQ(sl.slices->config, img.mid(s + 4, std::max(0, last - 4))) << s << " " << last;
                }
            }
        }
    }
}
