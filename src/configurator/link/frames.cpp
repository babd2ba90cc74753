/*
 * Builds Modbus RTU requests and judges the bytes that come back for them. Every builder starts
 * from the same address and function pair and appends its fields high byte first; the register,
 * command and boot writes all pass through frame_write_registers, and none adds the CRC. For
 * received bytes, answer_length tells where the answer ends, crc_ok checks its seal and
 * answer_fits compares it with the request. No state is kept between calls, so the request passed
 * in is what ties an answer to its question.
 */
#include "link/frames.h"

#include <algorithm>

namespace qv {

namespace {
void put16(QByteArray& f, std::uint16_t v)
{
    f.append(char(v >> 8));
    f.append(char(v & 0xFF));
}

void put32(QByteArray& f, std::uint32_t v)
{
    put16(f, std::uint16_t(v >> 16));
    put16(f, std::uint16_t(v & 0xFFFF));
}

QByteArray head(std::uint8_t addr, std::uint8_t function)
{
    QByteArray f;
    // A write of a full 32-byte record takes 42 bytes, 44 with its CRC, so such a frame grows
    // without reallocating.
    f.reserve(48);
    f.append(char(addr));
    f.append(char(function));
    return f;
}
} // namespace

std::uint16_t crc16(const char* data, qsizetype size)
{
    std::uint16_t crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        // The cast matters where char is signed: 0x80 would otherwise widen to 0xFF80 and disturb
        // the high byte of the crc.
        crc ^= std::uint8_t(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

QByteArray checksum(const QByteArray& frame)
{
    const std::uint16_t crc = crc16(frame);
    QByteArray out(2, '\0');
    // Opposite to put16: the CRC is the one field sent low byte first.
    out[0] = char(crc & 0xFF);
    out[1] = char(crc >> 8);
    return out;
}

bool crc_ok(const QByteArray& frame)
{
    const qsizetype n = frame.size();
    if (n < 4)
        return false;
    const std::uint16_t got = std::uint16_t(std::uint8_t(frame[n - 1]) * 256 + std::uint8_t(frame[n - 2]));
    return crc16(frame.constData(), n - 2) == got;
}

QString ansitohex(const QByteArray& bytes, qsizetype count)
{
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype n = std::min(count, bytes.size());
    QString out;
    // Five characters a byte: a space, 0x and two digits.
    out.reserve(int(n * 5));
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = std::uint8_t(bytes[i]);
        out += QLatin1String(" 0x");
        out += QChar(digits[b >> 4]);
        out += QChar(digits[b & 0x0F]);
    }
    return out;
}

QByteArray frame_read_holding(std::uint8_t addr, std::uint16_t start, std::uint16_t count)
{
    QByteArray f = head(addr, fc::kReadHolding);
    put16(f, start);
    put16(f, count);
    return f;
}

QByteArray frame_write_registers(std::uint8_t addr, std::uint16_t start, const QByteArray& data)
{
    // Counts whole registers, so an odd last byte is dropped: five bytes give count 2 and four
    // bytes sent.
    const auto count = std::uint16_t(data.size() / 2);
    QByteArray f = head(addr, fc::kWriteMultiple);
    put16(f, start);
    put16(f, count);
    f.append(char(count * 2));
    f.append(data.left(count * 2));
    return f;
}

QByteArray frame_write_value(std::uint8_t addr, std::uint16_t reg, std::uint32_t value, bool wide)
{
    QByteArray data;
    // Wide 0x00012345 goes out as 00 01 23 45 in two registers; narrow keeps only the low half, 23
    // 45.
    if (wide)
        put32(data, value);
    else
        put16(data, std::uint16_t(value));
    return frame_write_registers(addr, reg, data);
}

QByteArray frame_read_record(std::uint8_t addr, std::uint16_t record, std::uint8_t data_bytes)
{
    QByteArray f = head(addr, fc::kReadFileRecord);
    f.append(char(data_bytes));
    f.append(char(0x06));
    put16(f, 1); // file 1
    put16(f, record);
    // The length field counts registers: 32 data bytes give 16.
    put16(f, std::uint16_t(data_bytes / 2));
    return f;
}

QByteArray frame_write_record(std::uint8_t addr, std::uint16_t record, const QByteArray& data)
{
    QByteArray f = head(addr, fc::kWriteFileRecord);
    // The 7 covers reference type (1), file (2), record (2) and length (2), so 32 data bytes give
    // 39.
    f.append(char(7 + data.size()));
    f.append(char(0x06));
    put16(f, 1);
    put16(f, record);
    put16(f, std::uint16_t(data.size() / 2));
    f.append(data);
    return f;
}

QByteArray frame_instrument_command(std::uint8_t addr, std::uint32_t argument, std::uint8_t command)
{
    QByteArray data;
    put32(data, argument);
    // The zero fills the high half of the third register: argument 5 with command 7 becomes 00 00
    // 00 05 00 07, count 3.
    data.append(char(0));
    data.append(char(command));
    return frame_write_registers(addr, kInstrumentCommandRegister, data);
}

QByteArray frame_config_command(std::uint8_t addr, std::uint16_t reg, std::uint8_t command)
{
    QByteArray data;
    data.append(char(0));
    data.append(char(command));
    return frame_write_registers(addr, reg, data);
}

QByteArray frame_boot(std::uint8_t addr, const QByteArray& key)
{
    // Cutting and zero padding make the data exactly two registers, whatever the key's length.
    return frame_write_registers(addr, kBootRegister, key.left(4).leftJustified(4, '\0'));
}

bool answer_fits(const QByteArray& request, const QByteArray& answer, bool any_address)
{
    // True here means not ruled out yet, since address and function have not both arrived.
    if (request.size() < 2 || answer.size() < 2)
        return true;
    if (!any_address && answer[0] != request[0])
        return false;
    const quint8 fn = quint8(request[1]);
    const quint8 got = quint8(answer[1]);
    if (got == (fn | fc::kExceptionBit))
        return true;
    if (got != fn)
        return false;
    switch (fn) {
    case fc::kReadHolding:
        if (request.size() < 6 || answer.size() < 3)
            return true;
        // Request bytes 4 and 5 hold the register count: 10 registers must be answered with byte
        // count 20.
        return quint8(answer[2]) == 2 * (quint8(request[4]) * 256 + quint8(request[5]));
    case fc::kWriteMultiple: {
        // The answer names the start and count written, as far as it has come.
        const qsizetype n = std::min<qsizetype>({6, request.size(), answer.size()});
        // Address and function were judged above. Byte 6 is left out because the request has its
        // byte count there and the answer its CRC.
        for (qsizetype i = 2; i < n; ++i)
            if (answer[i] != request[i])
                return false;
        return true;
    }
    // A record read's header bytes are the instrument's to word; its data
    // are counted once the frame is whole. Anything from the addressed
    // instrument under 0x15 acknowledges a record write.
    case fc::kReadFileRecord:
    case fc::kWriteFileRecord:
    default: return true;
    }
}

qsizetype record_data_wanted(const QByteArray& request)
{
    if (request.size() < 3 || quint8(request[1]) != fc::kReadFileRecord)
        return -1;
    return quint8(request[2]);
}

namespace {
// The first length from `from` whose last two bytes are the CRC of the
// rest, within what has arrived; 0 while none is, -1 once `longest` bytes
// came without one.
qsizetype first_sealed(const QByteArray& bytes, qsizetype from, qsizetype longest)
{
    const qsizetype n = std::min(bytes.size(), longest);
    // The CRC is computed afresh for each length, shortest first; `longest` bounds that work.
    for (qsizetype len = from; len <= n; ++len)
        if (crc16(bytes.constData(), len - 2) == quint16(quint8(bytes[len - 2]) | (quint8(bytes[len - 1]) << 8)))
            return len;
    return bytes.size() >= longest ? -1 : 0;
}
} // namespace

qsizetype answer_length(const QByteArray& request, const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return 0;
    const quint8 got = quint8(bytes[1]);
    const bool any = request.size() < 2;
    // With no request, the function is taken from the answer itself: 0x83 gives 0x03, which the
    // next test then recognises as an exception.
    const quint8 asked = any ? got & quint8(~fc::kExceptionBit) : quint8(request[1]);
    if (got == (asked | fc::kExceptionBit))
        return 5; // address, function + 0x80, code, CRC
    if (got != asked)
        return -1;
    switch (got) {
    case fc::kReadHolding:
        // Three bytes before the data and two of CRC: byte count 20 means 25 bytes in all.
        return bytes.size() < 3 ? 0 : 5 + qsizetype(quint8(bytes[2]));
    case fc::kWriteMultiple:
        return 8;
    case fc::kReadFileRecord: {
        // Its header's lengths are the instrument's to word; the data are as many as asked.
        const qsizetype wanted = record_data_wanted(request);
        // Five header bytes and two of CRC surround the data, so 32 wanted bytes make 39. Without
        // a request the end is searched for by CRC.
        return wanted >= 0 ? 7 + wanted : first_sealed(bytes, 7, 7 + kRecordBytes);
    }
    // The shortest acknowledgement is address, function and CRC. The limit is at least 44 bytes, a
    // full record's echo, and grows with a longer request.
    case fc::kWriteFileRecord:
        // Anything from the function on, up to the whole request echoed.
        return first_sealed(bytes, 4, std::max<qsizetype>(request.size(), 10 + kRecordBytes) + 2);
    default: return -1;
    }
}

} // namespace qv
