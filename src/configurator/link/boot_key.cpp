/*
 * Rereads the override file at each call; a missing or malformed one silently yields the default.
 */
#include "link/boot_key.h"

#include "platform/program_folder.h"

#include <QFile>

namespace qv {

QByteArray boot_key()
{
    QFile f(program_folder() + "bootkey.txt");
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray line = f.readLine(64).trimmed();
        // Inner spaces fail too: "AB D" gives the default.
        const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return c > 0x20 && c < 0x7F; });
        if (line.size() == 4 && ascii)
            return line;
    }
    return QByteArray(kDefaultBootKey, 4);
}

} // namespace qv
