#pragma once
// What the configurator benchmarks share: CPU clocks, the resident
// high-water mark, a program folder with the shipped definition files, and
// the simulated instrument either as its own process (quantivera-sim, so
// that this process's memory and CPU are the configurator's alone) or as a
// thread of this one (as the older figures were taken).

#include "platform/program_folder.h"
#include "support/sim_factory.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::bench {

inline double clock_ms(clockid_t id)
{
    timespec ts {};
    clock_gettime(id, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}
inline double thread_cpu_ms() { return clock_ms(CLOCK_THREAD_CPUTIME_ID); }
inline double process_cpu_ms() { return clock_ms(CLOCK_PROCESS_CPUTIME_ID); }

// utime + stime of a /proc/.../stat line, in ms.
inline double stat_cpu_ms(const QString& stat_path)
{
    QFile stat(stat_path);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // Fields after the command name's closing parenthesis: utime is the 12th, stime the 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() <= 12)
        return 0;
    return (f[11].toDouble() + f[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A field of /proc/self/status in MB (VmHWM: the resident high-water mark).
inline double status_mb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// A throw-away program folder holding copies of the shipped definition files.
struct ProgramFolder {
    ProgramFolder()
    {
        QDir().mkpath(dir.filePath("Config"));
        for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/Config")).entryInfoList({"*.def"}))
            QFile::copy(f.absoluteFilePath(), dir.filePath("Config/" + f.fileName()));
        set_program_folder(dir.path());
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// quantivera-sim of this build, or QV_BENCH_SIM: two builds compared with
// one and the same simulator.
inline QString simulator_tool()
{
    return qEnvironmentVariableIsSet("QV_BENCH_SIM") ? qEnvironmentVariable("QV_BENCH_SIM") : QStringLiteral(QV_SIM_TOOL);
}

// The instrument each build talks to in the benchmarks.
struct Instrument {
    const char* family;
    int program, release;
};
inline Instrument instrument_of(char build)
{
    switch (build) {
    case 'B': return {"RBQ", 3, 10};
    case 'C': return {"HZL", 1, 6};
    default: return {"KRV", 1, 12};
    }
}

// The simulated instrument behind a link path, driven by control lines.
class Simulator {
public:
    virtual ~Simulator() = default;
    virtual void control(const QString& line) = 0;
    virtual QString ask(const QString& line) = 0; // a control line whose answer matters
    virtual double cpu_ms() = 0;                  // the simulator's own CPU time
    virtual bool in_process() const = 0;

    // Requests the instrument has answered: polls, and every kind together.
    struct Counts {
        long long polls = 0, all = 0;
    };
    Counts counts()
    {
        Counts c;
        static const QRegularExpression pair(QStringLiteral("([a-z-]+)=(\\d+)"));
        const QString line = ask(QStringLiteral("counters"));
        // Only request kinds come before the store counters.
        for (auto it = pair.globalMatch(line.left(line.indexOf(QLatin1String("setup-stores")))); it.hasNext();) {
            const auto m = it.next();
            c.all += m.captured(2).toLongLong();
            if (m.captured(1) == QLatin1String("poll"))
                c.polls = m.captured(2).toLongLong();
        }
        return c;
    }
};

class ThreadSimulator : public Simulator {
public:
    explicit ThreadSimulator(std::unique_ptr<sim::SimulatedInstrument> s) : sim_(std::move(s)) {}
    void control(const QString& line) override { sim_->control(line); }
    QString ask(const QString& line) override { return sim_->control(line); }
    bool in_process() const override { return true; }
    // The simulator's threads (named qv-sim*) in this process.
    double cpu_ms() override
    {
        double ms = 0;
        for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("qv-sim"))
                ms += stat_cpu_ms(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        }
        return ms;
    }

private:
    std::unique_ptr<sim::SimulatedInstrument> sim_;
};

// quantivera-sim as a child: control lines go down a pipe, its answers land
// in a file, so that nothing of it runs on this process's threads.
class ProcessSimulator : public Simulator {
public:
    static std::unique_ptr<ProcessSimulator> start(const QString& tool, const Instrument& in, const QString& data_dir,
                                                   const QString& link, int baud)
    {
        std::signal(SIGPIPE, SIG_IGN);
        auto s = std::unique_ptr<ProcessSimulator>(new ProcessSimulator);
        s->out_path_ = data_dir + "/sim-answers.txt";
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return nullptr;
        const QByteArray out = s->out_path_.toLocal8Bit();
        // Its warnings apart, so that they are not taken for answers.
        const QByteArray err = (data_dir + "/sim-errors.txt").toLocal8Bit();
        QList<QByteArray> args {tool.toLocal8Bit(), "--family", in.family, "--program", QByteArray::number(in.program),
                                "--release", QByteArray::number(in.release), "--link", link.toLocal8Bit(),
                                "--baud", QByteArray::number(baud), "--data", data_dir.toLocal8Bit()};
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        s->pid_ = ::fork();
        if (s->pid_ == 0) {
            // Only async-signal-safe calls until exec. A benchmark that dies
            // takes its simulator with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(fds[0], STDIN_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0)
                ::_exit(127);
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::close(fds[0]);
        s->input_ = fds[1];
        if (s->pid_ < 0)
            return nullptr;
        // Ready once it has printed the device path (the link exists then).
        if (!s->wait_for_path(10000))
            return nullptr;
        return s;
    }
    ~ProcessSimulator() override
    {
        if (input_ >= 0) {
            control(QStringLiteral("quit"));
            ::close(input_);
        }
        if (pid_ > 0) {
            int status = 0;
            QDeadlineTimer deadline(3000);
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (deadline.hasExpired()) {
                    ::kill(pid_, SIGTERM);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                QThread::msleep(10);
            }
        }
    }
    void control(const QString& line) override
    {
        send(line);
        ++unread_;
    }
    // The answer may take several lines: a line the simulator does not know,
    // sent after it, marks where it ends.
    QString ask(const QString& line) override
    {
        send(line);
        const QString mark = QStringLiteral("qv-bench-mark-%1").arg(++marks_);
        send(mark);
        const QByteArray end = "error: unknown command " + mark.toUtf8() + '\n';
        QDeadlineTimer deadline(5000);
        for (;;) {
            QFile f(out_path_);
            if (f.open(QIODevice::ReadOnly)) {
                f.seek(offset_);
                const QByteArray fresh = f.readAll();
                const qsizetype at = fresh.indexOf(end);
                if (at >= 0) {
                    QList<QByteArray> lines = fresh.left(at).split('\n');
                    lines.removeLast(); // after the last line's end
                    // First the answers of the control lines sent before, one line each.
                    lines = lines.mid(std::min<qsizetype>(unread_, lines.size()));
                    offset_ += at + end.size();
                    unread_ = 0;
                    return QString::fromUtf8(lines.join('\n'));
                }
            }
            if (deadline.hasExpired())
                return {};
            QThread::msleep(2);
        }
    }
    double cpu_ms() override { return stat_cpu_ms(QStringLiteral("/proc/%1/stat").arg(pid_)); }
    bool in_process() const override { return false; }
    pid_t pid() const { return pid_; }

private:
    ProcessSimulator() = default;
    void send(const QString& line)
    {
        const QByteArray b = line.toUtf8() + '\n';
        [[maybe_unused]] const ssize_t n = ::write(input_, b.constData(), size_t(b.size()));
    }
    // The device path is the first line it prints.
    bool wait_for_path(int ms)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            QFile f(out_path_);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray all = f.readAll();
                if (const qsizetype eol = all.indexOf('\n'); eol >= 0) {
                    offset_ = eol + 1;
                    return true;
                }
            }
            if (deadline.hasExpired())
                return false;
            QThread::msleep(2);
        }
    }
    pid_t pid_ = -1;
    int input_ = -1;
    qint64 offset_ = 0; // of the answers not yet read
    int unread_ = 0;     // answers of control lines that nobody asked for
    int marks_ = 0;
    QString out_path_;
};

} // namespace qv::bench
