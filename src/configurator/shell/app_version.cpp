#include "shell/app_version.h"

#include "qv_version.h"

#include <algorithm>

// "+ 0" keeps an unset part (an empty macro) a valid zero.

namespace qv {


VersionNumbers program_version()
{
    return {QV_VERSION_MAJOR + 0, QV_VERSION_MINOR + 0, QV_VERSION_PATCH + 0, QV_VERSION_TWEAK + 0};
}

QString GetAppVersion(int num, const std::optional<VersionNumbers>& version)
{
    if (!version)
        return {};
    const int parts = std::clamp(num, 1, 4);
    QString text = QString::number((*version)[0]);
    for (int i = 1; i < parts; ++i)
        text += QLatin1Char('.') + QString::number((*version)[i]);
    return text;
}

} // namespace qv
