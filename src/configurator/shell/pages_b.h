#pragma once
// The parameter pages of build B (one or two channels): their controls,
// putting values on them, writing what the technician changes, the decimals
// of both channels and the set-up that depends on the program.

#include "link/configurator_state.h"
#include "shell/page_set.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QDate;
class QLineEdit;
class QTime;

namespace qv {

class LinkEngine;
class ParameterModel;
class ReceivePath;
class TForm1;

class ParameterPagesB : public QObject, public PageSet {
    Q_OBJECT
public:
    ParameterPagesB(TForm1& form, ConfiguratorState& state, ParameterModel& model, LinkEngine& engine,
                    ReceivePath& rx, QObject* parent = nullptr);

    void applica_voce(int e) override;
    void aggiorna_pagine();

    // Only a changed value is written, and only when `send` is 1.
    void aggiorna_valore(int code, const QString& t, int send);
    // True (and the error shown) when the text without its points is over
    // `limit`; none when it is not a number.
    std::optional<bool> controlla_valore(const QString& text, int limit);

    void imposta_divisione(QComboBox* box);
    void aggiorna_virgole();
    void aggiorna_virgole_B();
    void cambio_divisione(QComboBox* box);

    void prepara_pagine_modello() override;
    void prepara_fieldbus();
    void analog_controls_update() override;
    // Shows the logger's interval box only for the type that uses it.
    void enable_interval();

    void setup_read_done() override;
    void connection_done() override;

    int indice_div(int c) const { return indice_div_[std::size_t(c)]; }
    int divisione(int c) const { return divisione_[std::size_t(c)]; }
    double span_factor(int c) const { return span_factor_[std::size_t(c)]; }
    double fondo_scala(int c) const { return fondo_scala_[std::size_t(c)]; }
    int stato_peso(int c) const { return stato_peso_[std::size_t(c)]; }
    int stato_io() const { return stato_io_; }
    int indirizzo_max() const { return indirizzo_max_; }
    bool metric() const { return metric_; }

private:
    void build_calibration();
    void build_filters();
    void build_weight_parameters();
    void build_communications();
    void build_analog();
    void build_functions();
    void build_data_logger();
    void build_factory_options();
    void wire_handlers();

    template <class T> T* w(const QString& name) const { return qobject_cast<T*>(widgets_.value(name)); }
    QWidget* any(const QString& name) const { return widgets_.value(name); }
    void keep(QWidget* widget) { widgets_.insert(widget->objectName(), widget); }
    void set_visible(std::initializer_list<const char*> names, bool on);

    bool two_channel() const;
    int canale_peso(int ch) const;
    QString entry_value(int code) const;

    void apply_b(int code, const QString& v);
    void fail(const QString& why);
    std::optional<qlonglong> integer_of(const QString& v);
    void set_text(const char* name, const QString& text, const char* mirror = nullptr);
    void set_combo(const char* name, int index);
    void set_combo_text(const char* name, const QString& text);
    void set_check(const char* name, bool on);
    void apply_decimals(int c, int d);
    void apply_linear_zero(int c);
    void apply_signal(int c, int point, const QString& v);
    void apply_ip(int code, const QString& v);
    void apply_address(const QString& v);
    void colour_language(bool english);
    void refill(const char* name, const QStringList& items, int value_code);
    void attach_address_events();

    // A control's usual handler, kept so that a Send button can run it too.
    void on_change(QComboBox* box, std::function<void()> handler);
    void on_exit(QLineEdit* field, std::function<void()> handler);
    // Runs the handler of every shown field of the group.
    void send_fields(const char* group);

    void apply_logger(const QString& v);
    void on_logger_switch(bool on);
    void enable_logger_controls(bool on);
    // Force-writes the instrument's clock: its time runs on, so an equal
    // value is no reason to skip it.
    void write_clock(const QDate& date, const QTime& time);

    void on_weight(int code, QLineEdit* e, int canale);
    void on_check_with_field(int code, bool ticked, const char* field);
    void on_gravity(int code, QLineEdit* e);
    void on_ip(const char* field, int first_code);
    void on_address(QLineEdit* field);
    void on_language(bool english);
    void set_clock_now();
    void invalid_number(const QString& error);

    TForm1& form_;
    ConfiguratorState& state_;
    ParameterModel& model_;
    LinkEngine& engine_;
    ReceivePath& rx_;
    QHash<QString, QWidget*> widgets_;
    QHash<QWidget*, std::function<void()>> handlers_;

    std::array<int, 2> indice_div_{3, 3};
    std::array<int, 2> divisione_{1, 1};
    std::array<double, 2> span_factor_{};
    std::array<double, 2> fondo_scala_{};
    std::array<int, 2> lin_zero_counts_{8388608, 8388608};
    std::array<double, 2> lin_mvv_per_count_{2.0 / 2146304, 2.0 / 2146304};
    std::array<int, 2> punti_zero_{}, punti_fs_{}, stato_peso_{}, peso_netto_{}, punti_{}, punti_conv_{};
    std::array<int, 2> tasti_{};
    int valore_analogico_ = 0;
    int tensione_alim_ = 0;
    int stato_io_ = 0;
    QString ip_bytes_;
    bool addr2_attached_ = true;
    bool echannel_attached_ = false;
    int indirizzo_max_ = 32;
    bool metric_ = false;
    QString errore_;
};

} // namespace qv
