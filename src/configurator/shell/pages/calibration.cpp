/*
 * Ties the calibration controls found on the program's pages to the device channels behind them.
 * wire() has to run first: it builds the list of views that the wizard, table, tare and
 * span-factor calls work through, and until then those calls find nothing. A view reports each
 * counted calibration by a signal, which refreshes the log captions. Apart from the views,
 * apply_linear_zero() turns a channel's two factory points into a zero and a slope, and
 * apply_signal() uses them to show counts as mV/V.
 */
#include "shell/pages/calibration.h"

#include "model/cal_log.h"
#include "platform/program_folder.h"
#include "shell/kit/page_values.h"
#include "shell/pages/calibration_report_pdf.h"
#include "shell/pages/calibration_view.h"
#include "shell/pages/layout_kit.h"
#include "shell/pages/pages_base.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include <utility>

namespace qv {

void CalibrationPages::wire()
{
    PagesBase& p = pages_;
    // The first two entries both stand for channel 0, so that channel can have two views. Calls
    // for a channel must therefore visit every match instead of stopping at the first.
    const std::pair<const char*, int> pages[] = {{"", 0}, {"A", 0}, {"B", 1}};
    for (const auto& [suffix, channel] : pages) {
        const QString s = QLatin1String(suffix);
        // The Send button stands for the page: without it no view is made, and view() later
        // returns null for that suffix.
        if (!p.host_.widgets().get(QStringLiteral("btsend") + s))
            continue;
        auto* view = new CalibrationView(p.host_, p.state_, p.model_, p.engine_, channel, s, &p);
        QObject::connect(&view->calibration(), &Calibration::calibrationCounted, &p, [this] { salvacallog(); });
        cal_views_.push_back(view);
    }
    // The init-capture binds to the PagesBase object itself, so it stays valid after wire() and
    // its local reference are gone.
    if (auto* tare = p.host_.widgets().get<QPushButton>("btTara"))
        QObject::connect(tare, &QPushButton::clicked, &p, [this, &p = pages_] {
            if (cal_views_.empty())
                return;
            // The first view found belongs to channel 0 whenever one of that channel's pages
            // exists. The two-channel question is asked at each click, so it follows the model and
            // program held at that moment.
            cal_views_.front()->calibration().tare(
                p.state_.profile().two_channel(p.state_.model_prefix, p.state_.version.program_number));
        });
    // The report covers every channel: one button on the single-channel page
    // where the build's profile places it, and its copy on the two-channel
    // page (named with the suffix of that page's copies), under the pager.
    auto report_button = [&p](QWidget* page, const char* name, QRect place) {
        if (!page || p.host_.widgets().get(QLatin1String(name)))
            return;
        auto* report = kit::button(page, name, "Report", place);
        p.host_.widgets().add(report);
        QObject::connect(report, &QPushButton::clicked, &p, [pages = &p] {
            save_calibration_report(pages->host_, pages->model_, pages->state_, pages->engine_);
        });
    };
    const ButtonPlace at = p.state_.profile().report_button;
    report_button(p.host_.page(1), "btReport", QRect(at.left, at.top, 120, 30));
    report_button(p.host_.page(21), "btReportA", QRect(658, 386, 120, 30));
}

CalibrationView* CalibrationPages::view(const QString& suffix) const
{
    for (CalibrationView* v : cal_views_)
        if (v->suffix() == suffix)
            return v;
    return nullptr;
}

void CalibrationPages::restart_wizards()
{
    for (CalibrationView* v : cal_views_)
        v->restart_wizard();
}

void CalibrationPages::clear_tables()
{
    for (CalibrationView* v : cal_views_)
        v->clear_table();
}

void CalibrationPages::connection_began()
{
    for (CalibrationView* v : cal_views_)
        v->connection_began();
}

void CalibrationPages::loadcallog()
{
    auto* count = pages_.host_.widgets().get<QLabel>("lbnumcalib");
    auto* date = pages_.host_.widgets().get<QLabel>("lbdatecalib");
    if (!count || !date || !pages_.state_.profile().keeps_calibration_log)
        return;
    const CalLog log(data_folder());
    // When the log gives nothing back, the labels keep the text they have.
    if (const auto read = log.load({count->text(), date->text()})) {
        count->setText(read->count);
        date->setText(read->date);
    }
}

void CalibrationPages::salvacallog()
{
    auto* count = pages_.host_.widgets().get<QLabel>("lbnumcalib");
    auto* date = pages_.host_.widgets().get<QLabel>("lbdatecalib");
    if (!count || !date)
        return;
    const CalLog log(data_folder(), [] { return QDateTime::currentDateTime(); }, QLocale());
    // The captions on the labels are the input to the count, and the result replaces them.
    const CalLogCaptions now = log.count({count->text(), date->text()});
    count->setText(now.count);
    date->setText(now.date);
}

void CalibrationPages::colour_offline()
{
    using bind::Kind;
    for (int c = 0; c < 2; ++c) {
        // A field that holds no integer counts as absent, and so does a zero. One non-zero point
        // unlocks the pager here, while apply_linear_zero() asks for two different ones.
        const auto z = as_integer(pages_.entry_value(pages_.bound_code(Kind::FactoryPoint, c, 0)));
        const auto f = as_integer(pages_.entry_value(pages_.bound_code(Kind::FactoryPoint, c, 1)));
        // Either factory count is enough to work on the table offline.
        colour_pagers(c, (z && *z != 0) || (f && *f != 0));
    }
}

void CalibrationPages::colour_pagers(int c, bool ok)
{
    // Channel 1's pager is on the single- and on the two-channel page.
    const QStringList pagers = c == 0 ? QStringList {QStringLiteral("Tab_Cal"), QStringLiteral("Tab_CalA")}
                                      : QStringList {QStringLiteral("Tab_CalB")};
    for (const QString& name : pagers)
        if (auto* pager = pages_.host_.widgets().get<QTabWidget>(name)) {
            // Grey and locked when the factory points cannot give mV/V.
            pager->setStyleSheet(ok ? QStringLiteral("QTabWidget::pane { background: #a6caf0; }")
                                    : QStringLiteral("QTabWidget::pane { background: #808080; }"));
            pager->setEnabled(ok);
        }
}

void CalibrationPages::set_span_factor(int c, double x)
{
    // No early exit: channel 0 may be shown on two pages, and both must calibrate with the same
    // factor.
    for (CalibrationView* view : cal_views_)
        if (view->calibration().channel() == c)
            view->calibration().set_span_factor(x);
}

void CalibrationPages::apply_linear_zero(int c)
{
    using bind::Kind;
    const auto z = as_integer(pages_.entry_value(pages_.bound_code(Kind::FactoryPoint, c, 0)));
    const auto f = as_integer(pages_.entry_value(pages_.bound_code(Kind::FactoryPoint, c, 1)));
    // Equal points would make the slope a division by zero.
    const bool ok = z && f && *f != *z;
    // Without usable points the zero and slope go back to the members' initial values, so factors
    // from earlier points do not linger. With points 8388608 and 10534912 the difference is
    // 2146304, and a reading of 9461760, halfway between, gives 1.0 mV/V.
    lin_zero_counts_.at(std::size_t(c)) = ok ? int(*z) : 8388608;
    lin_mvv_per_count_.at(std::size_t(c)) = ok ? 2.0 / double(*f - *z) : 2.0 / 2146304;
    colour_pagers(c, ok);
}

void CalibrationPages::apply_signal(const bind::Bound& b, const QString& v)
{
    const std::size_t c = b.binding->channel;
    // The image holds counts, single reads included (the receive path converts them).
    const auto n = pages_.integer_of(v);
    // Text that is not an integer leaves the control as it was.
    if (!n)
        return;
    const double zero = lin_zero_counts_.at(c);
    // A count of 0 is shown as 0.0000. Put through the formula with the initial factors it would
    // read about -7.8168.
    const double p = *n == 0 ? zero : double(*n);
    pages_.set_text(b.binding->control, format_float(QStringLiteral("0.0000"), (p - zero) * lin_mvv_per_count_.at(c)),
                    b.binding->mirror);
}

} // namespace qv
