#pragma once
// Runs the Qt event loop until a condition holds or a limit passes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qv::test {

template <typename Pred>
bool wait_until(Pred pred, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

} // namespace qv::test
