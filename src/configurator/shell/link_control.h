#pragma once
// What the main window asks of the link during its life and at shutdown.
// The data form provides it over the real port and engine; tests provide a
// recording fake, so the close questions can be checked without a line.

#include <QtGlobal>

namespace qv {

class LinkControl {
public:
    virtual ~LinkControl() = default;
    virtual bool port_open() const = 0;
    virtual void execute_command(quint32 argument, int command) = 0;
    virtual void send_command_code(int code) = 0;
    virtual void read_parameter(int code) = 0;
    // Pumps events until the request queue is empty or `ms` passed.
    virtual bool wait_queue_empty(int ms) = 0;
    virtual bool shutdown_begun() const = 0;
    virtual void request_shutdown() = 0;
    // Pumps events until the worker has ended or `ms` passed.
    virtual bool wait_worker_stopped(int ms) = 0;
};

} // namespace qv
