/*
 * Owns the link engine for its own lifetime, and from attach to detach also the receive path and
 * the connection built on it. The receive path's store signals are passed on through the engine,
 * so listeners need only the Link.
 */
#include "link/link_stack.h"

#include "link/engine.h"
#include "link/receive_path.h"

namespace qv {

LinkStack::LinkStack(ConfiguratorState& state, Impostazioni& settings, ParameterModel& model, SerialPort& port)
    : state_(state), settings_(settings), model_(model), port_(port), engine_(std::make_unique<LinkEngine>(state, model, port))
{
}

LinkStack::~LinkStack()
{
    detach();
}

Link& LinkStack::link()
{
    return *engine_;
}

Connection& LinkStack::attach(ConnectionView& view, PortWatcher* watcher)
{
    receive_ = std::make_unique<ReceivePath>(state_, model_, port_, *engine_, view);
    QObject::connect(receive_.get(), &ReceivePath::stored, engine_.get(), &Link::stored);
    QObject::connect(receive_.get(), &ReceivePath::answerStored, engine_.get(), &Link::answerStored);
    connection_ = std::make_unique<Connection>(state_, settings_, model_, port_, *engine_, *receive_, view, watcher);
    return *connection_;
}

void LinkStack::detach()
{
    // The connection was given a reference to the receive path, so it must go first.
    connection_.reset();
    receive_.reset();
}

} // namespace qv
