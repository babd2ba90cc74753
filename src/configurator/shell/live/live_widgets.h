#pragma once
// The controls the live panel fills that the window itself does not have:
// the lamps beside the weight display, the information and in/out panels on
// the bar, and the graphs on the weight, filter and hardware test pages. The
// pages build them with their own controls; the live panel only finds them.

#include "builds/profile.h"

#include <QString>

namespace qv {

class WidgetRegistry;

// Builds what the window has none of yet, and registers it.
void build_live_widgets(WidgetRegistry& widgets, const LivePanelRules& rules);

// The copies of the live readings that the calibration, hardware test and
// factory pages show, each page's under names of its own. Called once the
// pages are laid out (the two-channel page's tabs among them).
void build_page_copies(WidgetRegistry& widgets, const LivePanelRules& rules);

// An input or output LED, lit or not.
QString led_style(bool lit);

} // namespace qv
