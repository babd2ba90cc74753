#pragma once
// The parameter pages of build B (one or two channels): their controls,
// putting values on them, writing what the technician changes, the decimals
// of both channels and the set-up that depends on the program.

#include "shell/pages/pages_base.h"

#include <array>

class QComboBox;
class QDate;
class QTime;

namespace qv {

class ParameterPagesB : public PagesBase {
    Q_OBJECT
public:
    ParameterPagesB(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                    QObject* parent = nullptr);

    void applica_voce(int e) override { apply_entry(e); }
    void aggiorna_pagine() override;

    void aggiorna_virgole() override;
    void aggiorna_virgole_B() override;

    void prepara_pagine_modello() override;

    void setup_read_done() override;
    void connection_done() override;

    int stato_peso(int c) const { return stato_peso_[std::size_t(c)]; }
    int stato_io() const { return stato_io_; }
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

    bool two_channel() const;
    int canale_peso(int ch) const override;

    void apply(int code, const QString& v) override;
    bool division_applies(int c) const override;
    void division_set(int c) override;

    std::array<int, 2> stato_peso_{}, peso_netto_{}, punti_{}, punti_conv_{};
    std::array<int, 2> tasti_{};
    int valore_analogico_ = 0;
    int tensione_alim_ = 0;
    int stato_io_ = 0;
    bool metric_ = false;
};

} // namespace qv
