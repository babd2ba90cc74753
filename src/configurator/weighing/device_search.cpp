/*
 * Scans for an instrument as a chain of timers and answer callbacks: each port is opened, left to
 * settle, then probed until a try is answered or the tries run out. The first good answer leads to
 * one more read, for the instrument's own address. Code that resumes after a signal, timer or port
 * opening checks running() again, since whoever was called may have stopped the search. Finding
 * nothing also ends in succeed(), so found() tells the two results apart.
 */
#include "weighing/device_search.h"

#include "model/parameter_model.h"

namespace qv {

int search_baud_index(const QString& velocita)
{
    for (std::size_t i = 0; i < kSearchBauds.size(); ++i)
        if (velocita == QLatin1String(kSearchBauds[i]))
            return int(i);
    return -1;
}

int search_try_wait_ms(int baud_index)
{
    // Integer division: index 0 waits 500 ms, index 3 waits 125 and index 8 waits 55.
    return baud_index < 0 ? 500 : 500 / (baud_index + 1);
}

DeviceSearch::DeviceSearch(Link& link, const ParameterModel& model, int address_code, QObject* parent)
    : Procedure(link, parent), model_(model), address_code_(address_code)
{
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (running())
            probe();
    });
    // A stop ends the scan at once; nothing further goes out.
    connect(this, &Procedure::finished, &settle_, &QTimer::stop);
}

void DeviceSearch::set_ports(const QStringList& ports, PortOpener open, PortCheck may_open)
{
    ports_ = ports;
    open_ = std::move(open);
    may_open_ = std::move(may_open);
}

void DeviceSearch::begin()
{
    found_ = false;
    address_ = 0;
    next_index_ = 0;
    if (ports_.isEmpty()) {
        // Without a list nothing is opened here, so there is no settling time to wait for.
        probe();
        return;
    }
    next_port();
}

void DeviceSearch::next_port()
{
    if (!running())
        return;
    // An empty may_open_ lets every port through. The index moves past a refused port before the
    // signal's handlers run.
    while (next_index_ < ports_.size() && may_open_ && !may_open_(ports_[next_index_])) {
        emit portNotAllowed(ports_[next_index_++]);
        if (!running())
            return;
    }
    if (next_index_ >= ports_.size()) {
        succeed(); // nothing answered: the last port tried stays open
        return;
    }
    port_ = ports_[next_index_++];
    emit portTried(port_);
    if (open_ && running())
        open_(port_);
    // The opener returns nothing, so a port that failed to open shows up only in probe(), which
    // then moves on.
    if (running())
        settle_.start(kSettleMs);
}

void DeviceSearch::probe()
{
    attempt_ = 0;
    if (!link().port_open()) {
        if (ports_.isEmpty())
            succeed();
        else
            next_port();
        return;
    }
    next_try();
}

void DeviceSearch::next_try()
{
    if (!running())
        return;
    // Calls one to three send a try; the fourth gives the port up.
    if (++attempt_ > kTries) {
        if (ports_.isEmpty())
            succeed();
        else
            next_port();
        return;
    }
    emit tryStarted(attempt_);
    emit progress(attempt_, kTries + 1);
    if (!running()) // stopped by whoever watched the try start
        return;
    expect(link().probe(try_wait_ms_), [this](const Answer& a) {
        // An answer that is ok but carries a negative address counts as a failed try.
        if (a.ok() && a.address >= 0)
            read_address(a.address);
        else
            next_try();
    });
}

void DeviceSearch::read_address(int answering_address)
{
    // The answer's own address stands in when the definition in hand gives
    // no register for the parameter or the instrument does not answer it.
    expect(link().read_once(address_code_, kAddressWaitMs), [this, answering_address](const Answer& a) {
        address_ = answering_address;
        if (a.ok()) {
            const auto e = model_.voce_di_codice(address_code_);
            const auto value = e ? model_.value(*e) : std::nullopt;
            if (value)
                address_ = int(value->as_integer());
        }
        // Set whether or not the register was read: the identification answer alone proves the
        // instrument is there.
        found_ = true;
        succeed();
    });
}

} // namespace qv
