#include "platform/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {
int g_pipe[2] = {-1, -1};
bool g_requested = false;
std::function<void()> g_before_exit;

void on_signal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_pipe[1], &c, 1); // async-signal-safe
}
} // namespace

bool termination_requested()
{
    return g_requested;
}

void quit_event_loop_on_termination_signals(std::function<void()> before_exit)
{
    g_before_exit = std::move(before_exit);
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char c;
        [[maybe_unused]] auto n = ::read(g_pipe[0], &c, 1);
        if (g_requested)
            return;
        g_requested = true;
        if (g_before_exit)
            g_before_exit();
        // exit(), not quit(): quit() asks the windows to close, and a window
        // that asks a question on close would keep the program up.
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // The terminal or the X session went away. Under nohup it stays ignored.
    struct sigaction hup {};
    if (::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &sa, nullptr);
}

} // namespace qv
