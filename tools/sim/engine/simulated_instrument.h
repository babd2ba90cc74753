#pragma once
// The simulated instrument on a pseudo-terminal: a thread that reads request
// frames from the master side, lets the Instrument answer them with the
// line's timing and the faults asked for, and keeps the load cell moving.
// A symbolic link names the slave side, so the configurator opens it like
// any serial device and finds it again after a simulated unplug.

#include "instrument.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::sim {

class SimulatedInstrument {
public:
    explicit SimulatedInstrument(std::unique_ptr<Instrument> instrument);
    ~SimulatedInstrument();
    SimulatedInstrument(const SimulatedInstrument&) = delete;
    SimulatedInstrument& operator=(const SimulatedInstrument&) = delete;

    // Creates the pseudo-terminal and starts serving. `link` may be empty.
    bool start(const QString& link, QString* error);
    void stop();

    QString slave_path() const;   // the current pseudo-terminal
    QString link_path() const { return link_; }

    // 10 bits per byte at this rate, plus the turnaround, before an answer leaves.
    void set_baud(int baud) { baud_ = baud; }
    void set_turnaround_ms(double ms) { turnaround_ms_ = ms; }
    void add_faults(const std::vector<Fault>& faults);
    void clear_faults();

    // Runs `f` with the instrument while the server thread is held off.
    template <typename F>
    decltype(auto) with(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(*instrument_);
    }

    // Executes one control line (the same words the program reads on stdin)
    // and returns its printed answer.
    QString control(const QString& line);

    int answers_sent() const { return answers_sent_.load(); }

    // Prints the logger memory on the line as the instrument does: each line
    // ends with CR LF (`lf_only`: LF), a pause of `pause_ms` halfway, the
    // last line without its ending when `unfinished`. Requests arriving
    // meanwhile are not answered: the instrument is busy printing.
    void print_memory(bool lf_only, int pause_ms, bool unfinished);
    bool printing() const { return printing_.load(); }

private:
    void run();
    bool open_pty(QString* error);
    void close_pty();
    void serve_frame(const QByteArray& frame);
    void start_timed(const std::vector<Fault>& faults); // mutex held
    void print_job(int fd, QByteArray& pending);
    void send(const QByteArray& bytes, const FaultAction& action, double wire_ms);
    double wire_ms(qsizetype bytes) const { return bytes * 10.0 * 1000.0 / baud_; }

    std::unique_ptr<Instrument> instrument_;
    mutable std::mutex mutex_; // guards instrument_, faults_, pty state
    FaultPlan faults_;
    QString link_;
    QString slave_;
    int master_ = -1;
    int keep_slave_ = -1;
    std::atomic<int> baud_{115200};
    std::atomic<double> turnaround_ms_{1.5};
    std::atomic<bool> stop_{false};
    std::atomic<int> answers_sent_{0};
    std::chrono::steady_clock::time_point silent_until_ {};
    std::chrono::steady_clock::time_point replug_at_ {};
    bool unplugged_ = false;
    bool unplug_requested_ = false;
    QByteArray print_first_, print_second_; // the print job, taken by the serving thread
    int print_pause_ms_ = 0;
    std::atomic<bool> printing_{false}; // the serving thread closes the terminal at its next turn
    std::thread thread_;
};

} // namespace qv::sim
