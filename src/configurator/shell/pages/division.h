#pragma once
// The division boxes: a channel's step and decimals chosen in one box, what
// the instrument's entries select in it, and the numbers the other pages take
// from the channel (its step in counts, span factor and full scale).

#include <array>

class QComboBox;
class QString;

namespace qv {

namespace bind {
struct Binding;
}

class PagesBase;

class DivisionBoxes {
public:
    explicit DivisionBoxes(PagesBase& pages) : pages_(pages) {}

    // The decimals, pattern and division of a division box's channel; its
    // weight fields are reformatted.
    void imposta_divisione(QComboBox* box);
    // A division box changed by the user: written, or taken back when the
    // capacity would no longer fit.
    void cambio_divisione(QComboBox* box);

    // The division step's entry: its index among 1, 2, 5, 10, 20, 50.
    void apply_step(int c, const QString& v);
    // The decimals' entry selects the step at that many decimals in the boxes.
    void apply_decimals(const bind::Binding& b, const QString& v);
    void set_span_factor(int c, double x) { span_factor_.at(std::size_t(c)) = x; }
    void set_fondo_scala(int c, double x) { fondo_scala_.at(std::size_t(c)) = x; }

    int indice_div(int c) const { return indice_div_.at(std::size_t(c)); }
    double span_factor(int c) const { return span_factor_.at(std::size_t(c)); }
    double fondo_scala(int c) const { return fondo_scala_.at(std::size_t(c)); }
    int divisione(int c) const { return divisione_.at(std::size_t(c)); }

private:
    PagesBase& pages_;
    std::array<int, 2> indice_div_ {3, 3};
    std::array<double, 2> span_factor_ {};
    std::array<double, 2> fondo_scala_ {};
    std::array<int, 2> divisione_ {1, 1};
};

} // namespace qv
