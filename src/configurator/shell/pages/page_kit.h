#pragma once
// What every build's parameter pages are made of: laying out labelled rows,
// finding controls by name, filling them quietly, and the handler families
// that turn an edit into a write.

#include "builds/bindings.h"
#include "link/configurator_state.h"
#include "link/transaction.h"
#include "shell/kit/page_host.h"
#include "shell/kit/page_set.h"
#include "shell/kit/widget_registry.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTime;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qv {

class CalibrationView;
class Filters;
class Link;
class ParameterModel;
class PcLogger;

namespace kit {

QStringList items(std::initializer_list<const char*> texts);
QLabel* label(QWidget* parent, const char* text, int x, int y, int width = 110, const char* name = nullptr);
QLabel* label(QWidget* parent, const QString& text, int x, int y, int width = 110, const char* name = nullptr);
QGroupBox* group(QWidget* parent, const char* name, const char* title, QRect r);
QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect r);
// A track bar's level as its label shows it: "%g %%", so 50 reads "50 %".
QString percent_text(double level);
QCheckBox* check(QWidget* parent, const char* name, const char* caption, QRect r);

// One labelled field per row: caption at x, the field beside it.
struct Rows {
    QWidget* parent;
    int x;
    int y;
    int caption_width = 110;
    int field_width = 100;
    int step = 30;
};
QLineEdit* edit_row(Rows& r, const char* caption, const QString& name, const char* label_name = nullptr);
QComboBox* combo_row(Rows& r, const char* caption, const QString& name, const QStringList& list,
                     const char* label_name = nullptr);

// The 18 division steps of the division boxes, "0.0001" .. "50".
const QStringList& division_steps();

// The linearisation table of one channel; `suffix` is that of the
// two-channel page's controls ("", "A" or "B").
QTabWidget* linearisation_tab(QWidget* page, const QString& suffix, const QString& pager, QRect r);
// A channel's base settings beside its linearisation table.
void calibration_channel(QWidget* page, int left, const QString& suffix, const QString& pager, QRect tab_rect);
// Gravity, multirange and (with `log`) the hidden calibration log below a
// single channel's calibration.
void calibration_extras(QWidget* page, bool log);
// The two-channel page: a pager of the two channels' copies ("CELL 1", "CELL 2").
void calibration_two_channel(QWidget* page);

} // namespace kit

// A weight field that a change of decimals reformats; code -1: reformatted
// only, otherwise its entry is restated in the new counts (sent when `send`).
struct WeightField {
    const char* name;
    int code;
    int send = 0;
};

class PagesBase : public QObject, public PageSet {
    Q_OBJECT
public:
    // Shows the analog output's controls for the fitted board and names its ranges.
    void analog_controls_update() override;
    // Shows the logger's interval box only for the type that uses it.
    virtual void enable_interval();
    // The logger group, "Erase" and the memory settings follow the memory
    // type, the operating mode and the program.
    void Update_memory_fields();
    // Whether the instrument runs in metric (legal-for-trade) mode.
    virtual bool metric() const = 0;
    // "Save Data": the instrument's logger memory into a file chosen by the
    // technician, through the "DATALOGGER" window.
    void save_logger_memory();
    // The PC's clock as "Set" of "Date/Time" reads it; tests fix it.
    void set_clock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Lays out the communication page for the fieldbus of `cbhardware`.
    virtual void prepara_fieldbus() = 0;

    // The decimals, pattern and division of a division box's channel; its
    // weight fields are reformatted.
    void imposta_divisione(QComboBox* box);
    // Reformat the weight fields of channel 1 / channel 2 and restate their entries.
    void aggiorna_virgole() override = 0;
    void aggiorna_virgole_B() override {}
    // A division box changed by the user: written, or taken back when the
    // capacity would no longer fit.
    void cambio_divisione(QComboBox* box);
    int indice_div(int c) const { return indice_div_.at(std::size_t(c)); }
    double span_factor(int c) const { return span_factor_.at(std::size_t(c)); }
    double fondo_scala(int c) const { return fondo_scala_.at(std::size_t(c)); }
    int divisione(int c) const { return divisione_.at(std::size_t(c)); }

    // Only a changed value is written, and only when `send` is 1.
    std::optional<RequestId> aggiorna_valore(int code, const QString& t, int send);
    // Runs `then` once every one of `ids` was reported, whatever the outcome;
    // at once when there is none.
    void after_answers(std::vector<RequestId> ids, std::function<void()> then);
    // The calibration controls of a channel page ("", "A", "B"); none when
    // the build has no such page.
    CalibrationView* calibration_view(const QString& suffix) const;
    // The log's count and date from "Cal_log.txt", when there is one.
    void loadcallog();
    // Offline, the calibration pager stays usable only with factory counts to
    // convert signals with.
    void colour_calibration_offline();
    // A fresh connection: polls of the last one no longer prove a stable weight.
    void calibration_connection_began();
    Filters* filters() const { return filters_; }
    void went_offline() override { colour_calibration_offline(); }

    // True (and the error shown) when the text without its points is over
    // `limit`; none when it is not a number.
    std::optional<bool> controlla_valore(const QString& text, int limit);

protected:
    PagesBase(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine, QObject* parent);

    // Announces the pages' controls to the window's registry once they are built.
    void collect_widgets();
    // The hardware test page's own controls (its lamps and readings belong to
    // the live panel), then their handlers once the controls are collected.
    void build_hardware_test();
    void wire_hardware_test();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The PC logger's group on the data logger page, filled from the saved
    // settings, and its handlers.
    void build_pc_logger(QRect where, const char* title);
    void wire_pc_logger();
    // The weight of each load cell for the PC log, "." as separator; none
    // where the build has no cells.
    virtual QStringList logged_cells() const { return {}; }
    template <class T> T* w(const QString& name) const { return host_.widgets().get<T>(name); }
    template <class T> T* w(const char* name) const { return w<T>(QLatin1String(name)); }
    QWidget* any(const QString& name) const { return host_.widgets().get(name); }
    void set_visible(std::initializer_list<const char*> names, bool on);
    void set_enabled(std::initializer_list<const char*> names, bool on);
    QString entry_value(int code) const;

    // The division boxes: whether a channel's box counts on this instrument,
    // and what follows its change.
    virtual bool division_applies(int c) const { return c == 0; }
    virtual void division_set(int /*c*/) {}
    virtual void division_change_begins() {}
    virtual void division_change_ends(bool /*accepted*/) {}
    // Every configuration entry, then every setup entry.
    void apply_all_entries();

    // Applying: the first error of a branch is kept and logged with the entry's name.
    void apply_entry(int e);
    virtual void apply(int code, const QString& v) = 0;
    // Shows the value on every control the build's bindings give its code;
    // false when they give none and the page's own branches decide.
    bool apply_bound(int code, const QString& v);
    // The code of a shared behaviour's parameter; -1 when the build has none.
    int bound_code(bind::Kind kind, int channel = 0, int part = 0) const;
    // Whose decimals a weight of channel `ch` is shown with.
    virtual int canale_peso(int /*ch*/) const { return 0; }
    void fail(const QString& why);
    std::optional<qlonglong> integer_of(const QString& v);
    std::optional<double> number_of(const QString& v);
    void set_text(const char* name, const QString& text, const char* mirror = nullptr);
    void set_combo(const char* name, int index);
    void set_combo_text(const char* name, const QString& text);
    void set_check(const char* name, bool on);
    // Refilled quietly; the list shows the parameter's value, or keeps its
    // index (none when the new list is shorter) when no code is given.
    void refill(const char* name, const QStringList& list, int value_code = -1);
    void colour_language(bool english);
    void colour_key_indicator(int box, bool ticked);

    // Every control the build's bindings write is wired to its parameter.
    void wire_bindings();
    // The calibration pages' steps, the home page's Tare and the calibration log.
    void wire_calibration();
    // Counts one calibration in "Cal_log.txt" and on the log's labels.
    void salvacallog();
    // The filters page: a ready-made filter or the rate chosen, "Send".
    void wire_filters();
    // Shows the values of filter `index` greyed, or the manual fields
    // editable; a user's "Manual" also writes what changed.
    void apply_filter_preset(int index, bool by_user);
    // Whether a change of the analog board refreshes the analog controls.
    virtual bool analog_follows_board() const { return true; }
    // The key-lock mask from the four boxes; box `box` was clicked.
    void updatekeylock(int box, int code);
    void on_language(int code, bool english);
    // A control's usual handler, kept so that a Send button can run it too.
    void on_change(QComboBox* box, std::function<void()> handler);
    void on_exit(QLineEdit* field, std::function<void()> handler);
    // Runs the handler of every shown control of the shown groups.
    void send_fields(std::initializer_list<const char*> groups);

    // The instrument's own logger: one parameter, 0 when off, otherwise
    // the type box's index plus `logger_offset_`.
    void wire_logger(int code);
    void on_logger_switch(bool on);
    void enable_logger_controls(bool on);

    // Handler families.
    void invalid_number(const QString& error);
    void on_weight(int code, QLineEdit* e, int canale, int limit = -1);
    // The field restated in `pattern` and sent without its point.
    void on_scaled(int code, QLineEdit* e, const QString& pattern);
    void on_check_with_field(int code, bool ticked, const char* field);
    void on_gravity(int code, QLineEdit* e);
    // The dotted address of `field`, one code per byte.
    void on_ip(const char* field, const std::array<int, 4>& codes);
    // The clock pickers' date and time, packed into the clock's three
    // parameters; always sent, the clock runs on.
    void write_clock_from_pickers(const std::array<int, 3>& codes);
    // "Set" of the date and time: the PC's clock, each part sent when it
    // differs, then a wait for the instrument's answer.
    void set_clock_from_pc(int first_code);
    // Restates each field in `pattern`; false at the first non-number. With
    // `hold_sends` the fields that would be sent are only reformatted.
    bool reformat(const std::vector<WeightField>& fields, const QString& pattern, bool hold_sends = false);

    PageHost& host_;
    ConfiguratorState& state_;
    ParameterModel& model_;
    Link& engine_;
    QHash<QWidget*, std::function<void()>> handlers_;
    QHash<QObject*, int> output_bits_; // an output's lamp or label: that output's bit
    PcLogger* pc_logger_ = nullptr;
    QString errore_;
    QString ip_bytes_;
    const bind::BindingTable& bindings_;
    std::array<double, 2> span_factor_ {};
    std::array<double, 2> fondo_scala_ {};
    std::array<int, 2> lin_zero_counts_ {8388608, 8388608};
    std::array<double, 2> lin_mvv_per_count_ {2.0 / 2146304, 2.0 / 2146304};
    std::array<int, 2> indice_div_ {3, 3};
    std::array<int, 2> divisione_ {1, 1};
    std::array<std::array<int, 2>, 2> factory_points_ {}; // by channel: at 0 and at 2 mV/V
    std::vector<CalibrationView*> cal_views_;
    Filters* filters_ = nullptr;
    int logger_code_ = -1;
    int logger_offset_ = 1;

private:
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    void apply_binding(const bind::Bound& b, const QString& v);
    void wire_binding(const bind::Bound& b);
    // A value and the box that switches it (a value of 0 means off).
    void apply_check_with_field(const char* field, const char* box, const QString& v);
    // The four key-lock boxes from the mask, quietly as a whole.
    void apply_keylock(const char* boxes, const QString& v);
    // A channel's capacity, shown with the decimals its entry gives.
    void apply_capacity(const bind::Bound& b, const QString& v);
    // A channel's full scale, kept as the number shown.
    void apply_full_scale(const bind::Bound& b, const QString& v);
    void apply_span(int c, const QString& v);
    // The factory points of channel c make its signals mV/V; without them
    // the linearisation pager is greyed.
    void apply_linear_zero(int c);
    void apply_signal(const bind::Bound& b, const QString& v);
    // The installed board's boxes, filled quietly, and what follows from them.
    void apply_fieldbus_board(const bind::Binding& b, const QString& v);
    void apply_analog_board(const QString& v);
    void apply_memory(const bind::Binding& b, const QString& v);
    // The division step's entry: its index among 1, 2, 5, 10, 20, 50.
    void apply_step(int c, const QString& v);
    // The decimals' entry selects the step at that many decimals in the boxes.
    void apply_decimals(const bind::Binding& b, const QString& v);
    void apply_logger(const QString& v);
    // One byte of a dotted address; the fourth shows the whole text.
    void apply_ip_byte(const char* field, int position, const QString& v);
    // The four codes of the address `field` shows, by byte.
    std::array<int, 4> ip_codes(const char* field) const;
};

} // namespace qv
