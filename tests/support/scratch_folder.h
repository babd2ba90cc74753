#pragma once
// A throw-away program folder: the shipped definition files are linked in,
// everything the code writes beside the program (logs, dumps) stays here.

#include "platform/program_folder.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::test {

class ScratchFolder {
public:
    ScratchFolder()
    {
        QFile::link(QStringLiteral(QV_SOURCE_DIR "/data/Config"), dir_.filePath("Config"));
        set_program_folder(dir_.path());
    }
    ~ScratchFolder() { set_program_folder({}); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QByteArray read(const QString& name) const
    {
        QFile f(dir_.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};

} // namespace qv::test
