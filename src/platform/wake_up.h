#pragma once
// A doorbell from any thread to the thread that owns it: `ring` may be called
// from anywhere, `rung` fires on the owner's event loop, once for every batch
// of rings since it last fired. Over a Linux eventfd; another system swaps
// this file for its own.

#include <QObject>

class QSocketNotifier;

namespace qv {

class WakeUp : public QObject {
    Q_OBJECT
public:
    explicit WakeUp(QObject* parent = nullptr);
    ~WakeUp() override;
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // Any thread; never blocks.
    void ring();

signals:
    void rung();

private:
    void drain();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qv
