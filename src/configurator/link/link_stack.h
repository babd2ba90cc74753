#pragma once
// The link put together for a configurator: the engine with its worker, the
// receive path and the connection. The windows get the Link and the
// Connection; the rest stays inside.

#include "link/connection.h"
#include "link/link.h"

#include <memory>

namespace qv {

class LinkEngine;
class ParameterModel;
class PortWatcher;
class ReceivePath;
class SerialPort;
struct ConfiguratorState;
struct Impostazioni;

class LinkStack {
public:
    LinkStack(ConfiguratorState& state, Impostazioni& settings, ParameterModel& model, SerialPort& port);
    ~LinkStack();

    Link& link();
    // Completes the stack once the windows exist.
    Connection& attach(ConnectionView& view, PortWatcher* watcher);
    Connection* connection() { return connection_.get(); }
    // Drops the windows' side before the windows go.
    void detach();

private:
    ConfiguratorState& state_;
    Impostazioni& settings_;
    ParameterModel& model_;
    SerialPort& port_;
    std::unique_ptr<LinkEngine> engine_;
    std::unique_ptr<ReceivePath> receive_;
    std::unique_ptr<Connection> connection_;
};

} // namespace qv
