#pragma once
// The filter page's rules over the link: choosing a ready-made filter or the
// conversion rate (only on a stable weight), what a preset shows, and the
// manual values written when "Manual" is chosen. No widgets.

#include "builds/profile.h"
#include "weighing/calibration.h"
#include "weighing/store.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace qv {

class Link;
class ParameterModel;
struct ConfiguratorState;

// The manual values of the page as texts: rate item, then the four fields.
struct FilterFields {
    int rate = 0;
    std::array<QString, 4> values; // average, time monot., time oscill., range oscill.
};

// What the page shows for filter `index`: the preset's values, greyed, or
// (for "Manual") the fields as they are, editable. None when the index names
// no filter of the table.
struct FilterShow {
    bool manual;
    FilterPreset preset;
};
std::optional<FilterShow> filter_show(std::span<const FilterPreset, 10> table, int index);

class Filters : public QObject {
    Q_OBJECT
public:
    Filters(Link& link, ParameterModel& model, ConfiguratorState& state, std::function<LiveData()> live,
            QObject* parent = nullptr);

    void connection_began() { stable_.mark_change(); }
    std::span<const FilterPreset, 10> table() const;
    bool rate_locked() const;

    // A new filter chosen: written when stable, then read back; otherwise the
    // box is put back by the read (or at once from the store when the read
    // cannot go out).
    CalStep choose_filter(int index);
    CalStep choose_rate(int index);
    // "Manual": the rate and the four values, each only when changed, in order.
    void write_manual(const FilterFields& f);
    // "Send": the rate, then the filter read back.
    void read_back();
    // The stored filter index, for a box that must be put back.
    std::optional<int> stored_factor() const;

signals:
    void restoreFilter(int index);
    void restoreRate(int index);

private:
    bool stable_now();
    std::optional<qint64> stored(int code) const;
    void write_if_changed(int code, qint64 value);
    void read_or_restore(int code, bool filter);

    Link& link_;
    ParameterModel& model_;
    ConfiguratorState& state_;
    const BuildProfile& profile_;
    std::function<LiveData()> live_;
    StableWeight stable_;
};

} // namespace qv
