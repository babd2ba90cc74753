/*
 * Builds settings backups in memory, takes them apart again, and moves them to and from disk.
 * Reading goes in two steps: read_header finds the header and names the family, program and
 * release, and read_slices then cuts out the blocks using that header and the block sizes of the
 * matching definition. Refusals come back as text in the result. A checksum that does not match is
 * no refusal: it is only flagged beside the slices.
 */
#include "model/backup_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qv::backup {

namespace {

bool two_digits(QByteArrayView b, qsizetype at)
{
    return at >= 0 && at + 2 <= b.size() && b[at] >= '0' && b[at] <= '9' && b[at + 1] >= '0' && b[at + 1] <= '9';
}

QString latin(QByteArrayView b, qsizetype at, qsizetype n)
{
    return QString::fromLatin1(b.sliced(at, n));
}

bool printable(QByteArrayView b)
{
    for (const char c : b)
        if (quint8(c) < 0x20 || quint8(c) > 0x7E)
            return false;
    return true;
}

// A family of build A whose file layout is fixed: its header must sit
// where that family's file puts it.
bool known_family_a(const QString& f)
{
    return f == QLatin1String("KRV") || f == QLatin1String("626") || f == QLatin1String("410");
}

} // namespace

// Starts at byte 2 because a backup keeps the sum itself in bytes 0 and 1. Setup bytes 9, 9, 3, 4
// therefore give 7, and a block of two bytes or fewer gives 0.
quint16 checksum(QByteArrayView setup)
{
    quint16 sum = 0;
    for (qsizetype i = 2; i < setup.size(); ++i)
        sum = quint16(sum + quint8(setup[i]));
    return sum;
}

Written make_file(const WriteInput& in)
{
    const int header = in.long_file ? kLongHeader : kShortHeader;
    const int length = in.long_file ? kLongLength : kShortLength;
    // Either block may be empty, but not both. A negative size beside a positive one passes here
    // and is caught by the range checks below.
    if (in.setup <= 0 && in.config <= 0)
        return {{}, QStringLiteral("no definition loaded")};
    if (in.setup < 0 || in.setup > header)
        return {{}, QStringLiteral("SETUP block of %1 bytes does not fit").arg(in.setup)};
    if (in.config < 0 || in.config > kMaxConfig)
        return {{}, QStringLiteral("CONFIG block of %1 bytes does not fit").arg(in.config)};
    if (qsizetype(in.setup) + in.config > in.image.size())
        return {{}, QStringLiteral("image shorter than its definition")};
    if (in.family.size() != 3 || in.firmware_code.size() != 4)
        return {{}, QStringLiteral("no family or firmware code")};

    // Built at the long length and cut at the end, so both sizes share the code below. What no
    // block covers stays 0xFF. The largest CONFIG block just fits the short file: 256 + 12 + 116 =
    // 384.
    QByteArray b(kLongLength, char(0xFF));
    for (int i = 0; i < in.setup; ++i)
        b[i] = in.image[i];
    // Summed over the image, then stored low byte first over the first two bytes copied above:
    // 0x1234 becomes 34 12.
    const quint16 sum = checksum(in.image.first(in.setup));
    b[0] = char(sum & 0xFF);
    b[1] = char(sum >> 8);

    // Twelve characters: family "KRV" with firmware code "1203" gives "PKRV12REL 03".
    const QString text = QStringLiteral("P") + in.family + in.firmware_code.left(2) + QStringLiteral("REL ")
        + in.firmware_code.mid(2, 2);
    const QByteArray head = text.toLatin1();
    for (int i = 0; i < head.size(); ++i)
        b[header + i] = head[i];
    // The CONFIG block follows the SETUP block in the image. Its byte 4 lands right behind the
    // header, at header + 12.
    for (int i = kConfigSkipped; i < in.config; ++i)
        b[header + 12 + i - kConfigSkipped] = in.image[in.setup + i];
    b.truncate(length);
    return {b, {}};
}

HeaderRead read_header(QByteArrayView file, const BuildProfile& profile)
{
    HeaderRead r;
    // Unless the build fixes the long layout, the size decides: 384 bytes puts the header at 256,
    // 896 bytes at 768.
    const bool long_file = profile.backup.header_always_long || file.size() >= 512;
    const int at = long_file ? kLongHeader : kShortHeader;
    // Covers the fixed offsets read below, none of which lies beyond at + 11; sliced() must not be
    // called out of range.
    if (file.size() < at + kTail) {
        r.refusal = QStringLiteral("%1 bytes, header at %2").arg(file.size()).arg(at);
        return r;
    }
    if (file[at] != 'P' || file.sliced(at + 6, 4) != QByteArrayView("REL ")) {
        r.refusal = QStringLiteral("no header at %1").arg(at);
        return r;
    }
    // Both numbers are known to be two ASCII digits from here on, so toInt() below yields 0 to 99.
    if (!two_digits(file, at + 4) || !two_digits(file, at + 10)) {
        r.refusal = QStringLiteral("program or release not two digits");
        return r;
    }
    const QByteArrayView family_bytes = file.sliced(at + 1, 3);
    if (!printable(family_bytes)) {
        r.refusal = QStringLiteral("family not text");
        return r;
    }
    Header h;
    h.at = at;
    h.family = latin(file, at + 1, 3);
    h.program = latin(file, at + 4, 2);
    h.release = latin(file, at + 10, 2);
    h.program_number = h.program.toInt();
    h.release_number = h.release.toInt();

    // A profile without a family accepts any; the flag lets the caller tell this refusal from a
    // damaged file.
    if (profile.backup.family && h.family != QLatin1String(profile.backup.family)) {
        r.refusal = QStringLiteral("family ") + h.family;
        r.wrong_family = true;
        r.family = h.family;
        return r;
    }
    // A header where this family's file never puts it is not one of ours.
    if (!profile.backup.header_always_long && (profile.backup.family || known_family_a(h.family))
        && profile.long_backup(h.family, h.program_number) != long_file) {
        r.refusal = QStringLiteral("header of %1 at %2").arg(h.family).arg(at);
        return r;
    }
    r.header = h;
    return r;
}

// The sizes must belong to the release named in the header; other sizes would cut the blocks at
// the wrong places.
SlicesRead read_slices(QByteArrayView file, const Header& header, int setup, int config)
{
    SlicesRead r;
    if (setup < 0 || setup > header.at) {
        r.refusal = QStringLiteral("SETUP block of %1 bytes does not fit").arg(setup);
        return r;
    }
    if (config < 0 || config > kMaxConfig) {
        r.refusal = QStringLiteral("CONFIG block of %1 bytes does not fit").arg(config);
        return r;
    }
    const qsizetype config_from = qsizetype(header.at) + 12;
    // A CONFIG block of four bytes or fewer leaves nothing in the file, hence the floor of 0.
    const qsizetype config_bytes = std::max(0, config - kConfigSkipped);
    if (file.size() < config_from + config_bytes || file.size() < setup) {
        r.refusal = QStringLiteral("file too short");
        return r;
    }
    Slices s;
    s.setup = file.first(setup).toByteArray();
    s.config = file.sliced(config_from, config_bytes).toByteArray();
    const quint16 sum = checksum(file.first(setup));
    // The casts matter where char is signed: a stored 0xF0 would otherwise compare as a negative
    // number. A block under two bytes has no room for a stored sum and passes.
    s.checksum_ok = setup < 2 || (quint8(file[0]) == (sum & 0xFF) && quint8(file[1]) == (sum >> 8));
    r.slices = s;
    return r;
}

std::optional<QByteArray> read_whole(const QString& path, QString* why)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (why)
            *why = QStringLiteral("not found");
        return std::nullopt;
    }
    if (info.size() > kMaxFileBytes) {
        if (why)
            *why = QStringLiteral("%1 bytes").arg(info.size());
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = f.errorString();
        return std::nullopt;
    }
    // The file may have grown since it was measured.
    QByteArray bytes = f.read(kMaxFileBytes + 1);
    // Asking for one byte past the limit is what reveals a file that is too long; one of exactly
    // kMaxFileBytes passes.
    if (bytes.size() > kMaxFileBytes) {
        if (why)
            *why = QStringLiteral("more than %1 bytes").arg(kMaxFileBytes);
        return std::nullopt;
    }
    return bytes;
}

bool write_whole(const QString& path, const QByteArray& bytes, QString* why)
{
    QSaveFile f(path);
    // The steps run in order and stop at the first failure. The target is replaced only by
    // commit(), after every byte was accepted.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (why)
            *why = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

} // namespace qv::backup
