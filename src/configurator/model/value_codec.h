#pragma once
// The value of one parameter entry in its three forms: the bytes it occupies
// in the parameter image, the registers it travels in, and its text. Every
// conversion between them lives here, so a value is parsed once and the
// editor, the link and the simulator cannot disagree about it.
//
// Entry types: 1 byte, 2 unsigned 16, 3 signed 16, 4 unsigned 32, 5 signed
// 32, 6 IEEE float 32, 7 double (8 bytes in the image, but a single
// register in ten-thousandths when read or written on its own). Whether a
// type stores anything at all depends on the build (type 7 only in build C):
// that is the model's business, not the codec's.
//
// Integers that do not fit their type are cut to its width, as the image
// and the wire have always done: "-1" as type 2 is 65535, "65536" is 0.
//
// The text is the plain value: an integer count, or a float's shortest
// text. A channel's decimals (ParameterModel::formatta_decimali) are put
// into an integer text afterwards, for display only; the codec never sees
// them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qv::codec {

enum class ByteOrder { LowFirst, HighFirst };

// Where a type's bytes lie in the image, counted from the entry's offset.
struct ImageSpan {
    int from = 0;
    int size = 0;
};

// Types 1 to 7; anything else has no value.
bool known_type(int type);
// A byte sits at the entry's offset when low byte first, one further when
// high byte first (the low half of its register). Empty for unknown types.
ImageSpan image_span(int type, ByteOrder order);
// Registers of a single read or write: 2 for types 4..6, otherwise 1.
int wire_registers(int type);

// One value of a known type, kept as the bit pattern it is stored with:
// integers already cut to their width, floats and doubles bit for bit (so
// moving a value between image and wire never alters it).
class Value {
public:
    Value() = default;
    // The integer cut to the type's width (types 1..5; for 6 and 7 it is
    // taken as a real).
    static Value integer(int type, qint64 n);
    // The real rounded to float for type 6; integer types get it rounded
    // to the nearest integer first.
    static Value real(int type, double d);
    static Value from_bits(int type, quint64 bits);

    int type() const { return type_; }
    quint64 bits() const { return bits_; }
    bool is_real() const { return type_ == 6 || type_ == 7; }
    // Signed types sign-extended; reals truncated toward zero.
    qint64 as_integer() const;
    double as_real() const;
    bool finite() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    Value(int type, quint64 bits) : type_(type), bits_(bits) {}
    int type_ = 0;
    quint64 bits_ = 0;
};

// C locale only (leading and trailing blanks allowed, as QLocale::c()
// reads numbers): integer types take integer text, types 6 and 7 decimal
// text. None for an unknown type, bad text, a number beyond 64 bits, a
// float beyond its range, or infinity and NaN.
std::optional<Value> parse_text(int type, const QString& text);
// None for infinity and NaN, which never become a value text.
std::optional<QString> to_text(const Value& value);
// Shortest text of a real with up to 15 significant digits, "." as
// separator and an "E" exponent for very large or small values.
QString real_text(double v);

// Exactly image_span(type, order).size bytes.
QByteArray to_image(const Value& value, ByteOrder order);
// None unless `bytes` is exactly the span of a known type.
std::optional<Value> from_image(int type, QByteArrayView bytes, ByteOrder order);

// Register bytes, most significant first. A byte goes in the register's low
// half with 0 above it; type 7 goes as one register in ten-thousandths,
// rounded and held to 0..65535 (NaN as 0).
QByteArray to_wire(const Value& value);
// False when a type 7 value would be held on the wire: below 0 or above
// 6.5535 (or not finite). A write refuses such a value instead of sending
// a different one.
bool fits_wire(const Value& value);
// None unless `bytes` is exactly 2 * wire_registers(type) of a known type.
// A byte takes the register's low half.
std::optional<Value> from_wire(int type, QByteArrayView bytes);

} // namespace qv::codec
