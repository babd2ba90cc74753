#pragma once
// The configurator's process-wide state: the flags that the worker thread
// reads or writes (atomics), and what the main thread knows of the
// instrument it talks to. The technician's settings are apart (model/settings.h).

#include "model/parameter_model.h"
#include "model/settings.h"

#include <QString>
#include <array>
#include <atomic>

namespace qv {

struct ConfiguratorState {
    explicit ConfiguratorState(Build b) : build(b), version(default_version(qv::profile(b))) {}

    const Build build;
    const BuildProfile& profile() const { return qv::profile(build); }

    // Shared with the worker thread.
    std::atomic<int> device_address{1};
    std::atomic<bool> connected{false};
    std::atomic<bool> read_complete{false};
    std::atomic<bool> offline_mode{false};
    std::atomic<bool> hold_traffic{false};
    std::atomic<bool> port_lost{false};
    std::atomic<bool> port_released{false};
    std::atomic<bool> port_configured{false}; // `porta` is not "NO"
    std::atomic<bool> setup_changed{false};
    std::atomic<bool> config_changed{false};

    // Main thread only.
    QString product_name = QStringLiteral("Quantivera");
    bool duplicate_instance = false;
    QString model_prefix = QStringLiteral("KRV");
    QString model_label;
    QString def_path;
    VersionState version; // program_number, firmware_minor, firmware_code
    bool decimal_update_on = false;
    // Build B two-channel: the channel whose decimals the total weight uses.
    int canale_totale = 0;
    // A build-C data-logger download or other capture owns the received bytes.
    bool logger_window_active = false;
    // Backup and restore: a backup's record read went unanswered or was
    // told to stop; the factory page's "Load" runs the next restore.
    bool backup_interrotto = false;
    bool factory_load = false;
    // The instrument acknowledged setup writes (records, parameters, the
    // calibration's own changes) that no acknowledged store has followed: a
    // reconnection to it reads its setup afresh, yet that setup is still not
    // stored.
    bool setup_unstored = false;
    void mark_setup_unstored()
    {
        setup_unstored = true;
        setup_changed.store(true);
    }
    // The desktop's own decimal separator, read once at start-up before the
    // program forces "." for itself; build C's CSV log writes with it.
    QChar system_decimal_separator = QLatin1Char('.');

    LineOverride line_override; // main thread only

    // The flags the main thread may move, by what they mean; the worker's own
    // (connected, read_complete) move only through the link.
    void mark_setup_changed() { setup_changed.store(true); }
    void mark_config_stored() { config_changed.store(false); }
    void set_device_address(int address) { device_address.store(address); }
    // The technician's offline mode, or the end's: nothing is sent while it holds.
    void set_offline_mode(bool on) { offline_mode.store(on); }

    // The port the settings name; the worker learns whether there is one.
    void set_porta(Impostazioni& settings, const QString& p)
    {
        settings.porta = p;
        port_configured.store(p != QLatin1String("NO"), std::memory_order_release);
    }
};

} // namespace qv
