// The headless link and connection polling a simulated instrument for a
// chosen time while line faults are injected at random: dropped, late,
// split, corrupt, exception and wrong-address answers, silences, and the
// adapter unplugged and plugged back. The instrument words each answer as it
// likes where the protocol leaves room (its mixed mode), and the pages'
// traffic includes setup records read and written back. Prints what went
// over the line, how each fault episode ended, memory and log growth.
//
//   qv_bench_soak [seconds] [seed]
//
// Exits non-zero on a write the bench never asked for, an answer applied
// where it did not belong, a record write acknowledged that the instrument
// never received, a fault the connection never recovered from, or resident
// memory grown by more than 10 %.
//
// A misapplied answer is caught by holding the instrument still (fixed load,
// no noise) so that its setup and live blocks do not change: after every
// answered read the setup bytes the configurator holds must equal the
// instrument's, and after every applied poll the live block must too.

#include "support/connection_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <unistd.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

long resident_kb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0, resident = 0;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Resident memory grows also as code and library pages are first touched
// (a recovery path met for the first time); what the program keeps is the
// heap in use and the anonymous resident pages.
long anonymous_kb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

long heap_in_use_kb()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

double growth_pct(long start, long end) { return start > 0 ? 100.0 * double(end - start) / double(start) : 0; }

struct Episode {
    QString faults;
    int line_bad_ms = 0; // how long the line itself stays bad (silence, unplug)
};

class Soak {
public:
    Soak(ConnectionRig& rig, unsigned seed) : rig_(rig), random_(seed)
    {
        // The linearisation signals are left out: a single read carries them
        // in mV/V, where the block reads bring converter counts.
        for (int c = 0; c < 1000; ++c)
            if (auto e = rig.model.voce_di_codice(c); e && *e < rig.model.fine_voci(SETUP) &&
                rig.model.entry(*e)->def_registro > 0 && !rig.model.entry(*e)->def_nome.contains("_LINEAR"))
                codes_.push_back(c);
        QObject::connect(rig.engine.get(), &Link::answered, rig.engine.get(), [this](const Answer& a) { on_answered(a); });
        QObject::connect(rig.receive.get(), &ReceivePath::answerStored, rig.receive.get(), [this] { check_live(); });
    }

    Episode pick()
    {
        auto n = [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); };
        static const char* kinds[] = {"poll", "read", "record-read", "record-write", "any"};
        const QString kind = kinds[n(0, 4)];
        switch (n(0, 7)) {
        case 0: return {QString("drop:%1:%2").arg(kind).arg(n(1, 7))};
        case 1: return {QString("late=%1:%2:%3").arg(n(20, 700)).arg(kind).arg(n(1, 3))};
        case 2: return {QString("split=%1:%2:%3").arg(n(1, 60)).arg(kind).arg(n(1, 3))};
        case 3: return {QString("corrupt:%1:%2").arg(kind).arg(n(1, 6))};
        case 4: return {QString("exception=%1:%2:%3").arg(n(1, 4)).arg(kind).arg(n(1, 3))};
        case 5: return {QString("wrongaddr=%1:%2:%3").arg(n(2, 247)).arg(kind).arg(n(1, 6))};
        case 6: {
            const int ms = n(200, 4000);
            return {QString("silence=%1").arg(ms), ms};
        }
        default: {
            const int ms = n(200, 3000);
            return {QString("unplug=%1").arg(ms), ms};
        }
        }
    }

    // Reads a random setup parameter now and then, as the pages do, and a
    // setup record read, or written back with what the instrument holds.
    void traffic_for(int ms)
    {
        QElapsedTimer t;
        t.start();
        const int setup = rig_.model.fine_byte(SETUP);
        const int records = (setup + 31) / 32;
        while (t.elapsed() < ms) {
            if (rig_.online() && rig_.engine->unanswered() < 3 && !codes_.empty()) {
                const int pick = std::uniform_int_distribution<int>(0, 3)(random_);
                const int record = std::uniform_int_distribution<int>(0, records - 1)(random_);
                const int bytes = std::min(32, setup - 32 * record);
                if (pick == 0) {
                    reads_.insert(rig_.engine->read_record(record, bytes), -1);
                    ++record_reads_sent_;
                } else if (pick == 1) {
                    const QByteArray held =
                        rig_.sim->with([&](sim::Instrument& in) { return in.model().image().mid(32 * record, bytes); });
                    record_writes_.insert(rig_.engine->write_record(record, held));
                    ++record_writes_sent_;
                } else {
                    const int code = codes_[std::uniform_int_distribution<std::size_t>(0, codes_.size() - 1)(random_)];
                    reads_.insert(rig_.engine->read(code), code);
                    ++reads_sent_;
                }
            }
            wait_until([] { return false; }, 100);
        }
    }

    bool episode() { return episode(pick()); }
    bool episode(const Episode& e)
    {
        QElapsedTimer t;
        t.start();
        rig_.fault(e.faults.toLatin1().constData());
        ++episodes_;
        traffic_for(std::max(2000, e.line_bad_ms + 200));
        // Whatever was aimed at requests that never came is taken back.
        rig_.sim->clear_faults();
        // The in-process instrument's own request history is not the
        // configurator's memory: it would grow the resident figure for hours.
        rig_.sim->control("journal clear");
        const qint64 line_good_at = e.line_bad_ms;
        const quint64 polls = rig_.engine->poll_serial();
        const bool back = wait_until([&] { return rig_.online() && rig_.engine->poll_serial() > polls; }, 30000);
        if (!back) {
            std::printf("not recovered after %s\n", qPrintable(e.faults));
            return false;
        }
        ++recoveries_;
        const qint64 took = std::max<qint64>(0, t.elapsed() - line_good_at);
        if (took > longest_ms_) {
            longest_ms_ = took;
            longest_fault_ = e.faults;
        }
        return true;
    }

    void on_answered(const Answer& a)
    {
        if (record_writes_.remove(a.id) && a.ok()) {
            ++record_writes_acked_;
            // Acknowledged, so heard: a late answer taken for it would show here.
            const int heard = rig_.seen(sim::RequestKind::RecordWrite);
            if (record_writes_acked_ > heard) {
                ++misapplied_;
                std::printf("record writes acknowledged %d, received by the instrument %d\n", record_writes_acked_, heard);
            }
            return;
        }
        const auto read = reads_.find(a.id);
        if (read == reads_.end())
            return;
        const int code = read.value();
        reads_.erase(read);
        if (!a.ok())
            return;
        (code < 0 ? record_reads_answered_ : reads_answered_)++;
        ++compared_;
        const int setup = rig_.model.fine_byte(SETUP);
        const QByteArray held = rig_.sim->with([&](sim::Instrument& in) { return in.model().image().left(setup); });
        const QByteArray mine = rig_.model.image().left(setup);
        // One wrong value stays until read again: counted once.
        if (mine != held && mine != last_wrong_setup_) {
            last_wrong_setup_ = mine;
            ++misapplied_;
            int at = 0;
            while (at < setup && rig_.model.image().at(at) == held.at(at))
                ++at;
            QString name;
            for (int e = 0; e < rig_.model.fine_voci(SETUP); ++e)
                if (rig_.model.entry(e)->def_offset <= at)
                    name = rig_.model.entry(e)->def_nome;
            std::printf("after the answered read of code %d (-1: a record) the setup differs from the instrument's at byte %d (%s: %s here, %s there)\n",
                        code, at, qPrintable(name), rig_.model.image().mid(at, 4).toHex().constData(), held.mid(at, 4).toHex().constData());
        }
    }

    void check_live()
    {
        if (!rig_.online())
            return;
        ++compared_;
        const int from = rig_.model.fine_byte(CONFIG), size = rig_.model.fine_byte(DATA) - from;
        const QByteArray held = rig_.sim->with([&](sim::Instrument& in) { return in.model().image().mid(from, size); });
        if (rig_.model.image().mid(from, size) != held) {
            ++misapplied_;
            std::printf("live bytes differ from the instrument's after a poll\n");
        }
    }

    ConnectionRig& rig_;
    std::mt19937 random_;
    std::vector<int> codes_;
    QHash<RequestId, int> reads_; // read id: the code asked for, -1 for a setup record
    QSet<RequestId> record_writes_;
    int episodes_ = 0, compared_ = 0, recoveries_ = 0, misapplied_ = 0, reads_sent_ = 0, reads_answered_ = 0;
    int record_reads_sent_ = 0, record_reads_answered_ = 0, record_writes_sent_ = 0, record_writes_acked_ = 0;
    qint64 longest_ms_ = 0;
    QString longest_fault_;
    QByteArray last_wrong_setup_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const unsigned seed = argc > 2 ? unsigned(strtoul(argv[2], nullptr, 10)) : std::random_device {}();

    ConnectionRig rig("KRV", 1, 12, Build::A, 1, {sim::rtu::AnswerMode::Mixed, seed});
    if (!rig.ok()) {
        std::printf("simulator did not start\n");
        return 2;
    }
    // A still instrument: its blocks change only when asked to.
    rig.sim->control("noise 0");
    rig.sim->control("load 1000");
    rig.open();
    if (!wait_until([&] { return rig.online(); }, 10000)) {
        std::printf("not online\n");
        return 2;
    }
    // Let the load settle and the stable bit come before anything is compared.
    wait_until([] { return false; }, 1500);
    Soak soak(rig, seed);
    const QByteArray setup_start = rig.sim->with([](sim::Instrument& in) { return in.block(SETUP); });
    const QString log = rig.folder.file("logfile.txt");
    const qint64 log_start = QFileInfo(log).size();
    soak.traffic_for(3000);
    // The warm-up also meets once each fault whose recovery takes paths the
    // plain traffic does not (the port reopened, the quiet after a late or
    // garbled answer): what they allocate the first time is no growth. It
    // was about 190 kB of 11 MB, the same after 60 s as after 150 s.
    const Episode warm_up[] = {{"unplug=500", 500}, {"silence=500", 500}, {"late=400:any:2"}, {"split=30:any:2"},
                               {"corrupt:any:2"}, {"exception=2:any:1"}};
    bool all_recovered = true;
    for (const Episode& e : warm_up)
        all_recovered = all_recovered && soak.episode(e);
    soak.traffic_for(1000);
    const long rss_start = resident_kb();
    const long anon_start = anonymous_kb();
    const long heap_start = heap_in_use_kb();

    QElapsedTimer run;
    run.start();
    while (run.elapsed() < qint64(seconds) * 1000 && all_recovered) {
        all_recovered = soak.episode();
        soak.traffic_for(std::uniform_int_distribution<int>(300, 2000)(soak.random_));
    }
    rig.engine->wait_queue_empty(5000);
    const long rss_end = resident_kb();
    const long anon_end = anonymous_kb();
    const long heap_end = heap_in_use_kb();
    const qint64 log_end = QFileInfo(log).size();

    // Record writes carry what the instrument holds, each sent at most four
    // times; anything else written, or a setup that moved, was never asked.
    const int setup = rig.model.fine_byte(SETUP);
    const bool setup_moved = rig.sim->with([&](sim::Instrument& in) { return in.block(SETUP); }) != setup_start.left(setup);
    const int unasked = rig.seen(RequestKind::Write) + std::max(0, rig.seen(RequestKind::RecordWrite) - 4 * soak.record_writes_sent_) +
                        rig.seen(RequestKind::Command) + rig.seen(RequestKind::ConfigCommand) +
                        rig.seen(RequestKind::Boot) + (setup_moved ? 1 : 0);
    const double growth = rss_start > 0 ? 100.0 * (rss_end - rss_start) / rss_start : 0;
    std::printf("soak of %d s (seed %u)\n", int(run.elapsed() / 1000), seed);
    std::printf("polls received by the instrument %d, answers applied %llu\n", rig.seen(RequestKind::Poll),
                static_cast<unsigned long long>(rig.engine->poll_serial()));
    std::printf("answers worded %s\n", qPrintable(rig.sim->control("answers")));
    std::printf("reads sent %d, answered %d\n", soak.reads_sent_, soak.reads_answered_);
    std::printf("setup records read %d, answered %d; written %d, acknowledged %d, received by the instrument %d\n",
                soak.record_reads_sent_, soak.record_reads_answered_, soak.record_writes_sent_, soak.record_writes_acked_,
                rig.seen(RequestKind::RecordWrite));
    std::printf("fault episodes %d, recovered %d, longest recovery %lld ms (%s)\n", soak.episodes_, soak.recoveries_,
                static_cast<long long>(soak.longest_ms_), qPrintable(soak.longest_fault_));
    std::printf("unasked writes %d\n", unasked);
    std::printf("misapplied answers %d (of %d answers compared with the instrument)\n", soak.misapplied_, soak.compared_);
    std::printf("resident memory %ld kB at start, %ld kB at end (%+.1f %%)\n", rss_start, rss_end, growth);
    std::printf("anonymous resident %ld kB at start, %ld kB at end (%+.1f %%); heap in use %ld kB at start, %ld kB at end (%+.1f %%)\n",
                anon_start, anon_end, growth_pct(anon_start, anon_end), heap_start, heap_end, growth_pct(heap_start, heap_end));
    std::printf("application log grew by %lld bytes\n", static_cast<long long>(log_end - log_start));
    const bool ok = unasked == 0 && soak.misapplied_ == 0 && all_recovered && growth <= 10.0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
