#pragma once
// The multi-cell input as the live view shows it: each cell's weight, share
// of the total or signal, and the whole input's points, signal and supply
// derived from the cells. One refresh per answered poll; no widgets. A
// divisor that is zero leaves that text without a number and is logged
// once when it begins, not at every poll while it lasts.

#include <QString>

#include <array>
#include <optional>

namespace qv {

inline constexpr int kMaxCells = 8;

// What one refresh works from: the kept per-cell values, the poll's
// readings and the settings on the pages.
struct CellInputs {
    int cells = 0; // as held; outside 1..8 there are no cells to show
    std::array<qint64, kMaxCells> factory_zero {};
    std::array<qint64, kMaxCells> factory_span {};
    std::array<qint64, kMaxCells> calibrated_zero {};
    std::array<qint64, kMaxCells> live_count {};
    std::array<double, kMaxCells> factor {};
    std::array<double, kMaxCells> sensitivity {}; // mV/V
    std::optional<qint64> total;                  // weight units
    std::optional<qint64> supply;                 // tenths of a volt
    double full_scale = 0;                        // display units
    int decimals = 0;
    double span_factor = 0;
    double division = 1; // the division step in display units
    QString unit;
    int selected_cell = 0; // 0: the whole input
    int view = 1;          // 1 weight, 2 share, 3 signal
};

// What a refresh shows; an absent text keeps what is shown.
struct CellsShown {
    int visible = 0; // cells 1..visible are shown, the rest hidden
    std::array<QString, kMaxCells> text;
    std::optional<QString> points;  // lbpoints, Epunti
    std::optional<QString> signal;  // lbsignal1, esignal
    std::optional<QString> selected_points, selected_signal; // lbpunti, lbsegnale
    std::optional<QString> supply;  // lbSupply, esupply
    std::optional<QString> log_line; // a fault that began with this refresh
};

class CellsBlock {
public:
    CellsShown refresh(const CellInputs& in);

    // The weight each cell carries, in weight units; kept while no span
    // gives one.
    const std::array<double, kMaxCells>& cell_weight() const { return cell_weight_; }
    // The input's signal in 1/10000 mV/V, as last computed.
    std::optional<qint64> signal() const { return signal_; }

    static bool valid_cells(int n) { return n >= 1 && n <= kMaxCells; }

private:
    QString cell_text(const CellInputs& in, int i, qint64 net_total, double mean_factor, double mean_sensitivity,
                      bool& fault);

    std::array<double, kMaxCells> cell_weight_ {};
    std::optional<qint64> signal_;
    bool faulted_ = false;
};

} // namespace qv
