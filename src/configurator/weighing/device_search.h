#pragma once
// Finding the instrument: on the port open now, or on every port in turn.
// Each port gets three identification reads at address 1, which an
// instrument at any address answers; the first answer ends the search, and
// the instrument's own address is read from it. A port where nothing answers
// is left after three short waits.

#include "weighing/procedure.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>

namespace qv {

class ParameterModel;

// The line speeds the search window offers.
inline constexpr std::array<const char*, 9> kSearchBauds = {"1200",  "2400",  "4800",  "9600",  "19200",
                                                            "28800", "38400", "57600", "115200"};
// Position of `velocita` in that list; -1 when it is not there.
int search_baud_index(const QString& velocita);
// How long one try waits for its answer: the slower the line, the longer.
// A speed outside the list waits as long as the slowest.
int search_try_wait_ms(int baud_index);

class DeviceSearch : public Procedure {
    Q_OBJECT
public:
    static constexpr int kTries = 3;
    static constexpr int kAddressWaitMs = 500;
    static constexpr int kSettleMs = 200; // after opening a port, before the first try

    // Opens a port for the scan (the caller's port handling, with its log
    // lines and flags); the search then probes whatever is open.
    using PortOpener = std::function<void(const QString& port)>;
    // Whether this user may open a port at all; a refused one is reported
    // and passed over, so the scan neither probes it nor stops on it.
    using PortCheck = std::function<bool(const QString& port)>;

    DeviceSearch(Link& link, const ParameterModel& model, int address_code, QObject* parent = nullptr);

    // A scan: these ports in turn, each opened with `open`. Without ports the
    // search probes the port open now.
    void set_ports(const QStringList& ports, PortOpener open, PortCheck may_open = {});
    void set_try_wait(int ms) { try_wait_ms_ = ms; }

    bool found() const { return found_; }
    // The found instrument's address: its own address parameter when that
    // was answered, else the address its identification answer came from.
    int address() const { return address_; }
    // The port found on, or the last one tried.
    const QString& port() const { return port_; }

signals:
    void portTried(const QString& port);
    void portNotAllowed(const QString& port);
    void tryStarted(int attempt); // 1..3

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Search"); }

private:
    void next_port();
    void probe();
    void next_try();
    void read_address(int answering_address);

    const ParameterModel& model_;
    int address_code_;
    int try_wait_ms_ = 500;
    QStringList ports_;
    PortOpener open_;
    PortCheck may_open_;
    int next_index_ = 0;
    int attempt_ = 0;
    bool found_ = false;
    int address_ = 0;
    QString port_;
    QTimer settle_;
};

} // namespace qv
