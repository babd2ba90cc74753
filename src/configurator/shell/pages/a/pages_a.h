#pragma once
// The parameter pages of build A: their controls, putting values on them,
// writing what the technician changes, the decimals of both channels and the
// set-up that depends on the instrument model.

#include "shell/pages/pages_base.h"

#include <array>

class QComboBox;

namespace qv {

class ParameterPages : public PagesBase {
    Q_OBJECT
public:
    ParameterPages(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                    QObject* parent = nullptr);

    // Shows one decoded entry, or every setup and configuration entry.
    void applica_voce(int e) override { apply_entry(e); }
    void aggiorna_pagine() override;

    void aggiorna_virgole() override;
    void aggiorna_virgole_B() override;

    void prepara_pagine_modello() override;
    void prepara_fieldbus() override;

    // Steps of the connection sequence.
    void setup_read_done() override;
    void connection_done() override;

    // What the live panel and the weighing procedures read.
    int stato_peso(int c) const { return stato_peso_[c]; }
    int peso_netto(int c) const { return peso_netto_[c]; }
    bool metric() const { return metric_; }

private:
    void build_calibration();
    void build_calibration_two_channel();
    void build_filters();
    void build_weight_parameters();
    void build_in_out();
    void build_communications();
    void build_analog();
    void build_functions();
    void build_data_logger();
    void build_factory_options();
    void wire_handlers();

    bool two_channel() const;
    bool dosing() const;
    bool krv() const;
    int canale_peso(int ch) const override;

    void apply(int code, const QString& v) override;
    bool division_applies(int c) const override;
    bool analog_follows_board() const override;
    void apply_store(int code, const QString& v);

    // Handler families.
    void on_combo(int code, QComboBox* box);
    void on_zero_time();

    std::array<int, 2> stato_peso_{}, peso_netto_{}, punti_{}, punti_conv_{};
    int stato_extra_ = 0;
    int valore_analogico_ = 0;
    int tensione_alim_ = 0;
    std::array<int, 4> tasti_{};
    int offset_ana_utente_ = 0;
    int fs_ana_utente_ = 0;
    bool metric_ = false;
};

} // namespace qv
