#pragma once
// A throw-away program folder with a Config sub-folder, so definition files,
// the log and the dump land where the model looks for them.

#include "model/messages.h"
#include "model/parameter_model.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv::test {

class ModelFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("Config"));
        set_program_folder(dir_.path() + u'/');
    }
    void TearDown() override { set_program_folder(QString()); }

    QString folder() const { return dir_.path() + u'/'; }
    QString config(const QString& name) const { return folder() + QStringLiteral("Config/") + name; }

    // Writes lines joined by CR LF (each line ended, as the files are).
    void write_def(const QString& name, const QStringList& lines) const
    {
        QByteArray bytes;
        for (const QString& l : lines)
            bytes += l.toLatin1() + "\r\n";
        write_raw(name, bytes);
    }
    void write_raw(const QString& name, const QByteArray& bytes) const
    {
        QFile f(config(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString log_text() const
    {
        QFile f(folder() + QStringLiteral("logfile.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir_;
    RecordingSink sink_;
};

} // namespace qv::test
