#pragma once
// What a calibration report says, as plain data: the instrument, when, each
// channel's base settings, its points and linearisation table, the filter
// and weight parameters in force, the calibration log and (multi-cell input)
// the cells' balancing factors. Built from what the configurator holds, so
// the printed record shows what the instrument was told; the window only
// lays it out. Captions are the program's English source texts, translated
// where the report is rendered. No widgets.

#include "model/cal_log.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class ParameterModel;
struct ConfiguratorState;

struct CalibrationReport {
    struct Instrument {
        QString family;   // the definition files' prefix (KRV, RBQ, HZL …)
        QString label;    // as the live panel names the firmware
        int program = 0;
        int release = 0;
        int address = 0;
        QString firmware; // the identification entry the instrument gives, when it gives one
    };
    // A caption and the value as the page shows it.
    struct Setting {
        QString caption;
        QString value;
    };
    struct Point {
        QString weight;
        std::optional<qint64> counts; // converter counts
        QString mvv;                  // mV/V, four decimals
    };
    struct Channel {
        int number = 1;
        std::vector<Setting> base;    // capacity, division, sensitivity, full scale, pre-tare
        QString zero_counts;          // the calibrated zero
        std::vector<Point> points;    // the zero, then each point that carries a weight
        std::vector<Point> table;     // the linearisation table's five rows as held
        std::vector<Setting> weight_parameters;
    };

    Instrument instrument;
    QDateTime made;
    std::vector<Channel> channels;
    std::vector<Setting> filter;
    // "Cal_log.txt": the number of calibrations and the last one's date; empty without a file.
    QStringList log_lines;
    // Multi-cell input: each fitted cell's factor, four decimals.
    QStringList balancing_factors;
};

class CalibrationReportBuilder {
public:
    using Clock = std::function<QDateTime()>;
    // The text a page control shows now, by object name; none when the page
    // has no such control (the report then states the held value itself).
    using ShownText = std::function<std::optional<QString>(const QString& control)>;

    CalibrationReportBuilder(const ParameterModel& model, const ConfiguratorState& state, CalLog log,
                             Clock clock = [] { return QDateTime::currentDateTime(); });
    void set_shown_text(ShownText shown) { shown_ = std::move(shown); }

    CalibrationReport build() const;

private:
    std::optional<double> held(int code) const;
    QString weight_text(int code, int channel) const;
    QString shown_or_held(const char* control, int code, int channel, bool weight) const;
    CalibrationReport::Channel channel(int c) const;
    std::optional<qint64> counts_of_signal(int code, qint64 held) const;
    QString mvv_of_counts(int c, qint64 counts) const;
    std::vector<CalibrationReport::Setting> parameters(const std::vector<std::pair<const char*, const char*>>& rows,
                                                       int channel) const;

    const ParameterModel& model_;
    const ConfiguratorState& state_;
    CalLog log_;
    Clock clock_;
    ShownText shown_;
};

} // namespace qv
