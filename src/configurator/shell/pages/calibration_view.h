#pragma once
// One channel's calibration controls (on the single-channel page, or a tab of
// the two-channel page) wired to its `Calibration`: the page hands the field
// texts in, shows the texts that come back and the box of a refused step,
// and keeps the wizard's buttons, the Send colour and the curve.

#include "weighing/calibration.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace qv {

class Link;
class PageHost;
class ParameterModel;
struct ConfiguratorState;

class CalibrationView : public QObject {
    Q_OBJECT
public:
    // `suffix` is that of the controls ("" on the single-channel page, "A" or
    // "B" on the two-channel page's tabs).
    CalibrationView(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& link, int channel,
                    const QString& suffix, QObject* parent = nullptr);

    // The multi-cell input: the cells' means and how many are fitted.
    void set_cells(std::function<std::optional<CellMeans>()> means, std::function<int()> count);

    Calibration& calibration() { return cal_; }
    const QString& suffix() const { return suffix_; }
    // Orange, then red when a base field differs from the instrument.
    void colour_send();
    void draw_graph();
    // The wizard back at point 1; the typed weights stay.
    void restart_wizard();
    // The table shown empty (and, on the single-channel page, the gravity);
    // the instrument is not told.
    void clear_table();
    // A new connection: the stable bit of older polls no longer counts.
    void connection_began() { cal_.connection_began(); }

private:
    QString name(const char* base) const;
    QString weight_name(int point, bool table) const;
    QLineEdit* field(const QString& name) const;
    CalFields fields() const;
    void put(const CalFields& f);
    void show(const CalStep& step);
    void show_wizard();
    void clear_gravity();

    void send();
    void zero();
    void acquire(int point);
    void table_zero();
    void table_signal(int point);
    void table_weight(int point);
    void create_graph();

    PageHost& host_;
    ConfiguratorState& state_;
    ParameterModel& model_;
    QString suffix_;
    Calibration cal_;
    std::function<std::optional<CellMeans>()> cell_means_;
    std::function<int()> cell_count_;
    bool single_page_;
};

} // namespace qv
