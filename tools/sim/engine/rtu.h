#pragma once
// The instrument's side of Modbus RTU: its CRC, the function codes and fixed
// registers it serves, and the shapes in which it may answer. Written apart
// from the configurator's frame code on purpose, so that a misreading of the
// protocol in one is not silently shared by the other.

#include <QByteArray>
#include <QString>

#include <optional>
#include <random>

namespace qv::sim::rtu {

inline constexpr quint8 kRead = 0x03;
inline constexpr quint8 kWrite = 0x10;
inline constexpr quint8 kReadRecord = 0x14;
inline constexpr quint8 kWriteRecord = 0x15;
inline constexpr quint8 kException = 0x80;

inline constexpr int kCommandRegister = 500;
inline constexpr int kBootRegister = 9900;
inline constexpr int kRecordBytes = 32;

// CRC-16 of Modbus RTU, table-driven.
quint16 crc(const char* data, qsizetype size);
inline quint16 crc(const QByteArray& b) { return crc(b.constData(), b.size()); }
// `body` with its two CRC bytes, low byte first.
QByteArray sealed(const QByteArray& body);
// At least four bytes, the last two the CRC of the rest.
bool intact(const QByteArray& frame);

// How the instrument words its answers where the protocol leaves room:
// `Echo` repeats a record write whole and fills a record read's header as
// the standard does; `Minimal` acknowledges a record write with address,
// function and one byte, and fills the record read's header bytes the
// configurator must not rely on with other values; `Mixed` picks one of
// those (or a record write echo cut anywhere) for each answer, from a seed.
enum class AnswerMode { Echo, Minimal, Mixed };
struct AnswerShapes {
    AnswerMode mode = AnswerMode::Echo;
    unsigned seed = 1;
};
// "echo", "minimal", "mixed" or "mixed=SEED".
std::optional<AnswerShapes> parse_answer_shapes(const QString& text);
QString answer_shapes_name(const AnswerShapes& s);

class AnswerShaper {
public:
    void set(const AnswerShapes& s)
    {
        shapes_ = s;
        random_.seed(s.seed);
    }
    const AnswerShapes& shapes() const { return shapes_; }
    // The answer body (no CRC) to a record read of `data` bytes.
    QByteArray record_read(quint8 address, const QByteArray& data);
    // The answer body to the record write `request` (as received, no CRC).
    QByteArray record_write(quint8 address, const QByteArray& request);

private:
    AnswerMode pick(); // Echo or Minimal: Mixed resolved per answer
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    AnswerShapes shapes_;
    std::mt19937 random_ {1};
};

} // namespace qv::sim::rtu
