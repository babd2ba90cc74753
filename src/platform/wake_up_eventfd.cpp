/*
 * Carries a signal between threads through an eventfd: ring adds one to its counter, and the
 * notifier runs drain, which resets the counter and emits rung.
 */
#include "platform/wake_up.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace qv {

WakeUp::WakeUp(QObject* parent) : QObject(parent)
{
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &WakeUp::drain);
    }
}

WakeUp::~WakeUp()
{
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

void WakeUp::ring()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
}

void WakeUp::drain()
{
    // The counter is read whole: the rings so far become one `rung`.
    std::uint64_t count = 0;
    // Without this read the descriptor would stay readable and the notifier would keep firing.
    [[maybe_unused]] auto got = ::read(fd_, &count, sizeof count);
    emit rung();
}

} // namespace qv
