#pragma once
// A throw-away program folder: the shipped definition files are linked in,
// everything the code writes beside the program (logs, dumps) stays here.

#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // A definition file of the test's own beside the shipped ones.
    void add_definition(const QString& name, const QByteArray& bytes)
    {
        const QString config = dir_.filePath("Config");
        if (QFileInfo(config).isSymLink()) {
            QFile::remove(config);
            QDir(dir_.path()).mkdir("Config");
            const QDir shipped(QStringLiteral(QV_SOURCE_DIR "/data/Config"));
            for (const QString& f : shipped.entryList(QDir::Files))
                QFile::link(shipped.filePath(f), config + u'/' + f);
        }
        QFile::remove(config + u'/' + name);
        QFile f(config + u'/' + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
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
