#pragma once
// quantivera-cli run as a script runs it: a process of its own, in a
// scratch installation (the program in tools/, each build's folder with the
// shipped definition and language files beside it, where its log goes too),
// against simulated instruments served from this process.

#include "builds/profile.h"
#include "support/served.h"
#include "support/scratch_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

struct CliRun {
    int rc = -1;
    QString out, err;
    bool finished = false;
    QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

class CliInstall {
public:
    CliInstall()
    {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("tools"));
        QFile::copy(QStringLiteral(QV_CLI), program());
        QFile(program()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const Build b : {Build::A, Build::B, Build::C}) {
            const QString folder = QLatin1String(profile(b).folder);
            root.mkpath(folder);
            QFile::link(QStringLiteral(QV_SOURCE_DIR "/data/Config"), root.filePath(folder + QStringLiteral("/Config")));
            for (const char* f : {"English.lng", "Italiano.lng"})
                QFile::link(QStringLiteral(QV_SOURCE_DIR "/data/common/") + QLatin1String(f),
                            root.filePath(folder + u'/' + QLatin1String(f)));
        }
    }
    QString program() const { return dir_.filePath(QStringLiteral("tools/quantivera-cli")); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QString log(Build b) const
    {
        QFile f(dir_.filePath(QLatin1String(profile(b).folder) + QStringLiteral("/logfile.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Runs it to its end (a generous bound: the commands wait on the line).
    CliRun run(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int timeout_ms = 90000) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), args);
        CliRun r;
        if (!p.waitForStarted(10000))
            return r;
        r.finished = p.waitForFinished(timeout_ms);
        if (!r.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QTemporaryDir dir_;
};

// The parameters the tests use, by each build's names.
struct BuildNames {
    const char* decimals;
    const char* capacity;
    const char* filter;    // a setup value of one byte
    const char* stability; // another
};
inline BuildNames names_of(Build b)
{
    switch (b) {
    case Build::A: return {"CAL_DECIMAL", "CAL_CAPAC", "FLT_FACTOR", "PAR_STABILITY"};
    case Build::B: return {"CAL_DECIMAL1", "CAL_CAPAC1", "FLT_FACTOR", "PAR_STABILITY1"};
    case Build::C: return {"CAL_DECIMAL", "CAL_CAPAC", "FLT_FACTOR", "PAR_STABILITY"};
    }
    return {};
}

// A simulated instrument reached through a link of its own, with the
// shipped definition files.
class SimOnLink {
public:
    SimOnLink(const Served& s, sim::rtu::AnswerMode mode, int address = 1)
    {
        link_ = folder_.file(QStringLiteral("ttyCLI"));
        sim = start_simulator(s.family, s.program, s.release, address, link_, true, {mode, 1});
    }
    QString link() const { return link_; }
    QString value(const QString& name)
    {
        return sim->with([&](sim::Instrument& in) { return in.value(name).value_or(QStringLiteral("?")); });
    }
    void set(const QString& name, const QString& value)
    {
        sim->with([&](sim::Instrument& in) { return in.set_value(name, value); });
    }
    QByteArray setup_block()
    {
        return sim->with([](sim::Instrument& in) { return in.block(SETUP); });
    }
    QStringList journal_from(std::size_t from) { return journal_since(*sim, from); }
    std::size_t journal_now() { return journal_size(*sim); }

    ScratchFolder folder_; // first: the instrument reads its definition from here
    std::unique_ptr<sim::SimulatedInstrument> sim;

private:
    QString link_;
};

} // namespace qv::test
