/*
 * Puts an Instrument behind a pseudo-terminal and serves it from one thread, while other threads
 * steer it through text commands. The thread gathers bytes into a request, lets the instrument act
 * on it, alters the answer as the faults ask and writes it after the time a real line would take.
 * One mutex guards the instrument, the faults and the descriptors; it is released during waits so
 * that control calls get in. While the thread runs it alone closes the terminal: an unplug or a
 * print job is left in a flag that it picks up in its loop.
 */
#include "simulated_instrument.h"

#include "rtu.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace qv::sim {

using Clock = std::chrono::steady_clock;

namespace {
// The shortest step of the load-cell model. The time really elapsed is what the model gets, so a
// late tick loses nothing.
constexpr int kTickMs = 20;

// The length of a request whose function code tells it, so a complete frame
// is served at once instead of after the end-of-frame silence; 0 when the
// bytes so far do not tell.
qsizetype expected_request_length(const QByteArray& f)
{
    if (f.size() < 2)
        return 0;
    switch (quint8(f[1])) {
    case 0x03: return 8;
    // Nine bytes surround the data: address, function, start and count (two each), byte count and
    // CRC. Writing two registers carries 4 data bytes, so 13 in all. Until the byte count has
    // arrived the length is unknown.
    case 0x10: return f.size() >= 7 ? 9 + quint8(f[6]) : 0;
    // Fixed because one sub-request is assumed: address, function, length, seven bytes of
    // sub-request and the CRC.
    case 0x14: return 12;
    case 0x15: return f.size() >= 3 ? 5 + quint8(f[2]) : 0;
    default: return 0;
    }
}

void sleep_ms(double ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(qint64(ms * 1000)));
}
} // namespace

SimulatedInstrument::SimulatedInstrument(std::unique_ptr<Instrument> instrument) : instrument_(std::move(instrument)) {}

SimulatedInstrument::~SimulatedInstrument()
{
    stop();
}

// Called with the mutex held, by start() and again by run() when a terminal is plugged back in. On
// failure no descriptor stays open and the members are as after an unplug, so the call can be
// repeated.
bool SimulatedInstrument::open_pty(QString* error)
{
    char name[128] = {};
    int m = -1, s = -1;
    if (::openpty(&m, &s, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString("openpty: %1").arg(std::strerror(errno));
        return false;
    }
    // Raw mode keeps the terminal from echoing requests back or translating bytes such as CR and
    // LF, which would ruin binary frames. The master is non-blocking, so the write loops below
    // must expect EAGAIN.
    termios tio {};
    ::tcgetattr(s, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(s, TCSANOW, &tio);
    ::fcntl(m, F_SETFL, O_NONBLOCK);
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    master_ = m;
    keep_slave_ = s; // keeps the master readable while no configurator has the port open
    slave_ = QString::fromLocal8Bit(name);
    if (!link_.isEmpty()) {
        // A link left from an earlier terminal must go first, since creating one over an existing
        // name fails. The new terminal may have another device name, so the link is made anew each
        // time.
        QFile::remove(link_);
        if (!QFile::link(slave_, link_)) {
            if (error)
                *error = "cannot create the link " + link_;
            close_pty();
            return false;
        }
    }
    return true;
}

// Called with the mutex held. The descriptors become -1, which makes a second call harmless to
// them and tells run() that there is nothing to poll.
void SimulatedInstrument::close_pty()
{
    if (!link_.isEmpty())
        QFile::remove(link_);
    if (keep_slave_ >= 0)
        ::close(keep_slave_);
    if (master_ >= 0)
        ::close(master_);
    keep_slave_ = master_ = -1;
}

// The terminal is opened before the thread exists, so a failure is reported here and leaves
// nothing to join. A running instrument must be stopped before it is started again: assigning to a
// std::thread that is still joinable ends the program.
bool SimulatedInstrument::start(const QString& link, QString* error)
{
    std::lock_guard lock(mutex_);
    link_ = link;
    if (!open_pty(error))
        return false;
    stop_ = false;
    thread_ = std::thread([this] {
        // Named so that a look at the threads (top -H, benchmarks) tells it apart.
        pthread_setname_np(pthread_self(), "qv-sim");
        run();
    });
    return true;
}

void SimulatedInstrument::stop()
{
    stop_ = true;
    // Joined without the mutex: the thread takes it on each pass, so waiting with it held would
    // never end. An answer or print pause in progress is waited out first.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    close_pty();
}

QString SimulatedInstrument::slave_path() const
{
    std::lock_guard lock(mutex_);
    return slave_;
}

void SimulatedInstrument::add_faults(const std::vector<Fault>& faults)
{
    std::lock_guard lock(mutex_);
    faults_.add(faults);
    // Timed faults start counting now, not at the next request; the others stay in the plan until
    // a request takes them.
    start_timed(faults_.take_timed());
}

// Called with the mutex held. The argument is a duration in milliseconds from now, and a later
// fault replaces the deadline of an earlier one. Every mode other than Silence is treated as an
// unplug.
void SimulatedInstrument::start_timed(const std::vector<Fault>& faults)
{
    for (const Fault& f : faults) {
        if (f.mode == FaultMode::Silence) {
            silent_until_ = Clock::now() + std::chrono::milliseconds(f.arg);
        } else {
            // The serving thread closes the terminal itself: it may be inside
            // a read of it right now, and a descriptor closed under a read can
            // be reused by anything else the process opens meanwhile.
            unplug_requested_ = true;
            if (!link_.isEmpty())
                QFile::remove(link_); // the device node goes at once, as when unplugged
            replug_at_ = Clock::now() + std::chrono::milliseconds(f.arg);
        }
    }
}

void SimulatedInstrument::clear_faults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    // The zero time point lies in the past, so a silence ends at once. An unplug already begun
    // still runs until its replug time.
    silent_until_ = {};
}

void SimulatedInstrument::run()
{
    QByteArray pending;
    auto last_tick = Clock::now();
    auto last_byte = Clock::now();
    char buf[512];
    while (!stop_) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            // Bytes gathered so far belong to the terminal that is going away; kept, they would be
            // glued to the first request after the replug.
            if (unplug_requested_) {
                close_pty();
                unplug_requested_ = false;
                unplugged_ = true;
                pending.clear();
            }
            if (unplugged_ && Clock::now() >= replug_at_) {
                QString ignored;
                // If opening fails the terminal counts as still unplugged, and the next pass tries
                // again.
                unplugged_ = !open_pty(&ignored);
                pending.clear();
            }
            // Copied so that poll and read can run without the mutex. The copy stays valid because
            // this thread is the one that closes the descriptor while it runs.
            fd = master_;
            if (printing_.load() && fd >= 0) {
                print_job(fd, pending);
                continue;
            }
            const auto now = Clock::now();
            const int elapsed = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - last_tick).count());
            // last_tick moves only when a tick is made, so short passes add up: passes of 8 ms
            // tick at the third, with 24 ms.
            if (elapsed >= kTickMs) {
                instrument_->tick(elapsed);
                last_tick = now;
            }
        }
        // A frame ends after a silence of 3.5 characters (at least 2 ms on a pseudo-terminal).
        const double gap_ms = std::max(2.0, 35.0 * 1000.0 / baud_);
        if (fd < 0) {
            sleep_ms(5);
            continue;
        }
        pollfd p {fd, POLLIN, 0};
        // A request already whole is served at once: no further byte can belong to it.
        const qsizetype whole = expected_request_length(pending);
        // With nothing pending, 10 ms is short enough to keep the ticks and the stop flag attended
        // to; within a request 1 ms lets the silence be measured closely.
        const int wait = pending.isEmpty() ? 10 : (whole > 0 && pending.size() >= whole) ? 0 : 1;
        if (::poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                pending.append(buf, n);
                last_byte = Clock::now();
                // Everything waiting is read before the frame is judged, so a request that arrives
                // in pieces is not cut while more bytes are ready.
                continue;
            }
        }
        const qsizetype expected = expected_request_length(pending);
        // A request of unknown or unreached length is handed over after the silence as it stands;
        // the instrument then decides whether it is damaged.
        if (!pending.isEmpty() &&
            ((expected > 0 && pending.size() >= expected) ||
             std::chrono::duration<double, std::milli>(Clock::now() - last_byte).count() >= gap_ms)) {
            serve_frame(pending);
            pending.clear();
        }
    }
}

// Only prepares the text; the serving thread writes it, so the call returns before anything is
// printed. With an empty memory the job still runs, and drops what arrives meanwhile.
void SimulatedInstrument::print_memory(bool lf_only, int pause_ms, bool unfinished)
{
    std::lock_guard lock(mutex_);
    QByteArray text;
    const auto& lines = instrument_->memory();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (!(unfinished && i + 1 == lines.size()))
            text += lf_only ? "\n" : "\r\n";
    }
    // The cut ignores line ends: "A" and "B" with the last line unfinished make four bytes, and
    // the pause falls between the CR and the LF.
    const qsizetype half = text.size() / 2;
    print_first_ = text.left(half);
    print_second_ = text.mid(half);
    print_pause_ms_ = pause_ms;
    // Raised last, once both halves and the pause are in place.
    printing_ = true;
}

// Runs with the mutex held; it is released over the pause so the test side
// can still look at the instrument.
void SimulatedInstrument::print_job(int fd, QByteArray& pending)
{
    // A short write goes on from where it stopped; a full buffer or an interrupting signal is
    // tried again, and any other error gives the text up.
    const auto write_all = [](int to, const QByteArray& b) {
        for (qsizetype done = 0; done < b.size();) {
            const ssize_t n = ::write(to, b.constData() + done, size_t(b.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    };
    write_all(fd, print_first_);
    const int pause = print_pause_ms_;
    // The caller's lock guard still counts the mutex as its own, so it must be locked again before
    // this function returns.
    mutex_.unlock();
    sleep_ms(pause);
    mutex_.lock();
    if (master_ == fd)
        write_all(fd, print_second_);
    // What arrived while printing is not a request the instrument heard.
    char buf[512];
    ssize_t n;
    while (master_ == fd && (n = ::read(fd, buf, sizeof buf)) > 0)
        pending.append(buf, n);
    // This includes a partial request that was already pending when the job began.
    instrument_->discard_while_printing(int(pending.size()));
    pending.clear();
    print_first_.clear();
    print_second_.clear();
    printing_ = false;
}

// Decides in order whether the request is heard, whether it triggers a timed fault, and how its
// answer is altered. A request lost to silence or to an unplug never reaches handle(), so it
// changes no value and no counter.
void SimulatedInstrument::serve_frame(const QByteArray& frame)
{
    Instrument::Reply reply;
    FaultAction action;
    {
        std::lock_guard lock(mutex_);
        if (Clock::now() < silent_until_)
            return;
        // heard() tells the kind without acting. Asking handle() instead would carry out a write
        // before the line goes down.
        if (const auto kind = instrument_->heard(frame)) {
            const auto timed = faults_.take_triggered(*kind);
            if (!timed.empty()) {
                // The line goes as this request arrives: the instrument never hears it.
                start_timed(timed);
                return;
            }
        }
        reply = instrument_->handle(frame);
        // A request that gets no answer uses up no fault; the fault waits for one that does.
        if (reply.bytes.isEmpty())
            return;
        action = faults_.take(reply.kind, reply.code);
    }
    // The answer is complete on the wire after the request's own time, the
    // turnaround and its own time at this rate.
    const double ms = wire_ms(frame.size()) + turnaround_ms_ + wire_ms(reply.bytes.size());
    // Called after the mutex is released, because send() sleeps and takes the mutex itself for
    // each write.
    send(reply.bytes, action, ms);
}

// The instrument has already acted on the request by now, so a dropped or altered answer leaves
// the master unsure of a write that did take effect. The faults can combine, and are applied in
// the order below.
void SimulatedInstrument::send(const QByteArray& answer, const FaultAction& action, double ms)
{
    if (action.drop)
        return;
    QByteArray bytes = answer;
    // The answer is replaced by address, function with the top bit set, and code: a write, 0x10,
    // comes back as 0x90. The delay still follows the length of the original answer.
    if (action.exception_code) {
        QByteArray b;
        b.append(bytes[0]);
        b.append(char(quint8(bytes[1]) | 0x80));
        b.append(char(*action.exception_code));
        bytes = rtu::sealed(b);
    }
    // The CRC is computed again, so the frame is intact and only its sender is wrong.
    if (action.address) {
        bytes[0] = char(*action.address);
        bytes = rtu::sealed(bytes.left(bytes.size() - 2));
    }
    // Done last, as sealing afterwards would repair the CRC. The XOR with a non-zero value is sure
    // to change the byte.
    if (action.corrupt)
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5A);

    sleep_ms(ms + action.delay_ms);
    auto write_all = [this](const QByteArray& b) {
        std::lock_guard lock(mutex_);
        if (master_ < 0)
            return;
        for (qsizetype done = 0; done < b.size();) {
            const ssize_t n = ::write(master_, b.constData() + done, size_t(b.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    };
    // A negative pause means no split, and zero splits without waiting. An answer of 13 bytes goes
    // out as 6 and 7; the mutex is free during the pause.
    if (action.split_pause_ms >= 0 && bytes.size() > 1) {
        const qsizetype half = bytes.size() / 2;
        write_all(bytes.left(half));
        sleep_ms(action.split_pause_ms);
        write_all(bytes.mid(half));
    } else {
        write_all(bytes);
    }
    // Dropped answers returned earlier and are not counted.
    ++answers_sent_;
}

// Runs one text command in the caller's thread and returns "ok", the value asked for, or a text
// starting with "error: "; a blank line gives an empty answer. The instrument is reached through
// with(), which hands back the lambda's result, so lambdas with nothing to report return 0.
QString SimulatedInstrument::control(const QString& line)
{
    const QStringList w = line.simplified().split(' ', Qt::SkipEmptyParts);
    if (w.isEmpty())
        return {};
    const QString cmd = w[0].toLower();
    const QLocale c = QLocale::c();
    bool ok = false;
    // The C locale keeps the point as decimal sign on any system. A missing word reads as empty
    // and clears ok, so callers must check ok right after.
    auto num = [&](int i) { return c.toDouble(w.value(i), &ok); };

    if (cmd == "load" || cmd == "load2") {
        const double v = num(1);
        if (!ok)
            return "error: load needs a number";
        with([&](Instrument& in) { in.set_load(cmd == "load" ? 0 : 1, v); return 0; });
        return "ok";
    }
    if (cmd == "signal") {
        if (w.value(1) == "off") {
            with([](Instrument& in) { in.set_signal(std::nullopt); return 0; });
            return "ok";
        }
        const double v = num(1);
        if (!ok)
            return "error: signal needs mV/V or off";
        with([&](Instrument& in) { in.set_signal(v); return 0; });
        return "ok";
    }
    if (cmd == "noise") {
        const double v = num(1);
        if (!ok || v < 0)
            return "error: noise needs counts";
        with([&](Instrument& in) { in.set_noise(v); return 0; });
        return "ok";
    }
    if (cmd == "unstable") {
        // Anything but a lower-case "off" switches it on, also no word at all.
        const bool on = w.value(1) != "off";
        with([&](Instrument& in) { in.set_unstable(on); return 0; });
        return "ok";
    }
    if (cmd == "inputs") {
        // Base 0 takes the base from the prefix: "0x0A" is 10, "10" is ten and "010" is 8.
        const int v = w.value(1).toInt(&ok, 0);
        if (!ok)
            return "error: inputs needs a bit mask";
        with([&](Instrument& in) { in.set_inputs(v); return 0; });
        return "ok";
    }
    if (cmd == "outputs") {
        const int v = w.value(1).toInt(&ok, 0);
        if (!ok || v < 0 || v > 0xFF)
            return "error: outputs needs a bit mask";
        with([&](Instrument& in) { in.set_outputs(v); return 0; });
        return "ok";
    }
    if (cmd == "keys") {
        // Missing or unreadable keys count as 0, so "keys 1" also clears the other three.
        std::array<int, 4> k {};
        for (int i = 0; i < 4; ++i)
            k[size_t(i)] = w.value(i + 1).toInt();
        with([&](Instrument& in) { in.set_keys(k); return 0; });
        return "ok";
    }
    if (cmd == "cell") {
        const int ch = w.value(1).toInt(&ok);
        const double cap = c.toDouble(w.value(2));
        const double mvv = w.size() > 3 ? c.toDouble(w.value(3)) : 2.0;
        // ok speaks for the channel only; an unreadable capacity or output becomes 0 and is
        // refused by the comparisons. Channels are 1 and 2 here, 0 and 1 in the instrument.
        if (!ok || (ch != 1 && ch != 2) || cap <= 0 || mvv <= 0)
            return "error: cell CHANNEL CAPACITY [MV/V]";
        with([&](Instrument& in) { in.set_cell(ch - 1, cap, mvv); return 0; });
        return "ok";
    }
    if (cmd == "imbalance") {
        const int cell = w.value(1).toInt();
        const double v = num(2);
        // ok belongs to the fraction; an unreadable cell number becomes 0 and fails the range.
        if (!ok || cell < 1 || cell > 8)
            return "error: imbalance CELL FRACTION";
        with([&](Instrument& in) { in.set_cell_imbalance(cell, v); return 0; });
        return "ok";
    }
    if (cmd == "cellload") {
        const int cell = w.value(1).toInt();
        const double v = num(2);
        if (!ok || cell < 1 || cell > 8)
            return "error: cellload CELL W";
        with([&](Instrument& in) { in.set_cell_load(cell, v); return 0; });
        return "ok";
    }
    if (cmd == "set") {
        if (w.size() != 3)
            return "error: set NAME VALUE";
        return with([&](Instrument& in) { return in.set_value(w[1], w[2]); }) ? "ok" : "error: no such parameter or bad value";
    }
    if (cmd == "get") {
        const auto v = with([&](Instrument& in) { return in.value(w.value(1)); });
        return v ? *v : "error: no such parameter";
    }
    if (cmd == "setup" || cmd == "config") {
        const int group = cmd == "setup" ? SETUP : CONFIG;
        if (w.size() == 1)
            return with([&](Instrument& in) { return QString::fromLatin1(in.block(group).toHex().toUpper()); });
        const QByteArray bytes = QByteArray::fromHex(w[1].toLatin1());
        // fromHex skips characters that are not hexadecimal, so the bytes are turned back and
        // compared. This also refuses an odd number of digits: "ABC" comes back as "0abc".
        if (bytes.toHex().compare(w[1].toLatin1(), Qt::CaseInsensitive) != 0)
            return "error: " + cmd + " needs hexadecimal bytes";
        return with([&](Instrument& in) { return in.set_block(group, bytes); }) ? "ok"
                                                                                : "error: the block has another size";
    }
    if (cmd == "address") {
        const int a = w.value(1).toInt(&ok);
        // The range of Modbus device addresses; 0 is broadcast.
        if (!ok || a < 1 || a > 247)
            return "error: address 1..247";
        with([&](Instrument& in) { in.set_address(a); return 0; });
        return "ok";
    }
    if (cmd == "fault") {
        QString error;
        // Words are joined with commas, so faults may be separated by spaces or by commas.
        const auto f = parse_faults(w.mid(1).join(','), &error);
        if (!f)
            return "error: " + error;
        add_faults(*f);
        return "ok";
    }
    if (cmd == "clear-faults") {
        clear_faults();
        return "ok";
    }
    if (cmd == "power-cycle") {
        with([](Instrument& in) { in.power_cycle(); return 0; });
        return "ok";
    }
    if (cmd == "counters") {
        return with([](Instrument& in) {
            QStringList parts;
            // Kinds are walked by number up to Other, so a kind placed after it in the enumeration
            // would not be listed.
            for (int k = 0; k <= int(RequestKind::Other); ++k)
                parts << QString("%1=%2").arg(kind_name(RequestKind(k))).arg(in.requests_seen(RequestKind(k)));
            parts << QString("setup-stores=%1").arg(in.setup_stores()) << QString("config-stores=%1").arg(in.config_stores())
                  << QString("boot=%1").arg(in.boot_requests()) << QString("discarded-bytes=%1").arg(in.discarded_bytes())
                  << QString("last-command=%1").arg(in.last_command())
                  << QString("last-config-command=%1").arg(in.last_config_command());
            return parts.join(' ');
        });
    }
    // Must stand before the plain journal command, which would otherwise answer this line with the
    // listing.
    if (cmd == "journal" && w.value(1) == "clear") {
        with([](Instrument& in) { in.clear_journal(); return 0; });
        return "ok";
    }
    if (cmd == "journal")
        return with([](Instrument& in) { return QStringList(in.journal().begin(), in.journal().end()).join('\n'); });
    if (cmd == "last") {
        // An unreadable or negative count ends up as 1.
        const int n = w.size() > 1 ? w[1].toInt() : 10;
        return with([&](Instrument& in) { return in.last_frames(std::max(1, n)).join('\n'); });
    }
    if (cmd == "status")
        return with([](Instrument& in) { return in.status_text(); });
    if (cmd == "memory") {
        const QString what = w.value(1).toLower();
        if (what == "add") {
            // The rest of the line as typed, inner spaces kept.
            const QString text = line.trimmed().section(' ', 2, -1, QString::SectionSkipEmpty);
            with([&](Instrument& in) { in.memory_add(text.toUtf8()); return 0; });
            return "ok";
        }
        if (what == "count")
            return QString::number(with([](Instrument& in) { return int(in.memory().size()); }));
        if (what == "erases")
            return QString::number(with([](Instrument& in) { return in.memory_erases(); }));
        if (what == "print") {
            bool lf_only = false, unfinished = false;
            int pause = 0;
            // The options come in any order. A "pause" with no word after it falls through to the
            // error.
            for (int i = 2; i < w.size(); ++i) {
                if (w[i] == "lf")
                    lf_only = true;
                else if (w[i] == "unfinished")
                    unfinished = true;
                else if (w[i] == "pause" && i + 1 < w.size())
                    pause = std::max(0, w[++i].toInt());
                else
                    return "error: memory print takes lf, unfinished, pause MS";
            }
            print_memory(lf_only, pause, unfinished);
            return "ok";
        }
        return "error: memory add TEXT | count | erases | print [lf] [pause MS] [unfinished]";
    }
    if (cmd == "answers") {
        if (w.size() == 1)
            return with([](Instrument& in) { return rtu::answer_shapes_name(in.answer_shapes()); });
        const auto shapes = rtu::parse_answer_shapes(w.value(1));
        if (!shapes || w.size() > 2)
            return "error: answers echo|minimal|mixed[=SEED]";
        // Setting the shapes also restarts the generator, so repeating "answers mixed=7" replays
        // the same choices.
        with([&](Instrument& in) { in.set_answer_shapes(*shapes); return 0; });
        return "ok";
    }
    if (cmd == "baud") {
        const int b = w.value(1).toInt(&ok);
        // The lower bound also keeps a zero rate out of the division in run().
        if (!ok || b < 300)
            return "error: baud needs a rate";
        set_baud(b);
        return "ok";
    }
    return "error: unknown command " + cmd;
}

} // namespace qv::sim
