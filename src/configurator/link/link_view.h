#pragma once
// What the receive path needs from the windows. The main window implements
// it; headless tests and tools record the calls.

#include "link/live_data.h"

#include <QByteArray>

namespace qv {

class LinkView {
public:
    virtual ~LinkView() = default;
    virtual void applica_voce(int entry) = 0;        // show one value on the pages
    // After an answered poll, with what it said.
    virtual void update_live_panel(const LiveData& live) = 0;
    virtual void enable_pages() = 0;
    virtual void show_connection_state() = 0;        // online or offline as `connected` says
    virtual void stop_recover_timer() = 0;
    virtual void acknowledge_button(int mark) = 0;   // a waiting calibration button turns green
    virtual void program_changed() = 0;              // build B: back to the home page, layout 0
    virtual void logger_batch(QByteArray& buffer) = 0; // data-logger capture takes the bytes
};

// What the receive path tells the connection, which alone moves its state.
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    virtual void instrument_identified() = 0;      // an identification answer while not connected
    virtual void poll_answered() = 0;              // a poll answer while not connected
    virtual void poll_before_configuration() = 0;  // a poll answer before the configuration was read
};

} // namespace qv
