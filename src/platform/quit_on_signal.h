#pragma once
// SIGTERM, SIGINT and SIGHUP end the Qt event loop normally, so a desktop
// logout, a closed terminal or a test harness stopping a program still runs
// the orderly shutdown.

#include <functional>

namespace qv {
// `before_exit` runs first: a program whose windows would ask questions on
// close ends without them (a signal has nobody to answer).
void quit_event_loop_on_termination_signals(std::function<void()> before_exit = {});
// A signal came while no event loop was running to end.
bool termination_requested();
}
