/*
 * Converts a parameter value between text, image bytes and register bytes, with Value as the form
 * in the middle. A reader builds a Value from its input, and a writer turns that Value's bits into
 * the other form, so the two sides never convert directly into each other. The table in width
 * underlies the type checks: it gives 0 for an unknown type, which the conversions then refuse or
 * turn into empty output. Nothing is stored between calls.
 */
#include "model/value_codec.h"

#include "model/numbers.h"

#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace qv::codec {

namespace {

// Ten-thousandths per unit of a type 7 value in its single register.
constexpr double kRegisterScale = 10000.0;
constexpr double kRegisterMax = 65535.0;
constexpr float kFloatMax = std::numeric_limits<float>::max();
// Half a unit above the largest float: from here a float would be infinite.
constexpr double kBeyondFloat = 0x1.ffffffp127;

// Bytes of the stored pattern (a byte entry's span, a register's width...).
int width(int type)
{
    switch (type) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4:
    case 5:
    case 6: return 4;
    case 7: return 8;
    default: return 0;
    }
}

quint64 mask(int byte)
{
    // Shifting a 64-bit number by 64 is undefined, so eight bytes need their own case. Two bytes
    // give 0xFFFF, and zero bytes give 0.
    return byte >= 8 ? ~quint64(0) : (quint64(1) << (8 * byte)) - 1;
}

quint64 read_bits(QByteArrayView bytes, ByteOrder order)
{
    quint64 v = 0;
    const qsizetype n = bytes.size();
    for (qsizetype k = 0; k < n; ++k) {
        // Bytes 34 12 low first and 12 34 high first both read as 0x1234. The cast to quint8 below
        // keeps a negative char from spreading its sign over the bits already gathered.
        const qsizetype i = order == ByteOrder::LowFirst ? n - 1 - k : k;
        v = (v << 8) | static_cast<quint8>(bytes[i]);
    }
    return v;
}

QByteArray write_bits(quint64 v, int n, ByteOrder order)
{
    QByteArray out(n, '\0');
    for (int k = 0; k < n; ++k) {
        // The loop peels off the lowest byte first, so the position climbs for low first and
        // descends for high first. Bits above n bytes are dropped.
        const int i = order == ByteOrder::LowFirst ? k : n - 1 - k;
        out[i] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return out;
}

double scaled(const Value& value)
{
    return value.as_real() * kRegisterScale;
}

} // namespace

bool known_type(int type)
{
    return width(type) > 0;
}

ImageSpan image_span(int type, ByteOrder order)
{
    if (type == 1)
        return {order == ByteOrder::LowFirst ? 0 : 1, 1};
    return {0, width(type)};
}

int wire_registers(int type)
{
    return (type >= 4 && type <= 6) ? 2 : 1;
}

// ---- values ---------------------------------------------------------------------

Value Value::integer(int type, qint64 n)
{
    if (type == 6 || type == 7)
        return real(type, static_cast<double>(n));
    // Going through unsigned keeps the two's complement pattern: -1 as type 3 is stored as 0xFFFF,
    // and as_integer turns it back into -1.
    return {type, static_cast<quint64>(n) & mask(width(type))};
}

Value Value::real(int type, double d)
{
    if (type == 6)
        return {type, std::bit_cast<quint32>(static_cast<float>(d))};
    if (type == 7)
        return {type, std::bit_cast<quint64>(d)};
    if (!std::isfinite(d))
        return integer(type, 0);
    // Beyond 64 bits nothing of the low bits is left to keep.
    constexpr double limit = 9.2e18;
    // The limit stays below 2^63, about 9.22e18, so llround's result fits. Halves round away from
    // zero: 2.5 becomes 3 and -2.5 becomes -3.
    return integer(type, std::llround(std::clamp(d, -limit, limit)));
}

Value Value::from_bits(int type, quint64 bits)
{
    // Clearing the surplus bits matters for equality, which compares the whole 64-bit pattern.
    return {type, bits & mask(width(type))};
}

qint64 Value::as_integer() const
{
    switch (type_) {
    // The stored bits are zero above the type's width, so the sign returns only through the narrow
    // cast: 0xFFFE reads as -2.
    case 3: return static_cast<qint16>(bits_);
    case 5: return static_cast<qint32>(bits_);
    case 6:
    case 7: {
        const double d = as_real();
        return std::isfinite(d) ? static_cast<qint64>(std::clamp(d, -9.2e18, 9.2e18)) : 0;
    }
    default: return static_cast<qint64>(bits_);
    }
}

double Value::as_real() const
{
    if (type_ == 6)
        return std::bit_cast<float>(static_cast<quint32>(bits_));
    if (type_ == 7)
        return std::bit_cast<double>(bits_);
    return static_cast<double>(as_integer());
}

bool Value::finite() const
{
    return !is_real() || std::isfinite(as_real());
}

// ---- text -------------------------------------------------------------------------

std::optional<Value> parse_text(int type, const QString& text)
{
    if (type == 6) {
        const auto parsed = parse_real(text);
        if (!parsed || std::fabs(*parsed) >= kBeyondFloat)
            return std::nullopt;
        const double d = *parsed;
        // The text of the largest floats lies just above the maximum, yet
        // rounds to it: it must read back as the value it was shown for.
        const float f = std::fabs(d) <= kFloatMax ? static_cast<float>(d) : d < 0 ? -kFloatMax : kFloatMax;
        // "1E-50" turns into 0 as a float and is refused here, while a typed "0" passes because d
        // is 0 too.
        if (f == 0 && d != 0)
            return std::nullopt; // too small for a float: refused rather than cleared
        return Value::real(type, f);
    }
    if (type == 7) {
        const auto d = parse_real(text);
        if (!d)
            return std::nullopt;
        return Value::real(type, *d);
    }
    if (!known_type(type))
        return std::nullopt;
    const auto n = parse_integer(text);
    if (!n)
        return std::nullopt;
    return Value::integer(type, *n);
}

QString real_text(double v)
{
    QString s = QLocale::c().toString(v, 'g', 15);
    const int e = s.indexOf(u'e');
    if (e < 0)
        return s;
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    if (exponent.startsWith(u'+') || negative)
        exponent.remove(0, 1);
    // Leading zeros go but one digit always stays: "1e-05" becomes "1E-5" and "1e+20" becomes
    // "1E20".
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
}

std::optional<QString> to_text(const Value& value)
{
    if (!known_type(value.type()) || !value.finite())
        return std::nullopt;
    if (value.is_real())
        return real_text(value.as_real());
    return QString::number(value.as_integer());
}

// ---- image --------------------------------------------------------------------------

QByteArray to_image(const Value& value, ByteOrder order)
{
    const int n = image_span(value.type(), order).size;
    // A byte yields the same single byte in either order; where it lands is told by image_span's
    // from, which the caller has to add.
    return write_bits(value.bits(), n, order);
}

std::optional<Value> from_image(int type, QByteArrayView bytes, ByteOrder order)
{
    const int n = image_span(type, order).size;
    // Without the zero test, an unknown type with empty bytes would match on size and yield a
    // value.
    if (n == 0 || bytes.size() != n)
        return std::nullopt;
    return Value::from_bits(type, read_bits(bytes, order));
}

// ---- wire ---------------------------------------------------------------------------

QByteArray to_wire(const Value& value)
{
    const int type = value.type();
    if (!known_type(type))
        return {};
    if (type == 7) {
        const double s = scaled(value);
        // NaN passes through clamp unchanged and llround has no defined result for it, hence the
        // separate test. As an example, 1.23456 scales to 12345.6 and goes out as 12346.
        const quint64 r = std::isnan(s) ? 0 : static_cast<quint64>(std::llround(std::clamp(s, 0.0, kRegisterMax)));
        return write_bits(r, 2, ByteOrder::HighFirst);
    }
    return write_bits(value.bits(), 2 * wire_registers(type), ByteOrder::HighFirst);
}

bool fits_wire(const Value& value)
{
    if (value.type() != 7)
        return known_type(value.type());
    const double d = value.as_real();
    // The check looks at the scaled value before rounding, so 6.55353 (65535.3) is refused
    // although it would round to 65535. Integer types always fit, being cut to their width
    // already.
    return std::isfinite(d) && d >= 0 && scaled(value) <= kRegisterMax;
}

std::optional<Value> from_wire(int type, QByteArrayView bytes)
{
    if (!known_type(type) || bytes.size() != 2 * wire_registers(type))
        return std::nullopt;
    const quint64 registers = read_bits(bytes, ByteOrder::HighFirst);
    // Only four decimals survive the wire: 1.23456 sent as 12346 comes back as 1.2346.
    if (type == 7)
        return Value::real(type, static_cast<double>(registers) / kRegisterScale);
    // For a byte the mask in from_bits discards the upper half of the register, so 0x012A becomes
    // 0x2A.
    return Value::from_bits(type, registers);
}

} // namespace qv::codec
