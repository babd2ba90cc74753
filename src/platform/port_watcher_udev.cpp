/*
 * Two sources feed the same signals: udev events read through a socket notifier, and a timer that
 * polls the one configured path. Either way refresh_list() compares a new listing with last_list_
 * and emits listChanged before the arrival or removal goes out. The listing merges udev's devices,
 * the injected paths and the configured port while its flag says present, so that state has to
 * change before the refresh.
 */
#include "platform/port_watcher.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>

namespace qv {

namespace {
// How often the configured port's path is checked: a pseudo-terminal or a
// link to one never reaches udev.
constexpr int kConfiguredCheckMs = 250;
} // namespace

PortWatcher::PortWatcher(QObject* parent) : QObject(parent) {}

PortWatcher::~PortWatcher()
{
    // The notifier watches the monitor's descriptor, so it goes first; left to QObject's child
    // cleanup it would outlive the monitor, as that runs after this body.
    delete notifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

bool PortWatcher::start()
{
    // Started before udev is tried, so each early return below leaves the poll running.
    configured_timer_ = new QTimer(this);
    configured_timer_->setInterval(kConfiguredCheckMs);
    connect(configured_timer_, &QTimer::timeout, this, &PortWatcher::check_configured);
    configured_timer_->start();
    configured_present_ = !configured_.isEmpty() && QFileInfo::exists(configured_);

    udev_ = udev_new();
    if (!udev_)
        return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_)
        return false;
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr);
    if (udev_monitor_enable_receiving(monitor_) < 0)
        return false;
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PortWatcher::on_udev);
    // The baseline for the first comparison: without it the first event would list every port
    // already present as added.
    last_list_ = ports();
    return true;
}

QStringList PortWatcher::enumerate() const
{
    QStringList out;
    if (!udev_)
        return out;
    udev_enumerate* en = udev_enumerate_new(udev_);
    udev_enumerate_add_match_subsystem(en, "tty");
    udev_enumerate_scan_devices(en);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en))
    {
        udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        if (!dev)
            continue;
        // Only ttys with a parent device are real ports (not virtual consoles).
        const char* node = udev_device_get_devnode(dev);
        if (node && udev_device_get_parent(dev))
            out << QString::fromLocal8Bit(node);
        udev_device_unref(dev);
    }
    udev_enumerate_unref(en);
    return out;
}

QStringList PortWatcher::ports() const
{
    QStringList out = enumerate();
    for (const QString& p : injected_)
        if (!out.contains(p))
            out << p;
    // Paths are compared as text: a configured port udev already lists appears once, while a link
    // to it appears beside its target.
    if (!configured_.isEmpty() && configured_present_ && !out.contains(configured_))
        out << configured_;
    out.sort();
    return out;
}

void PortWatcher::set_configured_port(const QString& path)
{
    // "NO" keeps following the last real port, so it is found again when it returns.
    if (path.isEmpty() || path == QLatin1String("NO"))
        return;
    configured_ = path;
    // The new path's state is taken silently; only a later change from it is reported.
    configured_present_ = !configured_.isEmpty() && QFileInfo::exists(configured_);
}

void PortWatcher::refresh_list()
{
    const QStringList now = ports();
    QStringList added, removed;
    for (const QString& p : now)
        if (!last_list_.contains(p))
            added << p;
    for (const QString& p : last_list_)
        if (!now.contains(p))
            removed << p;
    // Stored before the signal, so a handler that causes another refresh compares with this list.
    // From A, B to B, C the signal carries C as added and A as removed.
    last_list_ = now;
    emit listChanged(added, removed);
}

void PortWatcher::on_udev()
{
    udev_device* dev = udev_monitor_receive_device(monitor_);
    if (!dev)
        return;
    const char* action = udev_device_get_action(dev);
    const char* node = udev_device_get_devnode(dev);
    const QString path = node ? QString::fromLocal8Bit(node) : QString();
    const QString what = action ? QString::fromLatin1(action) : QString();
    // Both strings belong to the device, hence the copies made before this release.
    udev_device_unref(dev);
    if (path.isEmpty())
        return;
    if (what != QLatin1String("add") && what != QLatin1String("remove"))
        return;
    // The list goes first: its handler closes the port, the arrival reopens it.
    refresh_list();
    if (what == QLatin1String("add"))
        emit portArrived(path);
    else
        emit portRemoved(path);
}

void PortWatcher::check_configured()
{
    if (configured_.isEmpty())
        return;
    const bool present = QFileInfo::exists(configured_);
    if (present == configured_present_)
        return;
    // ports() reads this flag, so it must be set before the refresh.
    configured_present_ = present;
    refresh_list();
    if (present)
        emit portArrived(configured_);
    else
        emit portRemoved(configured_);
}

void PortWatcher::inject_arrival(const QString& path)
{
    injected_.insert(path);
    refresh_list();
    emit portArrived(path);
}

void PortWatcher::inject_removal(const QString& path)
{
    // Only the injected entry goes; a path that udev also lists stays in ports().
    injected_.remove(path);
    refresh_list();
    emit portRemoved(path);
}

} // namespace qv
