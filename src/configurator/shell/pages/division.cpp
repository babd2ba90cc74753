/*
 * Converts between a division box's list index and a channel's step and decimals. Instrument
 * entries come in through apply_step() and apply_decimals(), which select an index; a user's
 * choice comes in through cambio_divisione(), which writes it out or reverts it. Both routes end
 * in imposta_divisione(), which sets the model's decimals and the step in counts. The index is the
 * step's place in kSteps - 3 * decimals + 12, so three entries share each number of decimals from
 * 4 to 1.
 */
#include "shell/pages/division.h"

#include "link/link.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "shell/kit/page_values.h"
#include "shell/pages/pages_base.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

#include <cmath>
#include <vector>

namespace qv {

namespace {
constexpr int kSteps[] = {1, 2, 5, 10, 20, 50};
} // namespace

// A value that is no integer or not in kSteps leaves the last index standing. The box does not
// move until apply_decimals() runs, so the step has to be applied first.
void DivisionBoxes::apply_step(int c, const QString& v)
{
    if (auto n = pages_.integer_of(v))
        for (int i = 0; i < 6; ++i)
            if (kSteps[i] == *n)
                indice_div_.at(std::size_t(c)) = i;
}

void DivisionBoxes::apply_decimals(const bind::Binding& b, const QString& v)
{
    const auto d = pages_.integer_of(v);
    if (!d)
        return;
    // Step 2 has index 1, so with 3 decimals it selects 1 - 9 + 12 = 4, which imposta_divisione()
    // maps back to 3 decimals.
    const int index = indice_div_.at(std::size_t(b.channel)) - 3 * int(*d) + 12;
    pages_.set_combo(b.control, index);
    if (b.mirror)
        pages_.set_combo(b.mirror, index);
    imposta_divisione(pages_.w<QComboBox>(b.mirror ? b.mirror : b.control));
}

void DivisionBoxes::imposta_divisione(QComboBox* box)
{
    if (!box)
        return;
    const int c = box->objectName() == QLatin1String("CBUnitB") ? 1 : 0;
    if (!pages_.division_applies(c))
        return;
    const int i = box->currentIndex();
    const int d = i <= 2 ? 4 : i <= 5 ? 3 : i <= 8 ? 2 : i <= 11 ? 1 : 0;
    pages_.model_.set_decimali(c, d);
    pages_.division_set(c);
    // The step is kept in counts of the last decimal: 0.002 at 3 decimals becomes 2. Rounding is
    // needed because the floating-point product may fall just under the whole number.
    if (const auto step = as_number(box->currentText()))
        divisione_.at(std::size_t(c)) = int(std::nearbyint(*step * std::pow(10.0, d)));
    else
        scrivi_log(QStringLiteral("Errore: Val div_errato(") + box->currentText() + u')');
    if (c == 0)
        pages_.aggiorna_virgole();
    else
        pages_.aggiorna_virgole_B();
}

void DivisionBoxes::cambio_divisione(QComboBox* box)
{
    const QString name = box->objectName();
    const int c = name == QLatin1String("CBUnitB") ? 1 : 0;
    // Step and decimals are saved first, as imposta_divisione() overwrites both and the way back
    // needs them.
    const int old_div = divisione_.at(std::size_t(c));
    const int old_dec = pages_.model_.decimali(c);
    pages_.division_change_begins();
    imposta_divisione(box);
    const char* capacity_field = name == QLatin1String("CBUnitB")   ? "Eportata_maxB"
                                 : name == QLatin1String("CBUnitA") ? "Eportata_maxA"
                                                                    : "Eportata_max";
    auto* capacity = pages_.w<QLineEdit>(capacity_field);
    const auto over = capacity ? pages_.controlla_valore(capacity->text(), 999999) : std::optional<bool>(false);
    // A capacity that cannot be checked is refused like one that is too large; a page without the
    // field passes.
    if (!over || *over) {
        int idx = 0;
        for (int i = 0; i < 6; ++i)
            if (kSteps[i] == old_div)
                idx = i;
        {
            const QSignalBlocker quiet(box);
            // Going back to step 5 at 2 decimals selects 2 - 6 + 12 = 8. The signal is blocked so
            // that this is not taken for a new choice; the call below restores the model instead.
            box->setCurrentIndex(idx - 3 * old_dec + 12);
        }
        imposta_divisione(box);
        pages_.division_change_ends(false);
        return;
    }
    pages_.division_change_ends(true);
    struct {
        int valdiv, decimal, span;
    } const codes {pages_.bound_code(bind::Kind::DivisionStep, c), pages_.bound_code(bind::Kind::Decimals, c),
                   pages_.bound_code(bind::Kind::Span, c)};
    // Stays disabled until the answers are in, so a second choice cannot overlap these writes. The
    // guarded pointer covers a box destroyed meanwhile.
    box->setEnabled(false);
    std::vector<RequestId> writes;
    for (const auto id : {pages_.aggiorna_valore(codes.valdiv, QString::number(divisione_.at(std::size_t(c))), 1),
                          pages_.aggiorna_valore(codes.decimal, QString::number(pages_.model_.decimali(c)), 1)})
        if (id)
            writes.push_back(*id);
    // The instrument restates the span in the new step: read all three back
    // once it has taken both writes.
    QPointer<QComboBox> guard(box);
    pages_.after_answers(std::move(writes), [this, codes, guard] {
        pages_.engine_.read(codes.valdiv);
        pages_.engine_.read(codes.decimal);
        pages_.engine_.read(codes.span);
        if (guard)
            guard->setEnabled(true);
    });
}

} // namespace qv
