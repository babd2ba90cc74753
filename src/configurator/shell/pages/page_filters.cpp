// The filters page over `Filters`: the bandwidth and rate boxes, the preset
// values greyed in the manual fields, "Send" and the chart's click.

#include "shell/pages/pages_base.h"

#include "link/link.h"
#include "model/app_log.h"
#include "shell/kit/page_values.h"
#include "weighing/filters.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace qv {

namespace {

// The order is a contract: entry i pairs with entry i of the preset values shown and of
// FilterFields::values written, so reordering the names alone would put averages into time fields.
constexpr const char* kManualFields[] = {"Eaverage", "EtMotion", "EtOscill", "ErOscill"};

} // namespace

void PagesBase::wire_filters()
{
    // Created before the check for the two boxes, so filters_ exists even on a layout that has
    // neither of them.
    filters_ = new Filters(engine_, model_, state_, [this] { return host_.live_data(); }, this);
    auto* filter = w<QComboBox>("CbFilter");
    auto* rate = w<QComboBox>("CBRate");
    if (!filter || !rate)
        return;
    // A layout that already has the button keeps it. The new one must be added to the registry
    // here, because the lookup by name just below has to find it.
    if (!any(QStringLiteral("btsnd01")))
        if (QWidget* group = any(QStringLiteral("GB_Filter"))) {
            // Below the group, clear of its last row.
            auto* send = kit::button(group->parentWidget(), "btsnd01", "Send",
                                     QRect(group->x() + group->width() - 110, group->y() + group->height() + 8, 110, 30));
            host_.widgets().add(send);
        }
    if (auto* send = w<QPushButton>("btsnd01"))
        connect(send, &QPushButton::clicked, this, [this] { filters_->read_back(); });

    connect(filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (engine_.shutdown_begun() || index < 0)
            return;
        // A completed step refreshes the manual fields for the new factor and may write them.
        // Otherwise the step can carry a text for the technician, and the fields stay as they
        // were.
        const CalStep step = filters_->choose_filter(index);
        if (step.done)
            apply_filter_preset(index, true);
        else if (!step.box.isEmpty())
            host_.ask(qv_text(step.box.toUtf8().constData()), 1);
    });
    connect(rate, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (engine_.shutdown_begun() || index < 0)
            return;
        const CalStep step = filters_->choose_rate(index);
        if (!step.box.isEmpty())
            host_.ask(qv_text(step.box.toUtf8().constData()), 1);
    });
    // A refused choice the instrument's answer cannot put back: the store does.
    connect(filters_, &Filters::restoreFilter, this, [this](int index) { set_combo("CbFilter", index); });
    connect(filters_, &Filters::restoreRate, this, [this](int index) { set_combo("CBRate", index); });
    // Entry 0 is the starting display. Passing false for by_user keeps this first fill from
    // writing anything, even if the entry is the manual one.
    apply_filter_preset(0, false);
}

void PagesBase::apply_filter_preset(int index, bool by_user)
{
    if (!filters_ || engine_.shutdown_begun())
        return;
    const auto table = filters_->table();
    auto* filter = w<QComboBox>("CbFilter");
    auto* rate = w<QComboBox>("CBRate");
    const auto show = filter_show(table, index);
    // A factor the table does not know selects nothing and keeps the fields.
    if (!show || !filter || !rate) {
        // Index -1 is how apply_entry reports that no stored factor was recognised, so the box is
        // emptied instead of showing a wrong filter.
        if (filter) {
            const QSignalBlocker quiet(filter);
            filter->setCurrentIndex(-1);
        }
        return;
    }
    // Clearing the list loses the selection, so the index is set again afterwards. Both steps run
    // with signals blocked, otherwise choose_filter would be called for a mere display.
    if (state_.profile().filter_names_from_table) {
        const QSignalBlocker quiet(filter);
        filter->clear();
        for (const FilterPreset& p : table)
            filter->addItem(qv_text(p.name));
    }
    {
        const QSignalBlocker quiet(filter);
        filter->setCurrentIndex(index);
    }
    const bool locked = filters_->rate_locked();
    if (!show->manual) {
        const FilterPreset& p = show->preset;
        {
            const QSignalBlocker quiet(rate);
            // A preset rate outside the list leaves the rate box where it was.
            if (p.rate >= 0 && p.rate < rate->count())
                rate->setCurrentIndex(p.rate);
        }
        const int values[] = {p.average, p.time_monot, p.time_oscill, p.range_oscill};
        for (std::size_t i = 0; i < 4; ++i)
            if (auto* e = w<QLineEdit>(kManualFields[i])) {
                const QSignalBlocker quiet(e);
                e->setText(QString::number(values[i]));
                e->setEnabled(false);
            }
        set_enabled({"LbRate", "CBRate"}, false);
        return;
    }
    for (const char* n : kManualFields)
        if (QWidget* e = any(QLatin1String(n)))
            e->setEnabled(true);
    set_enabled({"LbRate", "CBRate"}, !locked);
    // Only the technician's "Manual" writes; a read shows what the instrument holds.
    if (!by_user)
        return;
    // The fields still hold the last preset's numbers unless they were edited since, so choosing
    // the manual entry starts from those values. A missing field leaves its text in f empty.
    FilterFields f;
    f.rate = rate->currentIndex();
    for (std::size_t i = 0; i < 4; ++i)
        if (auto* e = w<QLineEdit>(kManualFields[i]))
            f.values[i] = e->text();
    filters_->write_manual(f);
}

} // namespace qv
