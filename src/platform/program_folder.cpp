#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <mutex>

namespace qv {

namespace {
std::mutex g_mutex;
QString g_override;
}

QString program_folder()
{
    std::lock_guard lock(g_mutex);
    QString dir = g_override;
    if (dir.isEmpty())
        dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

void set_program_folder(const QString& folder)
{
    std::lock_guard lock(g_mutex);
    g_override = folder;
}

} // namespace qv
