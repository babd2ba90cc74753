#pragma once
// One channel's calibration over the link's transactions: theoretical
// "Send", zero, the dead-weight wizard, the table's zero and entries, tare
// and "Create Graph". The page hands its field texts in and shows what comes
// back; every check runs before anything is queued, so a refused step sends
// nothing and leaves the wizard where it was. No widgets.

#include "builds/profile.h"
#include "link/live_data.h"
#include "weighing/cal_graph.h"
#include "weighing/cell_means.h"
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

// The page's calibration fields of one channel, as texts.
struct CalFields {
    QString capacity, sensitivity, preload, full_scale, analog_full_scale;
    std::array<QString, 8> cell_sensitivity; // multi-cell input only
    QString zero;                            // Ezero
    std::array<QString, 6> signal;           // e_sig0..5
    std::array<QString, 5> weight;           // the wizard's Epeso1..5
    std::array<QString, 5> table_weight;     // the table's Epeso1a..5a
};

// What a step ended with: the box to show (empty when none) and whether it
// went through.
struct CalStep {
    bool done = false;
    QString box;
    static CalStep ok() { return {true, {}}; }
    static CalStep refused(const char* box) { return {false, QString::fromLatin1(box)}; }
};

inline constexpr const char* kNotStable = "Weight is not stable!";
inline constexpr const char* kNotCorrect = "The value is not correct!";
inline constexpr const char* kInvalidNumber = "Invalid number!";

// The field restated with `decimals` decimals and its integer without the
// point; none when the text is no finite number.
struct Normalised {
    QString text;
    qint64 integer;
};
std::optional<Normalised> normalise(const QString& text, int decimals);

class Calibration : public QObject {
    Q_OBJECT
public:
    Calibration(Link& link, ParameterModel& model, ConfiguratorState& state, int channel,
                std::function<LiveData()> live, QObject* parent = nullptr);

    int channel() const { return channel_; }
    // Polls from before this (a new connection) say nothing about the weight now.
    void connection_began() { stable_.mark_change(); }
    // A tab of the two-channel page: capacity and full scale are written
    // unless zero, no analogue full scale, no gravity.
    void set_channel_page(bool on) { channel_page_ = on; }

    // ---- the dead-weight wizard: the next point to acquire, 1..5 (6: done) --
    int next_point() const { return next_point_; }
    void restart() { next_point_ = 1; }

    CalStep send_base(CalFields& f, const std::optional<CellMeans>& cells = std::nullopt, int cell_count = 0);
    // The Send button is red when a base field differs from the instrument.
    bool base_differs(const CalFields& f) const;
    CalStep zero(CalFields& f);
    CalStep acquire(int point, CalFields& f);
    CalStep table_zero(CalFields& f);
    CalStep table_signal(int point, CalFields& f);   // 0..5
    CalStep table_weight(int point, CalFields& f);   // 1..5
    void clear_table(CalFields& f) const;
    // Stores the calibration when something is unsaved; the flag is cleared
    // once the instrument acknowledged.
    void create_graph();
    void tare(bool two_channel_model);

    // Counts per weight step: from the first acquisition, then from CAL_SPAN.
    double span_factor() const { return span_factor_; }
    void set_span_factor(double f) { span_factor_ = f; }
    qint64 first_point_signal() const { return first_point_signal_; }
    // Where the input's present signal comes from when the poll does not
    // carry it (a multi-cell input derives it from its cells).
    void set_signal_source(std::function<std::optional<qint64>()> source) { signal_source_ = std::move(source); }
    CalGraphInput graph_input(const CalFields& f) const;

signals:
    // The first acquisition or a new first table weight: the calibration log counts one.
    void calibrationCounted();
    // The gravity fields no longer hold for the table.
    void gravityCleared();
    void logLine(const QString& line);

private:
    int decimals() const;
    std::optional<qint64> stored(int code) const;
    std::optional<qint64> current_signal(const LiveData& d) const;
    double mvv_per_count(const LiveData& d, qint64* zero) const;
    bool stable();
    void force(int code, const QString& text);
    void write_if_changed(int code, const QString& text);
    // A linearisation signal is kept in counts, as block reads bring it.
    void store_signal_counts(int code, qint64 signal);
    void mark_setup_changed();
    void refuse_log(const QString& what);
    CalStep take_zero(CalFields& f, int command, const QString& what, const std::array<int, 5>& moved);

    Link& link_;
    ParameterModel& model_;
    ConfiguratorState& state_;
    const BuildProfile& profile_;
    const CalibrationCodes& codes_;
    int channel_;
    std::function<LiveData()> live_;
    std::function<std::optional<qint64>()> signal_source_;
    StableWeight stable_;
    int next_point_ = 1;
    double span_factor_ = 0;
    qint64 first_point_signal_ = 0;
    bool channel_page_ = false;
};

} // namespace qv
