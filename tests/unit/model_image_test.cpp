// The parameter image: hex view, byte access, decoding by type and byte
// order, decimal formatting, and the encoder the editor and simulator use.
#include "unit/model_fixture.h"

namespace qv::test {
namespace {

class Image : public ModelFolder {
protected:
    // Build A: setup entries of every type, then the boundary entry and
    // configuration entries of every type (type 1 in the middle).
    void load_a()
    {
        write_def("KRV01_06.def", {"[SETUP]=0",         "FUN_STANDBY=21001",  "FUN_PASSWORD=31002",
                                   "CAL_CAPAC=41003",   "CAL_ZERO=51005",     "CAL_SPAN=61007",
                                   "FUN_KEYLOCK=11009", "SPACE=1",            "[CONFIG]=9000",
                                   "CFG_FIRMWARE=29001", "CFG_COMMAND=39002", "CFG_PUNTIZERO=49003",
                                   "CFG_PUNTIFS=59005", "CFG_INPUTTYPE=19007", "SPACE=1",
                                   "CFG_OUTAN=69008",   "FUN_PEAKSEL=2",      "PAR_DELTA=9"});
        ASSERT_TRUE(m.carica_config(config("KRV01_06.def")));
    }
    void put(int offset, std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            ASSERT_TRUE(m.scrivi_byte(offset++, static_cast<quint8>(b)));
    }
    // The entry's text once its bytes are decoded; "unset" when the
    // conversion left it holding no value.
    QString decode(int e)
    {
        m.entry(e)->held = false;
        m.converti_voce(e);
        return m.entry(e)->held ? m.text(e) : QStringLiteral("unset");
    }
    // Build C: four fillers, then a type 7 factor (code 3) in the setup.
    void load_c(ParameterModel& c)
    {
        QStringList lines{"[SETUP]=0"};
        for (int p = 0; p < 4; ++p)
            lines << "F=0";
        lines << "FACTOR=71001" << "[CONFIG]=9000" << "X=29001";
        write_def("HZL01_06.def", lines);
        c.version().program_number = 1;
        ASSERT_TRUE(c.carica_config(config("HZL01_06.def")));
        ASSERT_EQ(c.entry(4)->def_codice, 3);
        ASSERT_EQ(c.fine_byte(0), 8);
    }

    ParameterModel m{Build::A, &sink_};
};

TEST_F(Image, DecodesByTypeAndByteOrder)
{
    load_a();
    struct Case { const char* what; int entry; std::initializer_list<int> bytes; const char* text; };
    const Case cases[] = {
        {"type 2 setup, low first", 0, {0x34, 0x12}, "4660"},
        {"type 2 config, high first", 7, {0x34, 0x12}, "13330"},
        {"type 2 FF FF", 0, {0xFF, 0xFF}, "65535"},
        {"type 3 FF FF", 1, {0xFF, 0xFF}, "-1"},
        {"type 3 config negative", 8, {0x80, 0x00}, "-32768"},
        {"type 4 FF FF FF FF", 2, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {"type 5 FF FF FF FF", 3, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {"type 4 setup order", 2, {0x78, 0x56, 0x34, 0x12}, "305419896"},
        {"type 4 config order", 9, {0x00, 0x80, 0x00, 0x00}, "8388608"},
        {"type 6 config 1.5", 13, {0x3F, 0xC0, 0x00, 0x00}, "1.5"},
        {"type 6 setup 1.5", 4, {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
        {"type 6 setup 0.1", 4, {0xCD, 0xCC, 0xCC, 0x3D}, "0.100000001490116"},
        {"type 6 large", 13, {0x60, 0xAD, 0x78, 0xEC}, "1.00000002004088E20"},
        {"type 1 setup at o", 5, {0x07, 0x09}, "7"},
        {"type 1 config at o + 1", 11, {0x07, 0x09}, "9"},
    };
    for (const Case& c : cases) {
        put(m.entry(c.entry)->def_offset, c.bytes);
        EXPECT_EQ(decode(c.entry), c.text) << c.what;
    }
}

TEST_F(Image, ConversionErrorsKeepTheValue)
{
    load_a();
    // NaN never reaches a value text; an entry past the image is logged.
    put(m.entry(13)->def_offset, {0x7F, 0xC0, 0x00, 0x00});
    EXPECT_EQ(decode(13), "unset");
    EXPECT_TRUE(log_text().contains("Errore: Conversione CFG_OUTAN ("));
    m.set_image(QByteArray(10, '\0'));
    EXPECT_EQ(decode(9), "unset");
    EXPECT_TRUE(log_text().contains("Errore: Conversione CFG_PUNTIZERO ("));
    // A type that stores nothing leaves the text alone, silently.
    EXPECT_EQ(decode(15), "unset");
}

TEST_F(Image, ConvertiVociCoversNPlusOneEntries)
{
    load_a();
    put(0, {0x05, 0x00, 0x06, 0x00, 0x07});
    for (int e = 0; e < 3; ++e)
        m.entry(e)->held = false;
    m.converti_voci(0, 1);
    EXPECT_EQ(m.text(0), "5");
    EXPECT_EQ(m.text(1), "6");
    EXPECT_EQ(m.text(2), "");
    m.converti_voci(2, -1);
    EXPECT_EQ(m.text(2), "");
}

TEST_F(Image, HexLinesAndByteAccess)
{
    struct Case { int size; int lines; int last_chars; };
    for (Case c : {Case{0, 1, 0}, Case{31, 1, 62}, Case{32, 2, 0}, Case{33, 2, 2}, Case{64, 3, 0}}) {
        m.set_image(QByteArray(c.size, '\0'));
        const QStringList lines = m.image_lines();
        ASSERT_EQ(lines.size(), c.lines) << c.size;
        EXPECT_EQ(lines.back().size(), c.last_chars) << c.size;
    }
    m.set_image(QByteArray(40, '\0'));
    ASSERT_TRUE(m.scrivi_byte(32, 0xAB));
    ASSERT_TRUE(m.scrivi_byte(1, 0x0c));
    EXPECT_EQ(m.image_lines()[1], "AB00000000000000");
    EXPECT_TRUE(m.image_lines()[0].startsWith("000C00"));
    EXPECT_EQ(m.leggi_byte(32), 0xAB);
    EXPECT_FALSE(m.scrivi_byte(40, 1));
    EXPECT_FALSE(m.scrivi_byte(-1, 1));
    EXPECT_EQ(m.leggi_byte(40), 0);
    EXPECT_TRUE(log_text().contains("Errore: estrazione dato:40"));
}

TEST_F(Image, FormattaDecimali)
{
    struct Case { int decimals; const char* in; const char* out; };
    const Case cases[] = {
        {0, "-5", "-5"},    {2, "-5", "-0.05"},     {2, "-123", "-1.23"}, {2, "7", "0.07"},
        {2, "12345", "123.45"}, {3, "5", "0.005"},  {2, "50", "0.50"},    {4, "1234", "0.1234"},
        {1, "", "0.0"},     {3, "-1000", "-1.000"},
    };
    for (const Case& c : cases) {
        m.set_decimali(1, c.decimals);
        EXPECT_EQ(m.formatta_decimali(1, c.in), c.out) << c.decimals << " " << c.in;
        EXPECT_EQ(m.formatta_decimali(0, c.in), c.in); // the other channel keeps 0 decimals
    }
    m.set_decimali(1, 3);
    EXPECT_EQ(m.formato_peso(1), "0.000");
    EXPECT_EQ(m.formato_peso(0), "0");
}

TEST_F(Image, EncoderRoundTripsAndWireBytes)
{
    load_a();
    struct Case { int entry; const char* text; QByteArray image; QByteArray wire; };
    const Case cases[] = {
        {0, "4660", QByteArray("\x34\x12", 2), QByteArray("\x12\x34", 2)},
        {7, "4660", QByteArray("\x12\x34", 2), QByteArray("\x12\x34", 2)},
        {1, "-2", QByteArray("\xFE\xFF", 2), QByteArray("\xFF\xFE", 2)},
        {2, "305419896", QByteArray("\x78\x56\x34\x12", 4), QByteArray("\x12\x34\x56\x78", 4)},
        {9, "305419896", QByteArray("\x12\x34\x56\x78", 4), QByteArray("\x12\x34\x56\x78", 4)},
        {3, "-1", QByteArray("\xFF\xFF\xFF\xFF", 4), QByteArray("\xFF\xFF\xFF\xFF", 4)},
        {13, "1.5", QByteArray("\x3F\xC0\x00\x00", 4), QByteArray("\x3F\xC0\x00\x00", 4)},
        {4, "-2.25", QByteArray("\x00\x00\x10\xC0", 4), QByteArray("\xC0\x10\x00\x00", 4)},
        {5, "200", QByteArray("\xC8", 1), QByteArray("\x00\xC8", 2)},
    };
    for (const Case& c : cases) {
        const int o = m.entry(c.entry)->def_offset;
        for (int i = 0; i < c.image.size(); ++i)
            ASSERT_TRUE(m.scrivi_byte(o + i, 0));
        ASSERT_EQ(m.encode_value(c.entry, c.text), ParameterModel::StoreResult::Ok) << c.text;
        EXPECT_EQ(m.image().mid(o, c.image.size()).toHex(), c.image.toHex()) << c.entry;
        EXPECT_EQ(decode(c.entry), c.text) << c.entry;
        const auto wire = m.wire_value(c.entry);
        ASSERT_TRUE(wire);
        EXPECT_EQ(wire->toHex(), c.wire.toHex()) << c.entry;
        // Storing the same register bytes again leaves the image as it was.
        const QByteArray before = m.image();
        ASSERT_TRUE(m.store_wire(c.entry, *wire));
        EXPECT_EQ(m.image(), before) << c.entry;
    }
    // Type 1 after the boundary lives in the register's low byte.
    ASSERT_EQ(m.encode_value(11, "9"), ParameterModel::StoreResult::Ok);
    EXPECT_EQ(m.wire_value(11)->toHex(), QByteArray("0009"));
}

TEST_F(Image, EncoderRejectsBadTextAndMissingRoom)
{
    load_a();
    using E = ParameterModel::StoreResult;
    EXPECT_EQ(m.encode_value(0, "12.5"), E::InvalidNumber);
    EXPECT_EQ(m.encode_value(0, "abc"), E::InvalidNumber);
    EXPECT_EQ(m.encode_value(0, "1,5"), E::InvalidNumber);
    EXPECT_EQ(m.encode_value(13, "nan"), E::InvalidNumber);
    EXPECT_EQ(m.encode_value(99, "1"), E::NoEntry);
    m.set_image(QByteArray(4, '\0'));
    EXPECT_EQ(m.encode_value(2, "1"), E::BeyondImage);
    EXPECT_FALSE(m.wire_value(2));
    EXPECT_EQ(m.image(), QByteArray(4, '\0'));
}

TEST_F(Image, ByteRegisterLeavesTheNeighbouringByteAlone)
{
    load_a();
    // Entry 5 is low byte first (its byte at o), entry 11 high byte first (at o + 1).
    const int o5 = m.entry(5)->def_offset;
    const int o11 = m.entry(11)->def_offset;
    put(o5, {0x00, 0x5A});
    put(o11, {0xA5, 0x00});
    ASSERT_TRUE(m.store_wire(5, QByteArray("\x00\xC8", 2)));
    ASSERT_TRUE(m.store_wire(11, QByteArray("\x7F\x09", 2))); // the high half is not the entry's
    EXPECT_EQ(m.image().mid(o5, 2).toHex(), QByteArray("c85a"));
    EXPECT_EQ(m.image().mid(o11, 2).toHex(), QByteArray("a509"));
    EXPECT_EQ(decode(5), "200");
    EXPECT_EQ(decode(11), "9");
    EXPECT_EQ(m.wire_value(5)->toHex(), QByteArray("00c8"));
    // Register bytes that do not fit the type store nothing.
    const QByteArray before = m.image();
    EXPECT_FALSE(m.store_wire(5, QByteArray(1, '\x01')));
    EXPECT_FALSE(m.store_wire(2, QByteArray(2, '\x01')));
    EXPECT_FALSE(m.store_wire(15, QByteArray(2, '\x01'))); // a type that stores nothing
    EXPECT_EQ(m.image(), before);
}

TEST_F(Image, Type7TextGoesInAsTheDouble)
{
    ParameterModel c(Build::C, &sink_);
    load_c(c);
    using E = ParameterModel::StoreResult;
    ASSERT_EQ(c.encode_value(4, "1.2345"), E::Ok);
    EXPECT_EQ(c.image().left(8).toHex(), QByteArray("8d976e1283c0f33f"));
    EXPECT_EQ(c.value(4)->as_real(), 1.2345);
    c.converti_voce(4);
    EXPECT_EQ(c.text(4), "1.2345");
    EXPECT_EQ(c.wire_value(4)->toHex(), QByteArray("3039"));
    // A factor too large for its register keeps the double; the register is held.
    ASSERT_EQ(c.encode_value(4, "7.5"), E::Ok);
    c.converti_voce(4);
    EXPECT_EQ(c.text(4), "7.5");
    EXPECT_EQ(c.wire_value(4)->toHex(), QByteArray("ffff"));
    const QByteArray before = c.image();
    for (const char* bad : {"", "abc", "1,5", "inf", "nan"})
        EXPECT_EQ(c.encode_value(4, bad), E::InvalidNumber) << bad;
    EXPECT_FALSE(c.store_wire(4, before.left(8))); // the double never travels whole
    EXPECT_EQ(c.image(), before);
    EXPECT_EQ(c.store_value(4, codec::Value::integer(2, 1)), E::InvalidNumber);
}

TEST_F(Image, BuildCType7DoubleAndSingleRead)
{
    ParameterModel c(Build::C, &sink_);
    load_c(c);
    // 1.25 as a double, least significant byte first.
    const QByteArray dbl("\x00\x00\x00\x00\x00\x00\xF4\x3F", 8);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(c.scrivi_byte(i, static_cast<quint8>(dbl[i])));
    c.converti_voce(4);
    EXPECT_EQ(c.text(4), "1.25");
    // A single read brought one register: 12345 ten-thousandths.
    ASSERT_TRUE(c.store_wire(4, QByteArray("\x30\x39", 2)));
    c.converti_voce(4);
    EXPECT_EQ(c.text(4), "1.2345");
    EXPECT_EQ(c.wire_value(4)->toHex(), QByteArray("3039"));
    // The register became the whole double, as a block read would find it.
    EXPECT_EQ(c.image().left(8).toHex(), QByteArray("8d976e1283c0f33f"));
}

} // namespace
} // namespace qv::test
