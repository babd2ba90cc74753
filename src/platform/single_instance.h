#pragma once
// One configurator at a time, across all builds: an exclusive flock on a file
// in the user's runtime folder. The kernel drops the lock when the holder
// dies, so a crashed copy never locks the technician out.

#include <QString>

namespace qv {

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The lock file for `name` ("<product>_SEM") in the runtime folder.
    static QString lock_path(const QString& name);

    // True when this object now holds the lock; false when another open
    // description (another process, or another object) holds it, or the file
    // cannot be opened at all.
    bool acquire(const QString& name);
    bool acquire_path(const QString& path);
    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

} // namespace qv
