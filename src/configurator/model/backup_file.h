#pragma once
// The settings backup file: the SETUP block, padding, a twelve-byte text
// header naming family, program and release, then the CONFIG block without
// its first four bytes. Pure functions over bytes; reading and writing the
// file itself are whole-file operations beside them.

#include "builds/profile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qv::backup {

inline constexpr int kShortHeader = 256;
inline constexpr int kShortLength = 384;
inline constexpr int kLongHeader = 768;
inline constexpr int kLongLength = 896;
inline constexpr int kTail = 128;            // length minus header position, both sizes
inline constexpr int kMaxConfig = 120;       // the CONFIG block that fits in the tail
inline constexpr int kConfigSkipped = 4;     // leading CONFIG bytes never saved
inline constexpr qint64 kMaxFileBytes = 64 * 1024;

// The sum of setup bytes 2 .. end, modulo 65536.
quint16 checksum(QByteArrayView setup);

struct WriteInput {
    QByteArrayView image;  // the parameter image
    int setup = 0;         // S: bytes of the SETUP block
    int config = 0;        // C: bytes of the CONFIG block
    QString family;        // three characters
    QString firmware_code; // four digits: program then release
    bool long_file = false;
};

struct Written {
    QByteArray bytes;
    QString refusal; // empty when the bytes are good to save
    bool ok() const { return refusal.isEmpty(); }
};
Written make_file(const WriteInput& in);

struct Header {
    int at = 0;        // H
    QString family;    // three characters as found
    QString program;   // PP, two digits
    QString release;   // mm, two digits
    int program_number = 0;
    int release_number = 0;
};

struct HeaderRead {
    std::optional<Header> header;
    QString refusal;          // why the file cannot be restored
    bool wrong_family = false; // the refusal names the family found
    QString family;
};
// Everything that can be checked before the definition of the file's
// release is loaded.
HeaderRead read_header(QByteArrayView file, const BuildProfile& profile);

struct Slices {
    QByteArray setup;  // file bytes 0 .. S - 1
    QByteArray config; // image bytes S + 4 .. S + C - 1
    bool checksum_ok = false;
};
struct SlicesRead {
    std::optional<Slices> slices;
    QString refusal;
};
// The blocks under the sizes of the loaded definition.
SlicesRead read_slices(QByteArrayView file, const Header& header, int setup, int config);

// The file's bytes, or none with the reason; a file over kMaxFileBytes is
// refused without being read.
std::optional<QByteArray> read_whole(const QString& path, QString* why);
// Replaces the file whole through a temporary file: a failure leaves the
// old file as it was.
bool write_whole(const QString& path, const QByteArray& bytes, QString* why);

} // namespace qv::backup
