/*
 * Seals and checks Modbus RTU frames with a CRC-16 and words the answers to record reads and
 * writes. The record answers are built as bodies without a CRC, so sealing them is a later step.
 * The wording follows the shapes set on the shaper; in Mixed mode each answer draws from a seeded
 * generator, so the same seed and the same order of requests give the same answers.
 */
#include "rtu.h"

#include <array>

namespace qv::sim::rtu {

namespace {

// Each entry is one byte value shifted out through eight steps of the reflected polynomial 0xA001;
// entry 1 becomes 0xC0C1.
constexpr std::array<quint16, 256> make_table()
{
    std::array<quint16, 256> t {};
    for (int i = 0; i < 256; ++i) {
        quint16 v = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? quint16((v >> 1) ^ 0xA001) : quint16(v >> 1);
        t[std::size_t(i)] = v;
    }
    return t;
}

constexpr std::array<quint16, 256> kTable = make_table();

} // namespace

quint16 crc(const char* data, qsizetype size)
{
    quint16 v = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i)
        v = quint16((v >> 8) ^ kTable[(v ^ quint8(data[i])) & 0xFF]);
    return v;
}

QByteArray sealed(const QByteArray& body)
{
    const quint16 v = crc(body);
    QByteArray out = body;
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
    return out;
}

bool intact(const QByteArray& frame)
{
    const qsizetype n = frame.size();
    if (n < 4)
        return false;
    const quint16 carried = quint16(quint8(frame[n - 2]) | (quint8(frame[n - 1]) << 8));
    return crc(frame.constData(), n - 2) == carried;
}

std::optional<AnswerShapes> parse_answer_shapes(const QString& text)
{
    const QString mode = text.section('=', 0, 0).trimmed().toLower();
    const QString seed = text.section('=', 1);
    AnswerShapes s;
    if (mode == QLatin1String("echo"))
        s.mode = AnswerMode::Echo;
    else if (mode == QLatin1String("minimal"))
        s.mode = AnswerMode::Minimal;
    else if (mode == QLatin1String("mixed"))
        s.mode = AnswerMode::Mixed;
    else
        return std::nullopt;
    if (text.contains('=')) {
        bool ok = false;
        s.seed = seed.toUInt(&ok);
        // A seed goes with mixed alone: "mixed=7" passes, while "echo=7" and "mixed=" are refused.
        if (!ok || s.mode != AnswerMode::Mixed)
            return std::nullopt;
    }
    return s;
}

QString answer_shapes_name(const AnswerShapes& s)
{
    switch (s.mode) {
    case AnswerMode::Echo: return QStringLiteral("echo");
    case AnswerMode::Minimal: return QStringLiteral("minimal");
    case AnswerMode::Mixed: return QStringLiteral("mixed=%1").arg(s.seed);
    }
    return {};
}

AnswerMode AnswerShaper::pick()
{
    if (shapes_.mode != AnswerMode::Mixed)
        return shapes_.mode;
    return below(2) ? AnswerMode::Minimal : AnswerMode::Echo;
}

QByteArray AnswerShaper::record_read(quint8 address, const QByteArray& data)
{
    const int n = int(data.size());
    QByteArray b;
    b.append(char(address));
    b.append(char(kReadRecord));
    // For 32 data bytes Echo writes 34 and 33 here, Minimal 32 and 16.
    if (pick() == AnswerMode::Echo) {
        b.append(char(n + 2)); // response length: the sub-response's bytes
        b.append(char(n + 1)); // its own length byte, counting the reference type
    } else {
        // Worded as the instrument's own request is: bytes, then registers.
        b.append(char(n));
        b.append(char(n / 2));
    }
    b.append(char(6));
    b.append(data);
    return b;
}

QByteArray AnswerShaper::record_write(quint8 address, const QByteArray& request)
{
    QByteArray b = request;
    b[0] = char(address);
    // One Mixed answer in three is cut, to a length between two bytes and the full request; the
    // rest split evenly between the two wordings.
    if (shapes_.mode == AnswerMode::Mixed && below(3) == 0)
        return b.left(2 + below(int(b.size()) - 1)); // the echo cut anywhere, even to nothing past the function
    if (pick() == AnswerMode::Echo)
        return b;
    // Address, function and the request's own length byte.
    return b.left(3);
}

} // namespace qv::sim::rtu
