// Build C's cells on the window: each cell's reading on the home page and
// the information panel, the whole input's points, signal and supply derived
// from the cells, and the balancing window opened from "Start".

#include "shell/pages/c/pages_c.h"

#include "builds/c/codes_c.h"
#include "link/live_data.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "shell/dialogs/balancing_window.h"
#include "shell/kit/page_host.h"
#include "shell/kit/page_values.h"
#include "shell/kit/widget_registry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

using namespace codes_c;

namespace {

QFont smaller(QFont f)
{
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(8, f.pixelSize() * 4 / 5));
    else
        f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
    return f;
}

} // namespace

// The information panel of the other pages may be laid out by another room:
// the cell labels go into it when it is there, beside whatever it holds.
void ParameterPagesC::build_cell_readings()
{
    WidgetRegistry& widgets = host_.widgets();
    QWidget* info = widgets.get("Pan_infoB");
    if (!info)
        info = widgets.get("SP2");
    if (info && !widgets.get("LbCell1")) {
        // In the panel's grid when it has one, under its firmware line, so
        // cells 5 to 8 take room of their own instead of lying over the LEDs.
        auto* grid = qobject_cast<QGridLayout*>(info->layout());
        for (int c = 1; c <= kCells; ++c) {
            auto* l = new QLabel(qv_text("Cell %1: 0000,00").arg(c), info);
            l->setObjectName(QStringLiteral("LbCell%1").arg(c));
            l->setFont(smaller(l->font()));
            if (grid) {
                // A fixed width: a new reading repaints without laying the panel out again.
                l->setFixedWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("C8: 0.0000 mV/V")) + 2);
                grid->addWidget(l, 1 + (c - 1) % 4, 1 + (c - 1) / 4);
            }
            else
                l->setGeometry(222 + ((c - 1) / 4) * 108, 4 + ((c - 1) % 4) * 19, 106, 18);
            l->hide();
        }
    }

    // Points, signal and supply of the whole input, beside the firmware and full scale.
    QWidget* panel = widgets.get("Pan_infoA");
    auto* grid = panel ? qobject_cast<QGridLayout*>(panel->layout()) : nullptr;
    if (grid && !widgets.get("lbpoints")) {
        // Beside the firmware and full scale, as a single channel's are.
        const char* captions[] = {"Points:", "mV/V:", "Supply:"};
        const char* names[] = {"lbpoints", "lbsignal1", "lbSupply"};
        for (int row = 0; row < 3; ++row) {
            auto* c = new QLabel(qv_text(captions[row]), panel);
            c->setFont(smaller(c->font()));
            grid->addWidget(c, row, 1);
            auto* l = new QLabel(panel);
            l->setObjectName(QLatin1String(names[row]));
            // A fixed size: the texts change on every poll without laying the panel out again.
            l->setFixedSize(l->fontMetrics().horizontalAdvance(QStringLiteral("-00000000")) + 4, l->fontMetrics().height() + 2);
            grid->addWidget(l, row, 2);
        }
    }
}

void ParameterPagesC::refresh_cells(const LiveData& live)
{
    CellInputs in;
    in.cells = numero_celle_;
    in.factory_zero = zero_fabbrica_;
    in.factory_span = span_fabbrica_;
    in.calibrated_zero = zero_calibrato_;
    for (std::size_t i = 0; i < kCells; ++i)
        in.live_count[i] = live.cells[i].value_or(punti_cella_[i]);
    in.factor = fattore_;
    in.sensitivity = sensibilita_;
    in.total = live.net[0];
    in.supply = live.supply;
    if (auto* fs = w<QLineEdit>("efs"))
        in.full_scale = as_number(fs->text()).value_or(0);
    in.decimals = model_.decimali(0);
    in.span_factor = division_.span_factor(0);
    if (auto* d = w<QComboBox>("CBUnit"))
        in.division = as_number(d->currentText()).value_or(1);
    in.unit = unita_;
    in.selected_cell = selected_cell_;
    in.view = cell_view_;

    const CellsShown shown = cells_.refresh(in);
    for (int c = 1; c <= kCells; ++c) {
        const bool on = c <= shown.visible;
        for (const char* base : {"LbCell", "Lb_Hcell"}) {
            auto* l = w<QLabel>(QLatin1String(base) + QString::number(c));
            if (!l)
                continue;
            if (on && l->text() != shown.text[std::size_t(c - 1)])
                l->setText(shown.text[std::size_t(c - 1)]);
            if (l->isHidden() == on)
                l->setVisible(on);
        }
    }
    auto put = [this](std::initializer_list<const char*> names, const std::optional<QString>& text) {
        if (text)
            for (const char* name : names)
                set_text(name, *text);
    };
    put({"lbpoints", "Epunti", "lbtestpunti1"}, shown.points);
    put({"lbsignal1", "esignal", "lbtestsegnale1"}, shown.signal);
    put({"lbpunti"}, shown.selected_points);
    put({"lbsegnale"}, shown.selected_signal);
    put({"lbSupply", "esupply", "lbtestsupply"}, shown.supply);
    if (auto* analog = w<QLabel>("lbanalog1"))
        set_text("lbanalog", analog->text());
    if (shown.log_line)
        scrivi_log(*shown.log_line);
}

void ParameterPagesC::write_factor(int cell, const QString& text)
{
    if (cell < 0 || cell >= kCells)
        return;
    aggiorna_valore(CELL_FACTOR1 + cell, text, 1);
    fattore_[std::size_t(cell)] = as_number(text).value_or(fattore_[std::size_t(cell)]);
}

TForm_balancing* ParameterPagesC::balancing_window() const
{
    return balancing_.data();
}

void ParameterPagesC::open_balancing()
{
    if (balancing_)
        return;
    QWidget* owner = any(QStringLiteral("GBequilib"));
    owner = owner ? owner->window() : nullptr;
    auto* procedure = new Balancing(engine_, model_, state_, [this] { return host_.live_data(); },
                                    [this] { return numero_celle_; });
    BalancingPages pages;
    pages.cells = [this] { return numero_celle_; };
    pages.full_scale = [this] {
        auto* fs = w<QLineEdit>("efs");
        return fs ? as_number(fs->text()).value_or(0) : 0.0;
    };
    pages.factor = [this](int i) { return fattore_.at(std::size_t(i)); };
    pages.write_factor = [this](int i, const QString& t) { write_factor(i, t); };
    balancing_ = new TForm_balancing(owner, host_, procedure, std::move(pages));
    balancing_->open();
}

} // namespace qv
