/*
 * Finds the version through the running application's file path, so a QCoreApplication must exist
 * first.
 */
#include "shell/window/app_version.h"

#include <QCoreApplication>

namespace qv {

std::optional<VersionNumbers> program_version()
{
    return read_file_version(QCoreApplication::applicationFilePath());
}

QString GetAppVersion(int num, const std::optional<VersionNumbers>& version)
{
    return format_version(version, num);
}

} // namespace qv
