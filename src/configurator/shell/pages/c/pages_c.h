#pragma once
// The parameter pages of build C: one weighing channel made of up to eight
// load cells. Putting values on the pages, writing what the technician
// changes, the channel's decimals, the per-cell numbers kept for the live
// view and the set-up that depends on the program.

#include "shell/pages/pages_base.h"
#include "weighing/cells_block.h"

#include <QPointer>

#include <array>

class QComboBox;

namespace qv {

class TForm_balancing;
struct LiveData;

class ParameterPagesC : public PagesBase {
    Q_OBJECT
public:
    static constexpr int kCells = 8;

    ParameterPagesC(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                    QObject* parent = nullptr);

    void applica_voce(int e) override { apply_entry(e); }
    void aggiorna_pagine() override;

    void aggiorna_virgole() override;

    void prepara_pagine_modello() override;
    void enable_interval() override;

    void setup_read_done() override;
    void connection_done() override;

    // What the live view and the calibration procedures read.
    int numero_celle() const { return numero_celle_; }
    qint64 mean_adc_zero() const { return mean_adc_zero_; }
    qint64 mean_adc_span() const { return mean_adc_span_; }
    qint64 zero_fabbrica(int cell) const { return zero_fabbrica_.at(std::size_t(cell)); }
    qint64 span_fabbrica(int cell) const { return span_fabbrica_.at(std::size_t(cell)); }
    qint64 zero_calibrato(int cell) const { return zero_calibrato_.at(std::size_t(cell)); }
    double fattore(int cell) const { return fattore_.at(std::size_t(cell)); }
    double sensibilita(int cell) const { return sensibilita_.at(std::size_t(cell)); }
    qint64 punti_cella(int cell) const { return punti_cella_.at(std::size_t(cell)); }
    QString unita() const { return unita_; }
    int cell_view() const { return cell_view_; }
    bool metric() const { return metric_; }
    int risultato_bilanciamento() const { return risultato_bilanciamento_; }

    // The cells block of every live refresh.
    void refresh_cells(const LiveData& live);
    // What each cell carries, in weight units, as last shown.
    const std::array<double, kCells>& cell_weight() const { return cells_.cell_weight(); }
    // The cell whose count and signal the factory page shows (0: the whole input).
    void set_selected_cell(int k) { selected_cell_ = k; }
    // A balancing factor as typed ("0.0000"), written when changed.
    void write_factor(int cell, const QString& text);
    // The balancing window while it is open.
    TForm_balancing* balancing_window() const;

private:
    void build_calibration();
    void build_filters();
    void build_weight_parameters();
    void build_in_out();
    void build_communications();
    void build_analog();
    void build_functions();
    void build_logger();
    void build_factory_options();
    void build_cells_view();
    void build_cell_readings();
    void open_balancing();
    void wire_handlers();

    void apply(int code, const QString& v) override;
    QStringList logged_cells() const override;
    void division_change_begins() override;
    void division_change_ends(bool accepted) override;
    void apply_store(int code, const QString& v);
    void apply_cells(const QString& v);
    void apply_address(const QString& v);
    void update_means();
    void show_signal(const char* field, int code, qint64 n);

    void on_address(QLineEdit* field, int code);
    void on_cells_text();
    void on_percell();
    void show_sensitivities(int cells);

    int numero_celle_ = 0;
    qint64 mean_adc_zero_ = 0;
    qint64 mean_adc_span_ = 0;
    std::array<qint64, kCells> zero_fabbrica_ {};
    std::array<qint64, kCells> span_fabbrica_ {};
    std::array<qint64, kCells> zero_calibrato_ {};
    std::array<double, kCells> fattore_ {};
    std::array<double, kCells> sensibilita_ {};
    std::array<qint64, kCells> punti_cella_ {};
    QString unita_;
    int cell_view_ = 1;
    bool metric_ = false;
    bool address_events_ = true;
    bool alarm_held_ = false;
    int risultato_bilanciamento_ = 0;
    qint64 offset_ana_utente_ = 0;
    qint64 fs_ana_utente_ = 0;
    CellsBlock cells_;
    int selected_cell_ = 1;
    QPointer<TForm_balancing> balancing_;
};

} // namespace qv
