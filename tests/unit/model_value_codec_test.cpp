// The value codec: every entry type between text, image bytes in both byte
// orders and wire registers, with the limits of each width and the texts
// that must never become a value.
#include "model/numbers.h"
#include "model/value_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace qv::test {
namespace {

using codec::ByteOrder;
using codec::Value;

constexpr ByteOrder kLow = ByteOrder::LowFirst;
constexpr ByteOrder kHigh = ByteOrder::HighFirst;

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

Value parsed(int type, const char* text)
{
    const auto v = codec::parse_text(type, QString::fromLatin1(text));
    EXPECT_TRUE(v) << type << " '" << text << "'";
    return v.value_or(Value());
}

TEST(ValueCodec, TextToImageBytesAndBackForEveryTypeAndOrder)
{
    struct Case {
        int type;
        const char* text;
        ByteOrder order;
        int from;          // where the bytes start, counted from the entry's offset
        const char* image; // hex
        const char* shown; // the text decoded again
    };
    const Case cases[] = {
        // A byte lies at the offset low first, one further high first.
        {1, "200", kLow, 0, "c8", "200"},
        {1, "200", kHigh, 1, "c8", "200"},
        {1, "0", kLow, 0, "00", "0"},
        {1, "255", kHigh, 1, "ff", "255"},
        {1, "256", kLow, 0, "00", "0"},
        {1, "-1", kLow, 0, "ff", "255"},
        {2, "4660", kLow, 0, "3412", "4660"},
        {2, "4660", kHigh, 0, "1234", "4660"},
        {2, "0", kLow, 0, "0000", "0"},
        {2, "65535", kHigh, 0, "ffff", "65535"},
        {2, "65536", kHigh, 0, "0000", "0"},
        {2, "-1", kLow, 0, "ffff", "65535"},
        {3, "-32768", kLow, 0, "0080", "-32768"},
        {3, "-32768", kHigh, 0, "8000", "-32768"},
        {3, "32767", kHigh, 0, "7fff", "32767"},
        {3, "32768", kHigh, 0, "8000", "-32768"},
        {3, "65535", kLow, 0, "ffff", "-1"},
        {4, "305419896", kLow, 0, "78563412", "305419896"},
        {4, "305419896", kHigh, 0, "12345678", "305419896"},
        {4, "4294967295", kHigh, 0, "ffffffff", "4294967295"},
        {4, "4294967296", kLow, 0, "00000000", "0"},
        {4, "-1", kHigh, 0, "ffffffff", "4294967295"},
        {5, "-2147483648", kLow, 0, "00000080", "-2147483648"},
        {5, "-2147483648", kHigh, 0, "80000000", "-2147483648"},
        {5, "2147483647", kHigh, 0, "7fffffff", "2147483647"},
        {5, "2147483648", kHigh, 0, "80000000", "-2147483648"},
        {5, " +7 ", kHigh, 0, "00000007", "7"},
        {6, "1.5", kHigh, 0, "3fc00000", "1.5"},
        {6, "1.5", kLow, 0, "0000c03f", "1.5"},
        {6, "-2.25", kLow, 0, "000010c0", "-2.25"},
        {6, "0.1", kHigh, 0, "3dcccccd", "0.100000001490116"},
        {6, "1e20", kHigh, 0, "60ad78ec", "1.00000002004088E20"},
        {6, "12", kHigh, 0, "41400000", "12"},
        {7, "1.25", kLow, 0, "000000000000f43f", "1.25"},
        {7, "1.25", kHigh, 0, "3ff4000000000000", "1.25"},
        {7, "1.2345", kLow, 0, "8d976e1283c0f33f", "1.2345"},
        {7, "-0.5", kHigh, 0, "bfe0000000000000", "-0.5"},
        {7, "1e-300", kHigh, 0, "01a56e1fc2f8f359", "1E-300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " '" << c.text << "' "
                                        << (c.order == kLow ? "low" : "high") << " first");
        const Value v = parsed(c.type, c.text);
        const codec::ImageSpan span = codec::image_span(c.type, c.order);
        EXPECT_EQ(span.from, c.from);
        EXPECT_EQ(span.size, int(hex(c.image).size()));
        EXPECT_EQ(codec::to_image(v, c.order).toHex(), QByteArray(c.image));
        const auto back = codec::from_image(c.type, hex(c.image), c.order);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        EXPECT_EQ(codec::to_text(*back).value_or("none"), c.shown);
        // Every value text shown can be sent back and means the same value.
        EXPECT_EQ(codec::parse_text(c.type, codec::to_text(*back).value_or("")), v);
    }
}

TEST(ValueCodec, BadTextNeverBecomesAValue)
{
    for (int type = 1; type <= 7; ++type) {
        for (const char* text : {"", " ", "abc", "1,5", "12abc", "0x10", "--1", "1 2"})
            EXPECT_FALSE(codec::parse_text(type, QString::fromLatin1(text))) << type << " '" << text << "'";
    }
    for (int type = 1; type <= 5; ++type) {
        for (const char* text : {"1.5", "1e3", "9223372036854775808", "inf"})
            EXPECT_FALSE(codec::parse_text(type, QString::fromLatin1(text))) << type << " '" << text << "'";
    }
    for (int type : {6, 7}) {
        for (const char* text : {"inf", "-inf", "nan", "NaN", "1e400"})
            EXPECT_FALSE(codec::parse_text(type, QString::fromLatin1(text))) << type << " '" << text << "'";
    }
    EXPECT_FALSE(codec::parse_text(6, "1e39")); // beyond a float, though a double holds it
    EXPECT_TRUE(codec::parse_text(7, "1e39"));
    for (int type : {0, 8, 9}) {
        EXPECT_FALSE(codec::known_type(type));
        EXPECT_FALSE(codec::parse_text(type, "1")) << type;
        EXPECT_FALSE(codec::from_image(type, hex("0000"), kHigh)) << type;
        EXPECT_FALSE(codec::from_wire(type, hex("0000"))) << type;
        EXPECT_EQ(codec::image_span(type, kLow).size, 0) << type;
    }
}

// A "," is no separator of any kind: "1,500" typed into a field is no
// number, never a silent 1500.
TEST(ValueCodec, TypedNumbersTakeOnlyThePointAndNoGrouping)
{
    struct Case {
        const char* text;
        std::optional<qlonglong> integer; // a signed integer field (16 and 32 bits)
        std::optional<double> real;       // a real field (float and double)
    };
    const Case cases[] = {
        {"1,5", {}, {}},        {"1,500", {}, {}}, {"12,345,678", {}, {}}, {"1.500,5", {}, {}},
        {"1.5", {}, 1.5},       {" 1.5", {}, 1.5}, {"1.5 ", {}, 1.5},      {"1e3", {}, 1000},
        {"0x10", {}, {}},       {"", {}, {}},      {"-", {}, {}},          {"1500", 1500, 1500},
        {"-7", -7, -7},         {" 42 ", 42, 42},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        for (int type : {3, 5}) {
            const auto v = codec::parse_text(type, text);
            EXPECT_EQ(v.has_value(), c.integer.has_value()) << type << " '" << c.text << "'";
            if (v && c.integer)
                EXPECT_EQ(v->as_integer(), *c.integer) << type << " '" << c.text << "'";
        }
        for (int type : {6, 7}) {
            const auto v = codec::parse_text(type, text);
            EXPECT_EQ(v.has_value(), c.real.has_value()) << type << " '" << c.text << "'";
            if (v && c.real)
                EXPECT_DOUBLE_EQ(v->as_real(), *c.real) << type << " '" << c.text << "'";
        }
        // A page's weight field with decimals reads the text as a real.
        EXPECT_EQ(parse_real(text), c.real) << "'" << c.text << "'";
    }
}

TEST(ValueCodec, WireRegistersMostSignificantFirst)
{
    struct Case {
        int type;
        const char* text;
        const char* wire;  // hex
        const char* shown; // the text decoded from the wire
        bool fits;
    };
    const Case cases[] = {
        // A byte travels in its register's low half.
        {1, "200", "00c8", "200", true},
        {1, "-1", "00ff", "255", true},
        {1, "300", "002c", "44", true},
        {2, "4660", "1234", "4660", true},
        {2, "65535", "ffff", "65535", true},
        {3, "-2", "fffe", "-2", true},
        {3, "-32768", "8000", "-32768", true},
        {4, "305419896", "12345678", "305419896", true},
        {4, "4294967295", "ffffffff", "4294967295", true},
        {5, "-1", "ffffffff", "-1", true},
        {5, "-2147483648", "80000000", "-2147483648", true},
        {6, "1.5", "3fc00000", "1.5", true},
        {6, "-2.25", "c0100000", "-2.25", true},
        // Type 7: one register of ten-thousandths, rounded, held to 0..65535.
        {7, "1.2345", "3039", "1.2345", true},
        {7, "0", "0000", "0", true},
        {7, "6.5535", "ffff", "6.5535", true},
        {7, "1.23456", "303a", "1.2346", true},
        {7, "0.00004", "0000", "0", true},
        {7, "6.55351", "ffff", "6.5535", false},
        {7, "7", "ffff", "6.5535", false},
        {7, "-0.5", "0000", "0", false},
        {7, "-0.00001", "0000", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " '" << c.text << "'");
        const Value v = parsed(c.type, c.text);
        const QByteArray wire = codec::to_wire(v);
        EXPECT_EQ(wire.toHex(), QByteArray(c.wire));
        EXPECT_EQ(wire.size(), 2 * codec::wire_registers(c.type));
        EXPECT_EQ(codec::fits_wire(v), c.fits);
        const auto back = codec::from_wire(c.type, wire);
        ASSERT_TRUE(back);
        EXPECT_EQ(codec::to_text(*back).value_or("none"), c.shown);
    }

    // Only the low half of a byte's register counts.
    EXPECT_EQ(codec::to_text(*codec::from_wire(1, hex("ab07"))), "7");
    // Anything but the type's register count is refused.
    struct Size {
        int type;
        const char* bytes;
    };
    for (const Size s : {Size{1, "07"}, Size{2, "123456"}, Size{3, ""}, Size{4, "1234"}, Size{6, "3fc0"},
                         Size{7, "000000000000f43f"}, Size{7, "30"}})
        EXPECT_FALSE(codec::from_wire(s.type, hex(s.bytes))) << s.type << " " << s.bytes;
    for (const Size s : {Size{1, "0707"}, Size{2, "12"}, Size{4, "123456"}, Size{7, "3039"}})
        EXPECT_FALSE(codec::from_image(s.type, hex(s.bytes), kLow)) << s.type << " " << s.bytes;
}

TEST(ValueCodec, FloatTextsGiveBackTheSameBits)
{
    // The shown text of any finite float reads back to its very bits, so
    // decoding and re-sending a value never drifts.
    std::vector<quint32> patterns = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000,
                                     0x7F7FFFFF, 0xFF7FFFFF, 0x3F800001, 0x3DCCCCCD, 0x4B800001};
    for (quint32 bits = 0x00012345; bits < 0x7F800000; bits += 0x00F0F0F1) {
        patterns.push_back(bits);
        patterns.push_back(bits | 0x80000000);
    }
    for (const quint32 bits : patterns) {
        const auto v = codec::from_wire(6, QByteArray::fromHex(QByteArray::number(bits, 16).rightJustified(8, '0')));
        ASSERT_TRUE(v);
        const auto text = codec::to_text(*v);
        ASSERT_TRUE(text) << std::hex << bits;
        const auto again = codec::parse_text(6, *text);
        ASSERT_TRUE(again) << text->toStdString();
        // Only the sign of a zero is not shown.
        EXPECT_EQ(again->bits(), bits == 0x80000000 ? 0u : bits) << text->toStdString();
    }
    // Just past the largest float's text a float would be infinite.
    EXPECT_TRUE(codec::parse_text(6, "-3.4028235677973E38"));
    EXPECT_FALSE(codec::parse_text(6, "3.4028235677974E38"));
    EXPECT_FALSE(codec::parse_text(6, "1e-50")); // not silently cleared
    // Infinity and NaN have no text, yet move between image and wire unchanged.
    for (const char* bits : {"7f800000", "ff800000", "7fc00001"}) {
        const auto v = codec::from_wire(6, hex(bits));
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->finite());
        EXPECT_FALSE(codec::to_text(*v)) << bits;
        EXPECT_EQ(codec::to_wire(*codec::from_image(6, codec::to_image(*v, kLow), kLow)).toHex(), QByteArray(bits));
    }
    const auto nan7 = codec::from_image(7, hex("000000000000f87f"), kLow);
    ASSERT_TRUE(nan7);
    EXPECT_FALSE(codec::to_text(*nan7));
    EXPECT_FALSE(codec::fits_wire(*nan7));
    EXPECT_EQ(codec::to_wire(*nan7).toHex(), QByteArray("0000"));
}

TEST(ValueCodec, Type7RegisterAndDoubleAgree)
{
    // Every register value, stored as the double and sent again, is itself,
    // and its text is what a block read of that double shows.
    for (int w = 0; w <= 65535; w += 7) {
        const QByteArray wire = QByteArray(1, char(w >> 8)) + char(w & 0xFF);
        const auto v = codec::from_wire(7, wire);
        ASSERT_TRUE(v) << w;
        EXPECT_EQ(v->as_real(), w / 10000.0);
        const auto stored = codec::from_image(7, codec::to_image(*v, kLow), kLow);
        ASSERT_TRUE(stored) << w;
        ASSERT_EQ(codec::to_wire(*stored), wire) << w;
        const auto text = codec::to_text(*stored);
        ASSERT_TRUE(text);
        EXPECT_EQ(codec::to_wire(parsed(7, text->toLatin1().constData())), wire) << text->toStdString();
    }
}

TEST(ValueCodec, ValuesMadeFromNumbers)
{
    struct Case {
        int type;
        double number;
        const char* shown;
    };
    const Case cases[] = {
        {2, 1234.4, "1234"}, {2, 1234.5, "1235"}, {3, -1.6, "-2"}, {1, 257, "1"},
        {4, 8388608 + 2146304, "10534912"}, {5, -2147483649.0, "2147483647"}, {6, 0.1, "0.100000001490116"},
        {7, 1.2345, "1.2345"}, {2, std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codec::to_text(Value::real(c.type, c.number)).value_or("none"), c.shown) << c.type << " " << c.number;
    EXPECT_EQ(Value::integer(3, 65535).as_integer(), -1);
    EXPECT_EQ(Value::integer(4, -1).as_integer(), 4294967295LL);
    EXPECT_EQ(Value::integer(7, 3).as_real(), 3.0);
    EXPECT_FALSE(Value::real(6, 1e39).finite());
}

} // namespace
} // namespace qv::test
