// The configurator's CPU time per poll beside that of a plain libmodbus
// master polling the same holding registers of the same simulated
// instrument (its own process) with the same 50 ms pause between polls:
// once bare, once showing the values in a table as a generic Qt master
// would. Each configuration polls for the same wall time; the ratio is the
// configurator's CPU per poll over the master's.
//
//   qv_bench_vs_modbus [seconds per configuration] [--baud B] [--pages 0,8]
//
// The configurator's poll is read back from the simulator (the frames it
// received), so the master asks for exactly the same registers.

#include "bench_support.h"
#include "link/engine.h"
#include "link/pump.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QMap>
#include <QTableWidget>
#include <QTimer>
#include <cstring>
#include <modbus.h>

using namespace qv;

namespace {

// Totals of one measured run. The per-answer figures divide CPU time by the requests the simulator
// answered, so 250 ms over 200 answers gives 1.25 ms. A run without answers yields 0 instead of a
// division by zero, and main relies on that 0 to leave out the ratio.
struct Figures {
    long long answers = 0;
    double wall_ms = 0, main_ms = 0, process_ms = 0;
    double per_answer() const { return answers ? process_ms / double(answers) : 0.0; }
    double main_per_answer() const { return answers ? main_ms / double(answers) : 0.0; }
};

// Runs the event loop for `seconds` and takes the process's CPU time meanwhile.
Figures measure(bench::Simulator& sim, int seconds)
{
    Figures f;
    // The counter queries stand outside the clock readings at both ends. Each one writes to the
    // pipe and rereads the answers file, and that CPU time must not be charged to the client being
    // measured.
    const auto before = sim.counts();
    const double thread_before = bench::thread_cpu_ms();
    const double process_before = bench::process_cpu_ms();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    f.wall_ms = double(clock.elapsed());
    // The calling thread's own share, which is the thread that runs the event loop. The process
    // figure on the next line also takes in link or other worker threads.
    f.main_ms = bench::thread_cpu_ms() - thread_before;
    f.process_ms = bench::process_cpu_ms() - process_before;
    f.answers = sim.counts().all - before.all;
    return f;
}

// Lets the event loop run unmeasured, so that start-up and page-change work is over before measure
// takes its first reading.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void print(const char* what, const Figures& f)
{
    // Rates use the measured wall time, not the requested seconds: 180 answers in 10000 ms print
    // as 18.00 polls/s, and 250 ms of CPU in that time as 2.50 %. Since the CPU is the whole
    // process's, several busy threads can push the percentage above 100.
    std::printf("%-34s answers=%lld polls/s=%.2f cpu_ms_per_poll=%.4f main_ms_per_poll=%.4f cpu_pct=%.2f\n", what,
                f.answers, f.answers * 1000.0 / f.wall_ms, f.per_answer(), f.main_per_answer(),
                100.0 * f.process_ms / f.wall_ms);
}

// The read the configurator repeats: the commonest 0x03 request of the last ones.
struct PollRead {
    // A start of -1 means that no poll was found, since a decoded register number cannot be
    // negative.
    int address = 0, start = -1, count = 0;
};
PollRead configurators_poll(bench::Simulator& sim)
{
    QMap<QByteArray, int> seen;
    for (const QString& line : sim.ask(QStringLiteral("last 60")).split('\n')) {
        const QByteArray f = QByteArray::fromHex(line.toLatin1());
        // A read request is 8 bytes long: address, function, two for the start, two for the count
        // and two of CRC. The first six identify the read, so identical requests fall under one
        // key.
        if (f.size() == 8 && f[1] == 0x03)
            ++seen[f.left(6)];
    }
    PollRead p;
    int most = 0;
    // On a tie the first key in byte order stays, because only a higher count replaces it.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            const QByteArray& f = it.key();
            // The high byte comes first: 01 03 00 64 00 20 gives address 1, start 100 and count
            // 32. The casts to quint8 keep bytes from 0x80 up from turning negative where char is
            // signed.
            p = {quint8(f[0]), quint8(f[2]) << 8 | quint8(f[3]), quint8(f[4]) << 8 | quint8(f[5])};
        }
    return p;
}

// A generic master: read, show, pause 50 ms, again.
class PlainMaster {
public:
    // On failure the context is released and left null and the timer is never started, so the
    // caller must check ok() before measuring. The value buffer takes its size from the read, as
    // libmodbus writes that many words into it.
    PlainMaster(const QString& device, int baud, const PollRead& read, bool table)
        : read_(read), values_(size_t(read.count))
    {
        ctx_ = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 1);
        if (!ctx_ || modbus_set_slave(ctx_, read.address) != 0 || modbus_connect(ctx_) != 0) {
            if (ctx_)
                modbus_free(ctx_);
            ctx_ = nullptr;
            return;
        }
        if (table) {
            table_ = std::make_unique<QTableWidget>(read.count, 2);
            table_->setObjectName(QStringLiteral("Registers"));
            table_->setHorizontalHeaderLabels({QStringLiteral("Register"), QStringLiteral("Value")});
            for (int i = 0; i < read.count; ++i) {
                table_->setItem(i, 0, new QTableWidgetItem(QString::number(read.start + i)));
                table_->setItem(i, 1, new QTableWidgetItem);
            }
            table_->resize(260, 420);
            table_->show();
        }
        // Single shot, and started again at the end of poll, so the pause lies between the end of
        // one read and the start of the next. A repeating timer would swallow the time the read
        // takes.
        timer_.setSingleShot(true);
        timer_.setInterval(LinkEngine::kCyclePauseMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    ~PlainMaster()
    {
        timer_.stop();
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
    }
    bool ok() const { return ctx_ != nullptr; }
    int failures() const { return failures_; }

private:
    void poll()
    {
        // The call blocks the event loop's thread until the answer or a timeout, and returns the
        // number of registers read or -1. A failed read leaves the table as it was and is only
        // counted.
        if (modbus_read_registers(ctx_, read_.start, read_.count, values_.data()) == read_.count) {
            if (table_)
                for (int i = 0; i < read_.count; ++i)
                    table_->item(i, 1)->setText(QString::number(values_[size_t(i)]));
        } else {
            ++failures_;
        }
        timer_.start();
    }
    modbus_t* ctx_ = nullptr;
    PollRead read_;
    std::vector<uint16_t> values_;
    std::unique_ptr<QTableWidget> table_;
    QTimer timer_;
    int failures_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10, baud = 115200;
    QList<int> pages {0, 8};
    for (int i = 1; i < argc; ++i) {
        // An option without its value fails the i + 1 test, then also the test for a leading dash,
        // and so ends in the usage message with exit code 2.
        if (!std::strcmp(argv[i], "--baud") && i + 1 < argc) {
            baud = std::max(1200, atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--pages") && i + 1 < argc) {
            pages.clear();
            for (const QByteArray& p : QByteArray(argv[++i]).split(','))
                pages << p.toInt();
        } else if (argv[i][0] != '-') {
            seconds = std::max(2, atoi(argv[i]));
        } else {
            std::fprintf(stderr, "usage: qv_bench_vs_modbus [seconds per configuration] [--baud B] [--pages 0,8]\n");
            return 2;
        }
    }
    // Qt reads the platform name while the application object is built, so this has to come before
    // app.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/qv-bench-runtime-XXXXXX"));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    GuardedApplication app(argc, argv);
    bench::ProgramFolder folder;
    const QString link = folder.file("ttyQV0");
    auto sim = bench::ProcessSimulator::start(bench::simulator_tool(), bench::instrument_of('A'), folder.dir.path(),
                                              link, baud);
    if (!sim) {
        std::printf("simulator did not start\n");
        return 1;
    }
    // Sent with ask rather than control, so that the program waits for the simulator's reply
    // before it goes on.
    sim->ask(QStringLiteral("load 2500"));
    QFile settings(folder.file("QSetup.dat"));
    settings.open(QIODevice::WriteOnly);
    settings.write((link + "\r\n" + QString::number(baud) +
                    "\r\nEnglish\r\n10\r\n10\r\n0\r\n1\r\n\r\n\r\n\r\n15389113\r\n1.0\r\n0\r\n1000\r\n0\r\n")
                       .toLocal8Bit());
    settings.close();

    QList<QPair<int, Figures>> configurator;
    PollRead read;
    {
        // The inner block ends the configurator before the plain master opens the same link; two
        // masters at once would mix their requests and spoil the counts.
        Configurator c(Build::A, false);
        if (!c.start() || !pump_until([&] { return c.state.connected.load() && c.state.read_complete.load(); }, 15000)) {
            std::printf("not connected\n");
            return 1;
        }
        for (const int page : pages) {
            c.form->AbilPannel(page);
            settle(1000);
            configurator << qMakePair(page, measure(*sim, seconds));
        }
        // Asked while the configurator's own requests are still the latest ones; after a master
        // has run, the last frames would be the master's. With several pages, these are the frames
        // from the last page measured.
        read = configurators_poll(*sim);
        c.finish();
    }
    if (read.start < 0) {
        std::printf("the configurator's poll was not found among the frames received\n");
        return 1;
    }
    std::printf("the configurator polls: address %d, function 0x03, register %d, %d registers\n", read.address,
                read.start, read.count);

    Figures bare, table;
    // Each pass builds its own master, and its destructor closes the port before the next pass
    // opens it.
    for (const bool with_table : {false, true}) {
        PlainMaster master(link, baud, read, with_table);
        if (!master.ok()) {
            std::printf("libmodbus could not open %s\n", qPrintable(link));
            return 1;
        }
        settle(1000);
        (with_table ? table : bare) = measure(*sim, seconds);
        if (master.failures())
            std::printf("libmodbus: %d reads failed\n", master.failures());
    }

    std::printf("%d s each at %d baud; CPU is the whole process's (the simulator runs apart)\n", seconds, baud);
    print("libmodbus loop", bare);
    print("libmodbus loop + QTableWidget", table);
    for (const auto& [page, f] : configurator) {
        const QByteArray name = "configurator page " + QByteArray::number(page);
        print(name.constData(), f);
        // A ratio of 3.00 means three times the master's CPU per poll, for example 0.90 ms against
        // 0.30 ms. It prints 0.00 when the master had no answers.
        std::printf("vs_modbus page=%d: ratio_bare=%.2f ratio_table=%.2f\n", page,
                    bare.per_answer() > 0 ? f.per_answer() / bare.per_answer() : 0.0,
                    table.per_answer() > 0 ? f.per_answer() / table.per_answer() : 0.0);
    }
    return 0;
}
