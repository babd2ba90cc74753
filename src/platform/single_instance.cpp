/*
 * Holds a lock by keeping a descriptor with an exclusive flock open in fd_, where -1 means not
 * held.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lock_path(const QString& name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(name);
}

bool SingleInstance::acquire(const QString& name)
{
    return acquire_path(lock_path(name));
}

bool SingleInstance::acquire_path(const QString& path)
{
    // A second call while held succeeds without looking at `path`, even if it names another file.
    if (fd_ >= 0)
        return true;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // With LOCK_NB a lock held elsewhere fails at once instead of waiting; fd_ then stays -1.
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstance::release()
{
    // The file stays on disk; only the flock on it counts.
    if (fd_ >= 0) {
        ::close(fd_); // closing the description drops the lock
        fd_ = -1;
    }
}

} // namespace qv
