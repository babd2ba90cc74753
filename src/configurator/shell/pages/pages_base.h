#pragma once
// What every build's parameter pages share: finding controls by name, filling
// them quietly from the instrument's entries, and the handler families that
// turn an edit into a write. The pieces with state of their own (division
// boxes, logger, hardware test, calibration, fieldbus) are objects it owns.

#include "builds/bindings.h"
#include "link/configurator_state.h"
#include "link/transaction.h"
#include "shell/kit/page_host.h"
#include "shell/kit/page_set.h"
#include "shell/kit/widget_registry.h"
#include "shell/pages/calibration.h"
#include "shell/pages/division.h"
#include "shell/pages/fieldbus.h"
#include "shell/pages/hardware_test.h"
#include "shell/pages/layout_kit.h"
#include "shell/pages/logger.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;

namespace qv {

class CalibrationView;
class Filters;
class Link;
class ParameterModel;

class PagesBase : public QObject, public PageSet {
    Q_OBJECT
public:
    // Shows the analog output's controls for the fitted board and names its ranges.
    void analog_controls_update() override;
    // Shows the logger's interval box only for the type that uses it.
    virtual void enable_interval();
    // Whether the instrument runs in metric (legal-for-trade) mode.
    virtual bool metric() const = 0;
    // The PC's clock as "Set" of "Date/Time" reads it; tests fix it.
    void set_clock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Lays out the communication page for the fieldbus of `cbhardware`.
    virtual void prepara_fieldbus() { fieldbus_.lay_out(); }
    // The fitted fieldbus's highest address, and its name in the box.
    int indirizzo_max() const { return fieldbus_.max_address(); }
    const QString& fieldbus_name() const { return fieldbus_.name(); }

    // Reformat the weight fields of channel 1 / channel 2 and restate their entries.
    void aggiorna_virgole() override = 0;
    void aggiorna_virgole_B() override {}
    // A channel's division step in counts.
    int divisione(int c) const { return division_.divisione(c); }

    // Only a changed value is written, and only when `send` is 1.
    std::optional<RequestId> aggiorna_valore(int code, const QString& t, int send);
    // Runs `then` once every one of `ids` was reported, whatever the outcome;
    // at once when there is none.
    void after_answers(std::vector<RequestId> ids, std::function<void()> then);
    void loadcallog() { calibration_.loadcallog(); }
    CalibrationPages& calibration_pages() { return calibration_; }
    // A fresh connection: polls of the last one no longer prove a stable weight.
    void calibration_connection_began();
    Filters* filters() const { return filters_; }
    void went_offline() override { calibration_.colour_offline(); }

    // True (and the error shown) when the text without its points is over
    // `limit`; none when it is not a number.
    std::optional<bool> controlla_valore(const QString& text, int limit);

protected:
    PagesBase(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine, QObject* parent);

    // Announces the pages' controls to the window's registry once they are built.
    void collect_widgets();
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
    QString errore_;
    QString ip_bytes_;
    const bind::BindingTable& bindings_;
    Filters* filters_ = nullptr;

    DivisionBoxes division_ {*this};
    DataLogger logger_ {*this};
    HardwareTest hardware_test_ {*this};
    CalibrationPages calibration_ {*this};
    FieldbusControls fieldbus_ {*this};

private:
    friend class DivisionBoxes;
    friend class DataLogger;
    friend class HardwareTest;
    friend class CalibrationPages;
    friend class FieldbusControls;

    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    // Each control's usual handler, in the order they were wired; a Send
    // runs those of its groups in that order.
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> handlers_;
    void keep_handler(QWidget* control, const std::function<void()>& handler);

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
    // The installed board's boxes, filled quietly, and what follows from them.
    void apply_fieldbus_board(const bind::Binding& b, const QString& v);
    void apply_analog_board(const QString& v);
    void apply_memory(const bind::Binding& b, const QString& v);
    // One byte of a dotted address; the fourth shows the whole text.
    void apply_ip_byte(const char* field, int position, const QString& v);
    // The four codes of the address `field` shows, by byte.
    std::array<int, 4> ip_codes(const char* field) const;
};

} // namespace qv
