#pragma once
// SIGTERM/SIGINT end the Qt event loop normally, so a desktop logout or a
// test harness stopping a program still runs the orderly shutdown.

namespace qv {
void quit_event_loop_on_termination_signals();
}
