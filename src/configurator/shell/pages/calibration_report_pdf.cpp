/*
 * Lays a calibration report out on A4 pages and saves it as a PDF where the user chooses.
 * save_calibration_report() gathers the values, asks for the path and hands both to
 * write_calibration_report_pdf(). That function runs draw() twice over the same report: once into
 * memory to learn the number of pages, then into the file with that number in the footers. Within
 * draw(), Layout keeps a vertical cursor that the blocks move down the page, and need() starts a
 * new page when the next block would not fit.
 */
#include "shell/pages/calibration_report_pdf.h"

#include "link/configurator_state.h"
#include "link/link.h"
#include "model/app_log.h"
#include "platform/program_folder.h"
#include "shell/kit/page_host.h"
#include "shell/kit/page_values.h"
#include "shell/kit/widget_registry.h"
#include "weighing/cal_graph.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Sizes in points, as on the printed manuals: a body read at arm's length.
constexpr double kBodyPt = 10;
constexpr double kHeadPt = 11.5;
constexpr double kTitlePt = 16;
constexpr double kSmallPt = 8;
constexpr double kMarginMm = 18;
constexpr int kResolution = 600; // device pixels per inch

// Converts millimetres to device pixels, the unit of all Layout coordinates: the 18 mm margin
// becomes 18 / 25.4 * 600, about 425 pixels.
double mm(double v)
{
    return v / 25.4 * kResolution;
}

QFont font_pt(double pt, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Where the named family is not installed, the hint steers Qt to another sans-serif font. Line
    // heights may then differ, which is harmless to the layout because they are measured and not
    // assumed.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

QString tr_qv(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

// A page caption without its colon, for a column of its own.
QString caption(const QString& source)
{
    // The lookup uses the source text with its colon, as the translation key has it, so trimming
    // comes after translating. The loop also takes off a space before the colon: "Zero : " becomes
    // "Zero".
    QString t = tr_qv(source.toUtf8().constData());
    while (t.endsWith(u':') || t.endsWith(u' '))
        t.chop(1);
    return t;
}

double number(const QString& t)
{
    bool ok = false;
    const double x = t.toDouble(&ok);
    return ok ? x : 0;
}

// The curve as the page's graph tab draws it from the table.
std::vector<QPointF> curve_of(const CalibrationReport::Channel& ch)
{
    CalGraphInput in;
    if (!ch.points.empty())
        in.zero_signal = number(ch.points.front().mvv);
    // At most five table rows go into the curve. With fewer, the remaining entries keep the
    // defaults of CalGraphInput.
    for (std::size_t n = 0; n < 5 && n < ch.table.size(); ++n) {
        in.signal.at(n) = number(ch.table[n].mvv);
        in.weight.at(n) = number(ch.table[n].weight);
    }
    // The nominal signal: the mean of the cells' sensitivities where there are several.
    double sum = 0;
    int count = 0;
    // The match is on the untranslated caption, so it works in every language. A value of "2.0
    // 2.1" is split at the space and gives (2.0 + 2.1) / 2 = 2.05; with no sensitivity at all the
    // nominal signal is 0.
    for (const CalibrationReport::Setting& s : ch.base)
        if (s.caption == QLatin1String("Sensitivity mV/V"))
            for (const QString& part : s.value.split(u' ', Qt::SkipEmptyParts)) {
                sum += number(part);
                ++count;
            }
    in.nominal_signal = count > 0 ? sum / count : 0;
    return cal_graph_points(in);
}

class Layout {
public:
    // The writer's own margins are zero, so width() and height() span the whole sheet and the
    // margins are taken off here. The extra 8 mm at the bottom keep the text clear of the footer,
    // which sits just above the lower margin.
    Layout(QPdfWriter& pdf, QPainter& p) : pdf_(pdf), p_(p)
    {
        left_ = mm(kMarginMm);
        right_ = pdf.width() - mm(kMarginMm);
        top_ = mm(kMarginMm);
        bottom_ = pdf.height() - mm(kMarginMm + 8);
        y_ = top_;
    }
    // Measured against the PDF device, so the height comes out in its 600 dpi pixels and not in
    // those of the screen.
    double line(double pt) const { return QFontMetricsF(font_pt(pt), &pdf_).lineSpacing(); }
    void need(double h)
    {
        // Call this before drawing a block of height h, because it may move the cursor to the top
        // of a new page. The footer goes first, since a page cannot be drawn on once newPage() has
        // closed it.
        if (y_ + h <= bottom_)
            return;
        footer();
        pdf_.newPage();
        ++page_;
        y_ = top_;
    }
    // "Page 1 of 2" under the text, only when there is more than one page.
    void set_pages(int total) { pages_ = total; }
    void footer()
    {
        // The counting run sets 0 pages and so prints no footer. That does not change the count,
        // because the footer sits outside the text area and never moves the cursor: both runs
        // break at the same places.
        if (pages_ < 2)
            return;
        p_.save();
        p_.setFont(font_pt(kSmallPt));
        p_.setPen(QColor(90, 90, 90));
        const double h = line(kSmallPt);
        p_.drawText(QRectF(left_, pdf_.height() - mm(kMarginMm) - h, right_ - left_, h), Qt::AlignHCenter | Qt::AlignVCenter,
                    tr_qv("Page %1 of %2").arg(page_).arg(pages_));
        p_.restore();
    }
    // The height of `n` table rows.
    double rows(std::size_t n) const { return line(kBodyPt) * 1.15 * double(n); }
    // A title with `keep` of what follows it on the same page (two rows at
    // least: a title never ends a page).
    void heading(const QString& text, double keep = 0)
    {
        // The sum matches the steps below: 0.6 of a line above the title, the title line itself,
        // and 0.3 of a body line under the rule. A keep smaller than two rows is raised to two.
        need(line(kHeadPt) * 1.6 + line(kBodyPt) * 0.3 + std::max(keep, rows(2)));
        y_ += line(kHeadPt) * 0.6;
        p_.setFont(font_pt(kHeadPt, true));
        p_.setPen(QColor(20, 60, 120));
        p_.drawText(QRectF(left_, y_, right_ - left_, line(kHeadPt)), Qt::AlignLeft | Qt::AlignVCenter, text);
        y_ += line(kHeadPt);
        p_.setPen(QPen(QColor(20, 60, 120), mm(0.25)));
        p_.drawLine(QPointF(left_, y_), QPointF(right_, y_));
        y_ += line(kBodyPt) * 0.3;
        // table() writes its cells with whatever pen it finds, so the heading's blue has to be put
        // back to black here.
        p_.setPen(Qt::black);
    }
    // Rows of cells across `widths` (shares of the text width from `x0`); the first row bold when `head`.
    void table(const std::vector<QStringList>& rows, const std::vector<double>& widths, bool head, double x0 = 0,
               double span = 1)
    {
        const double h = line(kBodyPt) * 1.15;
        const double width = (right_ - left_) * span;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Space is asked for row by row, so a table longer than the page runs on to the next
            // one. Its head row is not repeated there.
            need(h);
            const bool bold = head && r == 0;
            p_.setFont(font_pt(kBodyPt, bold));
            double x = left_ + (right_ - left_) * x0;
            // Cells without a matching width are left out. The first column is set left and the
            // others right, which lines the figures up.
            for (std::size_t c = 0; c < std::size_t(rows[r].size()) && c < widths.size(); ++c) {
                const double w = width * widths[c];
                const Qt::Alignment a = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
                // The 2 mm taken off the cell keep a gap between a right-aligned value and the
                // column after it.
                p_.drawText(QRectF(x, y_, w - mm(2), h), a | Qt::AlignVCenter, rows[r][int(c)]);
                x += w;
            }
            if (bold) {
                p_.setPen(QPen(QColor(150, 150, 150), mm(0.15)));
                p_.drawLine(QPointF(left_ + (right_ - left_) * x0, y_ + h), QPointF(left_ + (right_ - left_) * x0 + width, y_ + h));
                p_.setPen(Qt::black);
            }
            y_ += h;
        }
    }
    void graph(const std::vector<QPointF>& pts, QRectF box)
    {
        // The pen, brush and font set for the graph are undone by restore(), so the tables that
        // follow are not affected. The early return below needs its own restore() for the same
        // reason.
        p_.save();
        p_.setPen(QPen(QColor(120, 120, 120), mm(0.2)));
        p_.setBrush(QColor(248, 250, 253));
        p_.drawRect(box);
        // One point makes no curve; the empty frame still fills its place beside the settings.
        if (pts.size() < 2) {
            p_.restore();
            return;
        }
        // The ranges start from 0 and only grow, so the origin is always within the axes, for
        // negative values too.
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        for (const QPointF& q : pts) {
            x0 = std::min(x0, q.x());
            x1 = std::max(x1, q.x());
            y0 = std::min(y0, q.y());
            y1 = std::max(y1, q.y());
        }
        // A range without extent would make at() divide by zero. If every weight is 0, the axis
        // runs from 0 to 1 instead.
        if (x1 <= x0)
            x1 = x0 + 1;
        if (y1 <= y0)
            y1 = y0 + 1;
        // The wide left edge holds the weight labels, and the 9 mm below hold the tick labels with
        // the unit under them.
        const QRectF plot = box.adjusted(mm(14), mm(4), -mm(4), -mm(9));
        // Maps a signal and weight to the page. Device y grows downwards, so the weight is
        // subtracted from the bottom edge: with axes 0 to 2 and 0 to 100, the point (1, 50) lands
        // in the middle of the plot.
        auto at = [&](QPointF q) {
            return QPointF(plot.left() + (q.x() - x0) / (x1 - x0) * plot.width(),
                           plot.bottom() - (q.y() - y0) / (y1 - y0) * plot.height());
        };
        p_.setFont(font_pt(kSmallPt));
        const double sh = line(kSmallPt);
        // Five grid lines each way divide the range into quarters: a signal axis up to 2 is
        // labelled 0.00, 0.50, 1.00, 1.50 and 2.00.
        for (int i = 0; i <= 4; ++i) {
            const double fx = x0 + (x1 - x0) * i / 4, fy = y0 + (y1 - y0) * i / 4;
            const QPointF px = at({fx, y0}), py = at({x0, fy});
            p_.setPen(QPen(QColor(215, 215, 215), mm(0.12)));
            p_.drawLine(QPointF(px.x(), plot.top()), QPointF(px.x(), plot.bottom()));
            p_.drawLine(QPointF(plot.left(), py.y()), QPointF(plot.right(), py.y()));
            p_.setPen(Qt::black);
            p_.drawText(QRectF(px.x() - mm(8), plot.bottom() + mm(0.8), mm(16), sh), Qt::AlignHCenter | Qt::AlignTop,
                        QString::number(fx, 'f', 2));
            p_.drawText(QRectF(box.left(), py.y() - sh / 2, mm(13), sh), Qt::AlignRight | Qt::AlignVCenter,
                        QString::number(fy, 'g', 6));
        }
        p_.drawText(QRectF(plot.left(), box.bottom() - sh - mm(0.5), plot.width(), sh), Qt::AlignHCenter, QStringLiteral("mV/V"));
        QPainterPath path(at(pts.front()));
        for (std::size_t i = 1; i < pts.size(); ++i)
            path.lineTo(at(pts[i]));
        // The frame's fill is still set at this point, and drawPath() would use it to fill the
        // area under an open curve.
        p_.setBrush(Qt::NoBrush);
        p_.setPen(QPen(QColor(30, 90, 200), mm(0.4)));
        p_.drawPath(path);
        p_.setBrush(QColor(30, 90, 200));
        for (const QPointF& q : pts)
            p_.drawEllipse(at(q), mm(0.7), mm(0.7));
        p_.restore();
    }
    double y() const { return y_; }
    void set_y(double y) { y_ = y; }
    void skip(double h) { y_ += h; }
    double left() const { return left_; }
    double right() const { return right_; }
    double bottom() const { return bottom_; }
    int page() const { return page_; }

private:
    QPdfWriter& pdf_;
    QPainter& p_;
    double left_, right_, top_, bottom_, y_;
    // A new PDF already has its first page open, so counting starts at 1 and only need() adds to
    // it.
    int page_ = 1;
    int pages_ = 1;
};

// Lays the report out; `pages` is the count a first run gave (0: not known
// yet, no page numbers). The pages it took.
int draw(const CalibrationReport& r, QPdfWriter& pdf, QPainter& p, int pages)
{
    Layout l(pdf, p);
    l.set_pages(pages);
    const auto& in = r.instrument;
    const QString when = r.made.toString(QStringLiteral("dd/MM/yyyy HH:mm"));

    // Title and date share one line, left and right, so the cursor moves only after both are
    // drawn.
    p.setFont(font_pt(kTitlePt, true));
    const double title_h = l.line(kTitlePt);
    p.drawText(QRectF(l.left(), l.y(), l.right() - l.left(), title_h), Qt::AlignLeft | Qt::AlignVCenter,
               tr_qv("Calibration report"));
    p.setFont(font_pt(kBodyPt));
    p.drawText(QRectF(l.left(), l.y(), l.right() - l.left(), title_h), Qt::AlignRight | Qt::AlignVCenter, when);
    l.skip(title_h);

    l.heading(tr_qv("Instrument"));
    // The program number is padded to two digits beside the family, 5 becoming "05", and shown
    // plain in the row below.
    std::vector<QStringList> id = {
        {tr_qv("Instrument"), in.family + QStringLiteral(" %1").arg(in.program, 2, 10, QLatin1Char('0'))},
        {tr_qv("Program"), QString::number(in.program)},
        {tr_qv("Release"), QString::number(in.release)},
        {tr_qv("Address"), QString::number(in.address)},
    };
    if (!in.label.isEmpty())
        id.push_back({tr_qv("Firmware"), in.label});
    if (!in.firmware.isEmpty())
        id.push_back({tr_qv("Identification"), in.firmware});
    id.push_back({tr_qv("Date"), when});
    l.table(id, {0.5, 0.5}, false, 0, 0.5);

    for (const CalibrationReport::Channel& ch : r.channels) {
        // The settings on the left, the curve beside them: the curve's height stays with the title.
        const double graph_h = mm(58);
        l.heading(r.channels.size() > 1 ? tr_qv(ch.number == 1 ? "Channel 1" : "Channel 2") + QStringLiteral(" - ") +
                                              tr_qv("Base Settings")
                                        : tr_qv("Base Settings"),
                  graph_h);
        std::vector<QStringList> base;
        for (const auto& s : ch.base)
            base.push_back({caption(s.caption), s.value});
        if (!ch.zero_counts.isEmpty())
            base.push_back({tr_qv("Zero") + QStringLiteral(" (") + tr_qv("A/D Points") + u')', ch.zero_counts});
        // Taken after the heading, which may have moved to a new page. The settings table then
        // moves the cursor down, and the graph needs the height at which that table began.
        const double start = l.y();
        l.table(base, {0.6, 0.4}, false, 0, 0.48);
        l.graph(curve_of(ch), QRectF(l.left() + (l.right() - l.left()) * 0.52, start + mm(1),
                                     (l.right() - l.left()) * 0.48, graph_h - mm(2)));
        // The next block starts below the taller of the two: a settings table 30 mm high still
        // leaves the cursor 58 mm under the start.
        l.set_y(std::max(l.y(), start + graph_h));

        // The extra row is the column head. Asking for the full height moves the whole table to
        // the next page rather than splitting it, as long as it fits on one.
        l.heading(tr_qv("Calibration points"), l.rows(ch.points.size() + 1));
        const QStringList head = {tr_qv("Point"), tr_qv("WEIGHT"), tr_qv("A/D Points"), tr_qv("Signal mV/V")};
        std::vector<QStringList> pts {head};
        for (std::size_t i = 0; i < ch.points.size(); ++i) {
            const auto& pt = ch.points[i];
            // The first point is the zero, so the ones after it are numbered from 1. A point
            // without counts shows a dash.
            pts.push_back({i == 0 ? tr_qv("Zero") : QString::number(i), pt.weight,
                           pt.counts ? QString::number(*pt.counts) : QStringLiteral("-"), pt.mvv});
        }
        l.table(pts, {0.19, 0.27, 0.27, 0.27}, true);

        l.heading(tr_qv("Linearisation table"), l.rows(ch.table.size() + 1));
        std::vector<QStringList> rows {head};
        for (std::size_t i = 0; i < ch.table.size(); ++i) {
            const auto& pt = ch.table[i];
            // There is no zero row here: the first entry of the linearisation table is already
            // number 1.
            rows.push_back({QString::number(i + 1), pt.weight, pt.counts ? QString::number(*pt.counts) : QStringLiteral("-"),
                            pt.mvv});
        }
        l.table(rows, {0.19, 0.27, 0.27, 0.27}, true);

        if (!ch.weight_parameters.empty()) {
            l.heading(tr_qv("Weight Parameters"), l.rows(ch.weight_parameters.size()));
            std::vector<QStringList> wp;
            for (const auto& s : ch.weight_parameters)
                wp.push_back({caption(s.caption), s.value});
            l.table(wp, {0.6, 0.4}, false, 0, 0.5);
        }
    }

    if (!r.filter.empty()) {
        l.heading(tr_qv("Filter"), l.rows(r.filter.size()));
        std::vector<QStringList> f;
        for (const auto& s : r.filter)
            f.push_back({caption(s.caption), s.value});
        l.table(f, {0.6, 0.4}, false, 0, 0.5);
    }
    if (!r.balancing_factors.isEmpty()) {
        l.heading(tr_qv("Balancing factors"), l.rows(std::size_t(r.balancing_factors.size())));
        std::vector<QStringList> b;
        for (qsizetype i = 0; i < r.balancing_factors.size(); ++i)
            b.push_back({tr_qv("Cell") + QStringLiteral(" %1").arg(i + 1), r.balancing_factors[i]});
        l.table(b, {0.6, 0.4}, false, 0, 0.5);
    }
    if (!r.log_lines.isEmpty()) {
        l.heading(tr_qv("Calibration Log"), l.rows(std::size_t(r.log_lines.size())));
        // The first log line is the number of calibrations and the second, where present, the date
        // of the last one.
        std::vector<QStringList> lg {{caption(QStringLiteral("Calibration N.:")), r.log_lines.value(0)}};
        if (r.log_lines.size() > 1)
            lg.push_back({caption(QStringLiteral("Last calibration:")), r.log_lines.value(1)});
        l.table(lg, {0.4, 0.6}, false, 0, 0.7);
    }
    // need() prints footers only for the pages it closes, so the last page gets its own here. The
    // page number is then also the total that the counting run returns.
    l.footer();
    return l.page();
}

void set_up(QPdfWriter& pdf)
{
    // Both runs must use this same set-up, since another resolution or page size would shift the
    // page breaks and make the counted total wrong.
    pdf.setResolution(kResolution);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setCreator(QStringLiteral("Quantivera"));
    pdf.setTitle(tr_qv("Calibration report"));
}

// The pages the report takes, by laying it out once where nobody keeps it.
int count_pages(const CalibrationReport& report)
{
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&scratch);
    set_up(pdf);
    QPainter p;
    // A count of 0 on failure does not stop the report: footer() prints nothing below two pages,
    // so only the page numbers are missing.
    if (!p.begin(&pdf))
        return 0;
    const int pages = draw(report, pdf, p, 0);
    p.end();
    return pages;
}

} // namespace

QString calibration_report_file_name(const CalibrationReport& r)
{
    // The time goes down to the minute, so two reports of the same instrument within one minute
    // get the same name.
    return QStringLiteral("Calibration_%1%2_%3.pdf")
        .arg(r.instrument.family)
        .arg(r.instrument.program, 2, 10, QLatin1Char('0'))
        .arg(r.made.toString(QStringLiteral("yyyyMMdd_HHmm")));
}

bool write_calibration_report_pdf(const CalibrationReport& report, const QString& path, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failure
    // on the way leaves an earlier report intact. Opening comes before the counting run, which is
    // then not spent on a path that cannot be written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const int pages = count_pages(report);
    {
        // The inner scope ends the painter and the writer before commit(), so the PDF is complete
        // when the file is put in place.
        QPdfWriter pdf(&file);
        set_up(pdf);
        QPainter p;
        if (!p.begin(&pdf)) {
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("PDF");
            return false;
        }
        draw(report, pdf, p, pages);
        p.end();
    }
    // Write errors during the drawing surface here, as QSaveFile refuses to commit after one.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString save_calibration_report(PageHost& host, const ParameterModel& model, const ConfiguratorState& state, Link& link)
{
    CalibrationReportBuilder builder(model, state, CalLog(data_folder()));
    // The values as the pages show them, in the chosen language.
    builder.set_shown_text([&host](const QString& name) -> std::optional<QString> {
        // A missing widget, one of another kind, or a combo box with nothing selected gives no
        // text, which is not the same as an edit field that is empty.
        QWidget* w = host.widgets().get(name);
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentIndex() >= 0 ? std::optional<QString>(c->currentText()) : std::nullopt;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        return std::nullopt;
    });
    // Built before the file dialog opens, so the report has the values from the moment of the
    // request, however long the choice takes.
    const CalibrationReport report = builder.build();
    Impostazioni& settings = host.settings();
    // Link traffic is held only while the dialog is open and released straight after, whether or
    // not a path was chosen.
    TrafficHold hold = link.hold_traffic();
    QString path = host.choose_file(true, settings.reportdir.isEmpty() ? settings.directory : settings.reportdir,
                                    QStringLiteral("PDF(*.pdf)|*.pdf"), QStringLiteral("pdf"));
    hold.release();
    // The dialog was cancelled: the remembered folder stays as it was and the caller gets an empty
    // path.
    if (path.isEmpty())
        return {};
    // A folder picked: the report takes its own name there.
    if (QFileInfo(path).isDir())
        path = QDir(path).filePath(calibration_report_file_name(report));
    // This must follow the folder case above: absolutePath() on a bare folder would give its
    // parent. The folder is remembered even if the writing then fails.
    settings.reportdir = QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QDir::separator();
    QString error;
    if (!write_calibration_report_pdf(report, path, &error)) {
        // The reason goes to the log, while the user is shown just the path. The empty return
        // tells the caller that nothing was saved.
        scrivi_log(QStringLiteral("Errore: Rapporto di calibrazione (") + path + QStringLiteral(": ") + error + u')');
        host.ask(tr_qv("The file cannot be written:") + u' ' + QDir::toNativeSeparators(path), 1);
        return {};
    }
    host.ask(tr_qv("Calibration report saved:") + u' ' + QDir::toNativeSeparators(path), 1);
    return path;
}

} // namespace qv
