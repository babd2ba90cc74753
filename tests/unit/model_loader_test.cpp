// Loading definition files: file naming and fallback, redirects, sections and
// totals, limits, and what malformed files leave behind.
#include "unit/model_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace qv::test {
namespace {

class Loader : public ModelFolder {
protected:
    // A small, well-formed file: 3 setup entries, 2 config, 1 data.
    QStringList small_file() const
    {
        // An entry's value is a type digit followed by a register: 21001 is type 2, register 1001.
        // The digit is also the size in bytes, so these six entries take 2 + 1 + 4 + 2 + 2 + 2 =
        // 13 bytes.
        return {"[SETUP]=0",        "FUN_STANDBY=21001",  "FUN_KEYLOCK=11002", "CAL_CAPAC=41003",
                "[CONFIG]=9000",    "CFG_FIRMWARE=29001", "CFG_COMMAND=29002", "[DATA]=9100",
                "WGT_STATUS=29101"};
    }
};

// A release that is not there falls back to the nearest lower one of the same program: 12 finds
// 10, not 05, when both are present. With nothing to find, the answer is still the 00 name, though
// no such file exists.
TEST_F(Loader, ReleaseFallback)
{
    struct Case { QStringList present; QString requested; QString loaded; };
    const Case cases[] = {
        {{"KRV01_10.def", "KRV01_05.def"}, "KRV01_12.def", "KRV01_10.def"},
        {{"KRV01_12.def", "KRV01_10.def"}, "KRV01_12.def", "KRV01_12.def"},
        {{"KRV01_09.def"}, "KRV01_10.def", "KRV01_09.def"},
        {{"KRV01_00.def"}, "KRV01_12.def", "KRV01_00.def"},
        {{}, "KRV01_12.def", "KRV01_00.def"},
    };
    for (const Case& c : cases) {
        // Files left from the row before could be picked by the fallback and hide a wrong result.
        QDir(config(QString())).removeRecursively();
        QDir(folder()).mkpath("Config");
        for (const QString& f : c.present)
            write_def(f, small_file());
        EXPECT_EQ(QFileInfo(ParameterModel::release_fallback(config(c.requested))).fileName(), c.loaded)
            << c.requested.toStdString();
    }
}

TEST_F(Loader, EveryLineEndingReadsTheSameEntries)
{
    write_def("KRV01_06.def", small_file());
    ParameterModel reference(Build::A, &sink_);
    ASSERT_TRUE(reference.carica_config(config("KRV01_06.def")));
    struct Case {
        const char* name;
        const char* ending;
        bool last_ended;
    };
    const Case cases[] = {{"CR LF", "\r\n", true}, {"LF", "\n", true}, {"CR", "\r", true},
                          {"CR LF, the last line unended", "\r\n", false}, {"LF, the last line unended", "\n", false}};
    for (const Case& c : cases) {
        QByteArray bytes = small_file().join(QLatin1String(c.ending)).toLatin1();
        if (c.last_ended)
            bytes += c.ending;
        QFile f(config("KRV01_06.def"));
        // Without the Text flag Qt writes the bytes as they are, so a lone LF does not become CR
        // LF on Windows.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        ParameterModel m(Build::A, &sink_);
        ASSERT_TRUE(m.carica_config(config("KRV01_06.def"))) << c.name;
        EXPECT_EQ(m.entry_count(), reference.entry_count()) << c.name;
        EXPECT_EQ(m.image().size(), reference.image().size()) << c.name;
        for (int e = 0; e < m.entry_count(); ++e)
            EXPECT_EQ(m.entry(e)->def_nome, reference.entry(e)->def_nome) << c.name;
    }
}

// The message names release 00 because the fallback ran first and ended there. The model loaded
// before must survive the failed load: entry count, image and lookup by code are compared.
TEST_F(Loader, MissingFileShowsMessageAndChangesNothing)
{
    write_def("KRV01_06.def", small_file());
    ParameterModel m(Build::A, &sink_);
    ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
    const QByteArray image = m.image();
    EXPECT_FALSE(m.carica_config(config("KRV07_12.def")));
    EXPECT_EQ(sink_.errors, QStringList{"File not Found!\nKRV07_00.def"});
    EXPECT_EQ(m.entry_count(), 6);
    EXPECT_EQ(m.image(), image);
    EXPECT_EQ(m.voce_di_codice(1), 0);
}

// An offset is the sum of the sizes before it: 2 + 2 + 1 + 1 puts CAL_CAPAC1 at 6, and its 4 bytes
// put CFG_FIRMWARE at 10. SPACE lines take an entry number as well as room, but have no code.
TEST_F(Loader, SectionsTotalsAndOffsets)
{
    write_def("RBQ03_10.def", {"[SETUP]=7", "FUN_STANDBY=21001", "SPACE=2", "FUN_PEAKSEL=1", "SPACE=1",
                               "CAL_CAPAC1=41003", "[CONFIG]=9500", "CFG_FIRMWARE=29501", "CFG_PUNTIZERO1=49502",
                               "[DATA]=9600", "[ALTRO]=4", "USR_OFFANA=29701"});
    ParameterModel m(Build::B, &sink_);
    ASSERT_TRUE(m.carica_config(config("RBQ03_10.def")));
    EXPECT_EQ(m.reg_setup(), 7);
    EXPECT_EQ(m.reg_config(), 9500);
    EXPECT_EQ(m.reg_data(), 9600);
    EXPECT_EQ(m.reg_altro(), 4);
    // SPACE takes its size; a type digit alone has register 0; DATA is empty.
    const int offsets[] = {0, 2, 4, 5, 6, 10, 12, 16};
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(m.entry(e)->def_offset, offsets[e]) << e;
    EXPECT_EQ(m.entry(2)->def_registro, 0);
    // Registers are stored one lower than written: 21001 gives 1000.
    EXPECT_EQ(m.entry(0)->def_registro, 1000);
    EXPECT_EQ(m.entry(1)->def_codice, std::nullopt);
    // These are running ends, not sizes per section: DATA has no entries and so repeats CONFIG's 7
    // and 16.
    const int voci[] = {5, 7, 7, 8};
    const int bytes[] = {10, 16, 16, 18};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(m.fine_voci(g), voci[g]) << g;
        EXPECT_EQ(m.fine_byte(g), bytes[g]) << g;
    }
    // The image has one byte more than the 18 bytes of the entries.
    EXPECT_EQ(m.image().size(), 19);
}

// With section number 0, build A leaves the ALTRO entry out of the totals for program 1 but counts
// it for program 8. A section number of 3 makes it count for program 1 too, and builds B and C
// count it even with 0.
TEST_F(Loader, AltroRulePerBuild)
{
    write_def("X01_06.def", {"[SETUP]=0", "FUN_STANDBY=21001", "[CONFIG]=9000", "CFG_FIRMWARE=29001",
                             "[DATA]=9100", "WGT_STATUS=29101", "[ALTRO]=0", "USR_OFFANA=29201"});
    write_def("Y01_06.def", {"[SETUP]=0", "FUN_STANDBY=21001", "[CONFIG]=9000", "CFG_FIRMWARE=29001",
                             "[DATA]=9100", "WGT_STATUS=29101", "[ALTRO]=3", "USR_OFFANA=29201"});
    struct Case { Build build; const char* file; int program; bool counts; };
    const Case cases[] = {
        {Build::A, "X01_06.def", 1, false}, {Build::A, "X01_06.def", 8, true}, {Build::A, "Y01_06.def", 1, true},
        {Build::B, "X01_06.def", 1, true},  {Build::C, "X01_06.def", 1, true},
    };
    for (const Case& c : cases) {
        ParameterModel m(c.build, &sink_);
        // Has to be set before the load, because the totals made there depend on it.
        m.version().program_number = c.program;
        ASSERT_TRUE(m.carica_config(config(c.file)));
        EXPECT_EQ(m.fine_voci(3), c.counts ? 4 : 3) << c.file << " program " << c.program;
        EXPECT_EQ(m.fine_byte(3), c.counts ? 8 : 6);
        EXPECT_EQ(m.image().size(), m.fine_byte(3) + 1);
    }
}

// The version comes from the name in the redirect line, not from the file finally read: KRV08_11
// sets 0811 and minor 11 although the fallback loads KRV08_10. It is set even when the target
// cannot be found.
TEST_F(Loader, RedirectSetsVersionFromTarget)
{
    write_def("KRV08_10.def", small_file());
    write_def("KRV08_12.def", {"[REDIRECT]=0", "KRV08_10", "GARBAGE"});
    write_def("KRV08_14.def", {"[SETUP]=0", "FUN_STANDBY=21001", "[REDIRECT]=0", "KRV08_11"}); // falls back to 10
    write_def("KRV02_06.def", {"[REDIRECT]=0", "KRV05_03"});                                   // missing target
    struct Case { const char* file; const char* version; int program; int minor; bool missing; };
    const Case cases[] = {{"KRV08_12.def", "0810", 8, 10, false},
                          {"KRV08_14.def", "0811", 8, 11, false},
                          {"KRV02_06.def", "0503", 5, 3, true}};
    for (const Case& c : cases) {
        RecordingSink sink;
        ParameterModel m(Build::A, &sink);
        m.carica_config(config(c.file));
        EXPECT_EQ(m.version().firmware_code, c.version) << c.file;
        EXPECT_EQ(m.version().program_number, c.program);
        EXPECT_EQ(m.version().firmware_minor, c.minor);
        if (c.missing) {
            EXPECT_EQ(sink.errors, QStringList{"File not Found!\nKRV05_00.def"});
        } else {
            // Six, not seven: the FUN_STANDBY that KRV08_14 has before its redirect does not add
            // to the target's entries. Code 140 is CFG_FIRMWARE, at index 3 after the three setup
            // entries.
            EXPECT_EQ(m.entry_count(), 6);
            EXPECT_EQ(m.voce_di_codice(140), 3);
        }
    }
}

// The file names itself as its target, so following it without a limit would never end. The load
// has to give up and return false.
TEST_F(Loader, RedirectLoopEndsInLogLine)
{
    write_def("KRV01_06.def", {"[REDIRECT]=0", "KRV01_06"});
    ParameterModel m(Build::A, &sink_);
    EXPECT_FALSE(m.carica_config(config("KRV01_06.def")));
    EXPECT_TRUE(log_text().contains("Errore: config ("));
}

// Lines beyond the limit are dropped and the load still succeeds. CFG_FIRMWARE comes when the
// table is already full and adds nothing: with 501 entries of two bytes the last section still
// ends at 1002.
TEST_F(Loader, TableLimitsSkipExtraLines)
{
    struct Case { Build build; int limit; };
    for (Case c : {Case{Build::A, 501}, Case{Build::C, 301}}) {
        QStringList lines{"[SETUP]=0"};
        for (int i = 0; i < c.limit + 40; ++i)
            lines << "SPACE=2";
        lines << "[CONFIG]=9000" << "CFG_FIRMWARE=29001";
        write_def("KRV01_06.def", lines);
        ParameterModel m(c.build, &sink_);
        ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
        EXPECT_EQ(m.entry_count(), c.limit);
        EXPECT_EQ(m.fine_voci(0), c.limit);
        EXPECT_EQ(m.fine_byte(3), 2 * c.limit);
    }
}

// Most rows fail only after a good entry has been read. 265538 is type 2 with register 65538,
// beyond 65536; 20 is type 2 with register 0; and 21O01 contains the letter O.
TEST_F(Loader, MalformedFilesLogAndSkipTheEndOfFileStep)
{
    struct Case { const char* what; QByteArray content; };
    const Case cases[] = {
        {"line without =", "[SETUP]=0\r\nFUN_STANDBY=21001\r\nCAL_CAPAC\r\n"},
        {"type not a digit", "[SETUP]=0\r\nFUN_STANDBY=X1001\r\n"},
        {"empty line", "[SETUP]=0\r\nFUN_STANDBY=21001\r\n\r\nCAL_CAPAC=41002\r\n"},
        {"register not a number", "[SETUP]=0\r\nFUN_STANDBY=21O01\r\n"},
        {"register overflows 32 bits", "[SETUP]=0\r\nFUN_STANDBY=299999999999\r\n"},
        {"register beyond 16 bits", "[SETUP]=0\r\nFUN_STANDBY=265538\r\n"},
        {"register zero", "[SETUP]=0\r\nFUN_STANDBY=20\r\n"},
        {"section number not a number", "[SETUP]=0\r\nFUN_STANDBY=21001\r\n[CONFIG]=9k00\r\n"},
        {"truncated after =", "[SETUP]=0\r\nFUN_STANDBY=21001\r\nCAL_CAPAC="},
        {"binary garbage", QByteArray("[SETUP]=0\r\nFUN_STANDBY=21001\r\n\xff\x00\x01=", 32)},
    };
    for (const Case& c : cases) {
        // The log would otherwise still hold the line from the row before and satisfy the check.
        QFile::remove(folder() + "logfile.txt");
        write_raw("KRV01_06.def", c.content);
        RecordingSink sink;
        ParameterModel m(Build::A, &sink);
        EXPECT_FALSE(m.carica_config(config("KRV01_06.def"))) << c.what;
        EXPECT_TRUE(log_text().contains("Errore: config (")) << c.what;
        // The end-of-file step did not run: no image, no codes.
        EXPECT_TRUE(m.image().isEmpty()) << c.what;
        EXPECT_EQ(m.voce_di_codice(1), std::nullopt) << c.what;
        EXPECT_TRUE(sink.plain.isEmpty()) << c.what;
    }
}

// Section numbers and registers: an optional sign and decimal digits that fit
// 32 bits, nothing else (no blanks, no other base), and registers 1..65536.
TEST_F(Loader, NumbersAreStrictDecimalIntegersThatFit)
{
    // A registro of -1 marks the section rows, where config is compared; the other rows compare
    // the stored register. 265536 is type 2 with register 65536, stored as 65535, and the sign in
    // 2+7 belongs to the register, giving 6. In 24294967297 the register is 2^32 + 1, which would
    // pass as 1 if cut to 32 bits.
    struct Case { const char* line; bool loads; int config; int registro; };
    const Case cases[] = {
        {"[CONFIG]=2147483647", true, 2147483647, -1},
        {"[CONFIG]=0009000", true, 9000, -1},
        {"[CONFIG]=2147483648", false, 0, -1},
        {"[CONFIG]=9000 ", false, 0, -1},
        {"[CONFIG]=9 000", false, 0, -1},
        {"[CONFIG]=0x10", false, 0, -1},
        {"FUN_KEYLOCK=265536", true, 0, 65535},
        {"FUN_KEYLOCK=2+7", true, 0, 6},
        {"FUN_KEYLOCK=2-7", false, 0, 0},
        {"FUN_KEYLOCK=2+", false, 0, 0},
        {"FUN_KEYLOCK=2-", false, 0, 0},
        {"FUN_KEYLOCK=2 7", false, 0, 0},
        {"FUN_KEYLOCK=2-2147483648", false, 0, 0},
        {"FUN_KEYLOCK=24294967297", false, 0, 0},
    };
    for (const Case& c : cases) {
        write_def("KRV01_06.def", {"[SETUP]=0", "FUN_STANDBY=21001", QString::fromLatin1(c.line)});
        ParameterModel m(Build::A, &sink_);
        EXPECT_EQ(m.carica_config(config("KRV01_06.def")), c.loads) << c.line;
        if (!c.loads)
            continue;
        if (c.registro < 0) {
            EXPECT_EQ(m.reg_config(), c.config) << c.line;
        } else {
            ASSERT_EQ(m.entry_count(), 2) << c.line;
            EXPECT_EQ(m.entry(1)->def_registro, c.registro) << c.line;
        }
    }
}

TEST_F(Loader, LastLineWithoutEndingAndLoneLineFeedsCount)
{
    // LF, CR LF, a lone CR and no ending at all are mixed in one file. If the CR did not end its
    // line, CFG_FIRMWARE would run into the section number and the load would fail.
    write_raw("KRV01_06.def", "[SETUP]=0\nFUN_STANDBY=21001\r\n[CONFIG]=9000\rCFG_FIRMWARE=29001");
    ParameterModel m(Build::A, &sink_);
    ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
    EXPECT_EQ(m.entry_count(), 2);
    EXPECT_EQ(m.voce_di_codice(140), 1);
    EXPECT_EQ(m.entry(1)->def_registro, 9000);
}

// The first file needs 13 bytes plus one, the second only 3. The image stays at 14, so the byte
// written at index 13, its last, is still there after the second load.
TEST_F(Loader, ImageGrowsOnlyWhenTooSmall)
{
    write_def("KRV01_06.def", small_file());
    write_def("KRV01_07.def", {"[SETUP]=0", "FUN_STANDBY=21001"});
    ParameterModel m(Build::A, &sink_);
    ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
    ASSERT_EQ(m.image().size(), 14);
    ASSERT_TRUE(m.scrivi_byte(13, 0xAB));
    ASSERT_TRUE(m.carica_config(config("KRV01_07.def")));
    EXPECT_EQ(m.image().size(), 14);
    EXPECT_EQ(m.leggi_byte(13), 0xAB);
}

TEST_F(Loader, DumpOnlyWithMarkerFile)
{
    write_def("KRV01_06.def", small_file());
    ParameterModel m(Build::A, &sink_);
    ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
    (void)m.encode_value(0, "15");
    const QString dump = folder() + "Config_load.txt";
    // Without the marker file the call leaves no dump behind.
    m.salva_config_load();
    EXPECT_FALSE(QFileInfo::exists(dump));

    // The marker is created empty: its presence is enough.
    QFile marker(folder() + "Ovilamp.dll");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    m.salva_config_load();
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Entry 0 shows the text given to encode_value. FUN_KEYLOCK was given none, so nothing follows
    // its equals sign. One line per entry makes six.
    EXPECT_TRUE(text.startsWith("FUN_STANDBY = 15\r\nFUN_KEYLOCK = \r\n"));
    EXPECT_EQ(text.count("\r\n"), 6);
}

} // namespace
} // namespace qv::test
