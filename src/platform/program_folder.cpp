#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace qv {

namespace {
std::mutex g_mutex;
QString g_override;
FolderAccess g_access = FolderAccess::AsFound;

// The answer for the program folder it was made for; a test that moves the
// program folder gets a fresh answer.
QString g_checked_for;
QString g_data;

QString with_slash(QString dir)
{
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

QString program_folder_locked()
{
    QString dir = g_override;
    if (dir.isEmpty())
        dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return with_slash(dir);
}

QString per_user_folder(const QString& program)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/Quantivera");
    const QString name = QFileInfo(program.chopped(1)).fileName();
    return with_slash(base + u'/' + (name.isEmpty() ? QStringLiteral("Quantivera") : name));
}

QString data_folder_locked()
{
    const QString program = program_folder_locked();
    if (program == g_checked_for && !g_data.isEmpty())
        return g_data;
    // access() asks as the real user, which is who will open the files. A
    // folder that is missing stays the place to write: its failures are the
    // program's usual ones, not a reason to write elsewhere.
    bool writable = g_access == FolderAccess::AsFound;
    if (writable && ::access(QFile::encodeName(program).constData(), W_OK) != 0)
        writable = errno != EACCES && errno != EROFS && errno != EPERM;
    g_checked_for = program;
    g_data = writable ? program : per_user_folder(program);
    if (!writable)
        QDir().mkpath(g_data);
    return g_data;
}
} // namespace

QString program_folder()
{
    std::lock_guard lock(g_mutex);
    return program_folder_locked();
}

void set_program_folder(const QString& folder, FolderAccess access)
{
    std::lock_guard lock(g_mutex);
    g_override = folder;
    g_access = folder.isEmpty() ? FolderAccess::AsFound : access;
    g_checked_for.clear();
    g_data.clear();
}

QString data_folder()
{
    std::lock_guard lock(g_mutex);
    return data_folder_locked();
}

bool writes_beside_program()
{
    std::lock_guard lock(g_mutex);
    return data_folder_locked() == program_folder_locked();
}

QString own_or_installed(const QString& relative)
{
    std::lock_guard lock(g_mutex);
    const QString program = program_folder_locked();
    const QString data = data_folder_locked();
    if (data != program && QFileInfo(data + relative).isFile())
        return data + relative;
    return program + relative;
}

} // namespace qv
