#pragma once
// Modbus RTU frames as plain functions over byte strings. Requests are built
// without their CRC: the worker appends it just before sending.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace qv {

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final XOR.
std::uint16_t crc16(const char* data, qsizetype size);
inline std::uint16_t crc16(const QByteArray& bytes) { return crc16(bytes.constData(), bytes.size()); }

// The two CRC bytes to append, low byte first.
QByteArray checksum(const QByteArray& frame);

// True when the last two bytes of a received frame (at least four bytes) are
// the CRC of the rest, low byte first.
bool crc_ok(const QByteArray& frame);

// Whether the bytes received so far (at least two) can be the answer to
// `request` (as sent, without its CRC): from its address unless
// `any_address`, with its function code or that code's exception, and for a
// normal answer the byte count a read implies or the start and count a
// register write names. A record read's header is not judged (its data are
// counted once complete), and any 0x15 answer acknowledges a record write.
// Modbus RTU numbers no transaction: where the shape cannot tell an answer
// from one to an earlier request, the engine's attempt generation and the
// quiet after a miss do. An empty `request` accepts any shape.
bool answer_fits(const QByteArray& request, const QByteArray& answer, bool any_address);

// The data bytes a record read request asks for (its third byte), or -1
// for any other request.
qsizetype record_data_wanted(const QByteArray& request);

// How long the answer at the start of `bytes` is, told by its own bytes and
// by `request` (as sent, without its CRC; empty: any request): its length
// in bytes, which may be more than has arrived; 0 when too few bytes came to
// tell; -1 when they start no answer the link takes to `request` (only a
// silence can end them). The length is its function's: a read's byte
// count, a register write's fixed eight bytes, an exception's five, a record
// read's data as asked for; a record write's acknowledgement is the
// instrument's to word, so it ends at the first byte that completes a CRC.
// Where a line's silences tell nothing (a network line), this ends a frame.
qsizetype answer_length(const QByteArray& request, const QByteArray& bytes);

// " 0x41 0x0A ..." of the first `count` bytes, for log lines.
QString ansitohex(const QByteArray& bytes, qsizetype count);

namespace fc {
inline constexpr std::uint8_t kReadHolding = 0x03;
inline constexpr std::uint8_t kWriteMultiple = 0x10;
inline constexpr std::uint8_t kReadFileRecord = 0x14;
inline constexpr std::uint8_t kWriteFileRecord = 0x15;
inline constexpr std::uint8_t kExceptionBit = 0x80;
} // namespace fc

inline constexpr std::uint16_t kInstrumentCommandRegister = 500;
inline constexpr std::uint16_t kBootRegister = 9900;
inline constexpr int kRecordBytes = 32;

// addr, 0x03, start, count (poll, configuration read, identification, single read).
QByteArray frame_read_holding(std::uint8_t addr, std::uint16_t start, std::uint16_t count);

// addr, 0x10, start, count, byte count, data. `data` holds whole registers.
QByteArray frame_write_registers(std::uint8_t addr, std::uint16_t start, const QByteArray& data);

// One parameter: four bytes high word first (count 2) when `wide`, else two.
QByteArray frame_write_value(std::uint8_t addr, std::uint16_t reg, std::uint32_t value, bool wide);

// The instrument's read-file-record layout: the third byte is the number of
// data bytes wanted (32 for a full record), not the standard sub-request size.
QByteArray frame_read_record(std::uint8_t addr, std::uint16_t record, std::uint8_t data_bytes);

// Write-file-record: byte count 7 + data, file 1, reference type 6.
QByteArray frame_write_record(std::uint8_t addr, std::uint16_t record, const QByteArray& data);

// Instrument command at register 500: argument big-endian, 0x00, command byte.
QByteArray frame_instrument_command(std::uint8_t addr, std::uint32_t argument, std::uint8_t command);

// Configuration command: one register holding 0x00, command code.
QByteArray frame_config_command(std::uint8_t addr, std::uint16_t reg, std::uint8_t command);

// Hands the instrument to its loader; `key` is the four-byte boot key.
QByteArray frame_boot(std::uint8_t addr, const QByteArray& key);

} // namespace qv
