#pragma once
// The system's serial ports and their comings and goings: libudev lists the
// tty devices that sit on real hardware and reports adapters plugged in or
// out; the configured port is watched by path as well, so a pseudo-terminal
// or a symbolic link behaves like an adapter. Events arrive on the main
// thread. Tests inject events through the same signals.

#include <QObject>
#include <QSet>
#include <QStringList>

class QSocketNotifier;
class QTimer;
struct udev;
struct udev_monitor;

namespace qv {

class PortWatcher : public QObject {
    Q_OBJECT
public:
    explicit PortWatcher(QObject* parent = nullptr);
    ~PortWatcher() override;

    // Starts the udev monitor and the check of the configured port. False
    // when udev is unavailable: the configured port is still followed.
    bool start();

    // Device paths of the serial ports present now, sorted; the configured
    // port is included while it exists.
    QStringList ports() const;
    // The port to follow by path; "NO" keeps the last one.
    void set_configured_port(const QString& path);

    // Test entry points: behave exactly like the system's events.
    void inject_arrival(const QString& path);
    void inject_removal(const QString& path);

signals:
    void portArrived(const QString& path);
    void portRemoved(const QString& path);
    // The list of ports changed: what came and what went since the last list.
    // Emitted before the arrival or removal of the same event.
    void listChanged(const QStringList& added, const QStringList& removed);

private:
    void on_udev();
    void check_configured();
    QStringList enumerate() const;
    void refresh_list();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* configured_timer_ = nullptr;
    QString configured_;
    bool configured_present_ = false;
    QSet<QString> injected_;
    QStringList last_list_;
};

} // namespace qv
