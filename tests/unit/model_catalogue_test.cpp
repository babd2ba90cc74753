// Parameter codes: catalogues, build C's position table and binding of a
// loaded definition to codes.
#include "builds/catalogue.h"
#include "unit/model_fixture.h"

#include <algorithm>

namespace qv::test {
namespace {

// Checks how parameter codes reach the entries of a loaded definition file. Builds A and B use a
// name's index in their catalogue as its code, while build C maps an entry's position through a
// table chosen by program number. The Binding tests write a definition file, load it with
// carica_config and then query both directions: voce_di_codice from code to entry, def_codice from
// entry to code. Unknown names are reported to the message sink, and section lines take no entry
// number.
TEST(Catalogue, SizesBoundaryAndChannelTwins)
{
    const auto a = nomi_parametri(Build::A);
    const auto b = nomi_parametri(Build::B);
    ASSERT_EQ(a.size(), 179u);
    ASSERT_EQ(b.size(), 159u);
    EXPECT_STREQ(a.back(), "SPACE");
    EXPECT_STREQ(b.back(), "SPACE");
    EXPECT_STREQ(a[codice_confine(Build::A)], "CFG_FIRMWARE");
    EXPECT_STREQ(b[codice_confine(Build::B)], "CFG_FIRMWARE");
    EXPECT_EQ(codice_confine(Build::C), 148);
    // Linearisation points interleave the channels.
    EXPECT_STREQ(a[26], "CAL_X_LINEAR2");
    EXPECT_STREQ(a[27], "CAL_X_LINEAR22");
    EXPECT_STREQ(a[9], "CAL_CAPAC2");
    EXPECT_STREQ(b[28], "CAL_X_LINEAR21");
    // Every name once: a duplicate in the table would shadow a code.
    for (auto cat : {a, b}) {
        // Copied into strings because the catalogue holds character pointers, and comparing those
        // would compare addresses. Sorting puts equal names side by side, which adjacent_find
        // needs.
        std::vector<std::string> names(cat.begin(), cat.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    }
    EXPECT_TRUE(nomi_parametri(Build::C).empty());
}

TEST(Catalogue, BuildCPositionTable)
{
    const auto row = tabella_codici_C(1);
    ASSERT_EQ(row.size(), 218u);
    // 218 positions less 27 empty ones leave 191 codes, which fits the range 0 to 190 with the
    // last code at position 217.
    EXPECT_EQ(std::count(row.begin(), row.end(), NESSUN_CODICE), 27);
    struct Case { int position; int code; };
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{3, NESSUN_CODICE}, Case{4, 3}, Case{11, 10}, Case{12, NESSUN_CODICE},
                   Case{14, 11}, Case{174, NESSUN_CODICE}, Case{175, 148}, Case{217, 190}})
        EXPECT_EQ(row[c.position], c.code) << "position " << c.position;
    EXPECT_TRUE(std::equal(row.begin(), row.end(), tabella_codici_C(3).begin()));
    for (int program : {0, 4, 99})
        EXPECT_TRUE(tabella_codici_C(program).empty()) << program;
}

class Binding : public ModelFolder {};

TEST_F(Binding, CercaCodiceHitsAndCaseSensitiveMiss)
{
    struct Case { Build build; const char* name; int code; bool miss; };
    const Case cases[] = {
        {Build::A, "CHECK_SUM", 0, false},     {Build::A, "CFG_FIRMWARE", 140, false},
        {Build::A, "CLOCK_ACTIVE", 177, false}, {Build::A, "cfg_firmware", 179, true},
        {Build::A, "CAL_CAPAC ", 179, true},    {Build::A, "", 179, true},
        {Build::B, "CAL_CAPAC1", 7, false},    {Build::B, "CAL_CAPAC", 159, true},
        {Build::B, "VAL_INOUT", 152, false},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        ParameterModel m(c.build, &sink);
        // A miss returns the catalogue's size, 179 for A and 159 for B, one past the last valid
        // code. The match is exact: letter case and a trailing space both count.
        EXPECT_EQ(m.cerca_codice(QString::fromLatin1(c.name)), c.code) << c.name;
        if (c.miss)
            EXPECT_EQ(sink.plain, QStringList{QStringLiteral("ERRORE NOME:") + QString::fromLatin1(c.name)});
        else
            EXPECT_TRUE(sink.plain.isEmpty());
    }
}

TEST_F(Binding, DuplicateBindsLaterEntryAndMissIsInert)
{
    write_def("KRV01_06.def", {"[SETUP]=0", "CAL_CAPAC=41001", "Cal_Sensit=41003", "CAL_CAPAC=41005",
                               "[CONFIG]=9000", "CFG_FIRMWARE=29001", "[DATA]=9100"});
    ParameterModel m(Build::A, &sink_);
    ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
    // CAL_CAPAC is entry 0 and again entry 2. Its code 8 leads to the later one, yet both entries
    // keep the code.
    EXPECT_EQ(m.voce_di_codice(8), 2);
    EXPECT_EQ(m.def_codice(0), 8);
    EXPECT_EQ(m.def_codice(2), 8);
    EXPECT_EQ(m.def_codice(1), std::nullopt);
    EXPECT_EQ(m.voce_di_codice(10), std::nullopt);
    EXPECT_EQ(sink_.plain, QStringList{"ERRORE NOME:Cal_Sensit"});
}

TEST_F(Binding, AllSpaceFileBindsNothingSilently)
{
    write_def("RBQ03_10.def", {"[SETUP]=0", "SPACE=2", "SPACE=1", "[CONFIG]=9500", "SPACE=29501", "[DATA]=9600"});
    ParameterModel m(Build::B, &sink_);
    ASSERT_TRUE(m.carica_config(config("RBQ03_10.def")));
    EXPECT_EQ(m.entry_count(), 3);
    // SPACE closes the catalogue at code 158, so the loop also proves that this name binds nothing
    // although it is listed.
    for (int c = 0; c < 159; ++c)
        EXPECT_EQ(m.voce_di_codice(c), std::nullopt) << c;
    EXPECT_TRUE(sink_.plain.isEmpty());
}

TEST_F(Binding, CodeOnlyThePreviousFileListedIsGone)
{
    write_def("KRV01_06.def", {"[SETUP]=0", "FUN_STANDBY=21001", "CAL_CAPAC=41002", "[CONFIG]=9000",
                               "CFG_FIRMWARE=29001", "[DATA]=9100", "WGT_STATUS=29101"});
    write_def("KRV03_06.def", {"[SETUP]=0", "CAL_CAPAC=41002", "[CONFIG]=9000", "CFG_FIRMWARE=29001"});
    ParameterModel m(Build::A, &sink_);
    ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
    EXPECT_EQ(m.voce_di_codice(1), 0);
    EXPECT_EQ(m.voce_di_codice(158), 3);
    // The same model loads again, so old bindings must not survive: codes 1 and 158 lose their
    // entries, while CAL_CAPAC moves from entry 1 to 0 and CFG_FIRMWARE from 2 to 1.
    ASSERT_TRUE(m.carica_config(config("KRV03_06.def")));
    EXPECT_EQ(m.voce_di_codice(1), std::nullopt);
    EXPECT_EQ(m.voce_di_codice(158), std::nullopt);
    EXPECT_EQ(m.voce_di_codice(8), 0);
    EXPECT_EQ(m.voce_di_codice(140), 1);
    EXPECT_EQ(m.def_codice(2), std::nullopt); // beyond the new count
}

TEST_F(Binding, BuildCBindsByPositionOnlyForPrograms1To3)
{
    QStringList lines{"[SETUP]=0"};
    for (int p = 0; p < 6; ++p)
        lines << QStringLiteral("ANY%1=2").arg(p);
    write_def("HZL01_06.def", lines);
    struct Case { int program; bool bound; };
    for (Case c : {Case{1, true}, Case{3, true}, Case{0, false}, Case{4, false}}) {
        ParameterModel m(Build::C, &sink_);
        // Set before loading, because carica_config binds by the table of this program number.
        m.version().program_number = c.program;
        ASSERT_TRUE(m.carica_config(config("HZL01_06.def")));
        if (c.bound) {
            // Position 3 is empty in the table, so entry 3 has no code and entry 4 carries code 3.
            EXPECT_EQ(m.def_codice(3), std::nullopt);
            EXPECT_EQ(m.def_codice(4), 3);
            EXPECT_EQ(m.voce_di_codice(3), 4);
            EXPECT_EQ(m.voce_di_codice(2), 2);
        } else {
            for (int e = 0; e < 6; ++e)
                EXPECT_EQ(m.def_codice(e), std::nullopt) << "program " << c.program;
        }
    }
    // Build C goes by position, so the made-up names raise no name error, even for programs
    // without a table.
    EXPECT_TRUE(sink_.plain.isEmpty());
}

} // namespace
} // namespace qv::test
