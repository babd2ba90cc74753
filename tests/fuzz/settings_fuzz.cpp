// Arbitrary bytes as the settings file and as the branding file: read
// without reading outside them, and what was read is written back and read
// again unchanged (the settings survive a start and an end).
#include "platform/program_folder.h"
#include "shell/window/settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString folder()
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        QDir(dir.path()).mkpath(QStringLiteral("img"));
        qv::set_program_folder(dir.path() + u'/');
        return true;
    }();
    (void)ready;
    return dir.path() + u'/';
}

bool put(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString base = folder();
    if (!put(qv::settings_path(), data, size) || !put(base + QStringLiteral("img/std.cfg"), data, size))
        return 0;
    auto read = qv::read_settings(qv::settings_path());
    if (!read)
        std::abort(); // the file is there and readable
    qv::clamp_position(*read);
    const QString copy = base + QStringLiteral("copy.dat");
    if (!qv::write_settings(copy, *read))
        std::abort();
    const auto again = qv::read_settings(copy);
    if (!again || again->porta != read->porta || again->lingua != read->lingua || again->logactive != read->logactive ||
        again->formcolor != read->formcolor || again->directory != read->directory)
        std::abort();
    (void)qv::colour_from_text(read->formcolor);
    for (qv::Build b : {qv::Build::A, qv::Build::B, qv::Build::C})
        (void)qv::read_branding(b);
    return 0;
}
