#pragma once
// The calibration pages over their channels' `CalibrationView`s: one per page
// that has a Send, the home page's Tare, the calibration log, the Report
// buttons, and the linearisation pagers, greyed while the factory points
// cannot give mV/V.

#include <array>
#include <vector>

class QString;

namespace qv {

namespace bind {
struct Bound;
}

class CalibrationView;
class PagesBase;

class CalibrationPages {
public:
    explicit CalibrationPages(PagesBase& pages) : pages_(pages) {}

    // The views of the pages there are, the Tare and the log's count.
    void wire();
    // The calibration controls of a channel page ("", "A", "B"); none when
    // the build has no such page.
    CalibrationView* view(const QString& suffix) const;
    // The log's count and date from "Cal_log.txt", when there is one.
    void loadcallog();
    // Offline, the pager stays usable only with factory counts to convert
    // signals with.
    void colour_offline();
    // A fresh connection: polls of the last one no longer prove a stable weight.
    void connection_began();
    // After a restore or a factory reset: every wizard back at point 1, and
    // (reset) every linearisation table shown empty. Nothing is written.
    void restart_wizards();
    void clear_tables();

    void set_span_factor(int c, double x);
    void set_factory_point(int c, int part, int counts)
    {
        factory_points_.at(std::size_t(c)).at(std::size_t(part)) = counts;
    }
    // The factory points of channel c make its signals mV/V; without them
    // the linearisation pager is greyed.
    void apply_linear_zero(int c);
    void apply_signal(const bind::Bound& b, const QString& v);

private:
    // Counts one calibration in "Cal_log.txt" and on the log's labels.
    void salvacallog();
    void colour_pagers(int c, bool ok);

    PagesBase& pages_;
    std::vector<CalibrationView*> cal_views_;
    std::array<int, 2> lin_zero_counts_ {8388608, 8388608};
    std::array<double, 2> lin_mvv_per_count_ {2.0 / 2146304, 2.0 / 2146304};
    std::array<std::array<int, 2>, 2> factory_points_ {}; // by channel: at 0 and at 2 mV/V
};

} // namespace qv
