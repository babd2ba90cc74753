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

// An input or output LED, lit or not.
QString led_style(bool lit);

} // namespace qv
