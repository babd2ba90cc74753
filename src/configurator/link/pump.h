#pragma once
// Waits on the main thread keep the windows alive: events are handled while
// the condition is polled, until it holds or the limit passes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qv {

template <typename Pred>
bool pump_until(Pred pred, int ms, int slice_ms = 1)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(slice_ms);
    }
    return true;
}

} // namespace qv
