/*
 * Shows how a settings file differs from the instrument, or from the values on the pages when
 * offline. start() creates a CompareRead and connects to its signals; its progress drives the bar
 * and its end fills the grid, one row per difference, with caption and page looked up through the
 * control bindings. Restore and Save list open only after a compare that succeeded. The CSV list
 * takes captions and pages from the grid but the values from the differences, so rows and
 * differences must keep the same order.
 */
#include "shell/dialogs/compare_window.h"

#include "builds/bindings.h"
#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"
#include "weighing/backup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>

namespace qv {

namespace {

QString qv_tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

// The page numbers a window may have; the host answers none for the others.
constexpr int kPages = 32;

// The caption a page shows for a control: a button's own text, else the
// label laid out as its caption, without the colon that leads to the field.
QString caption_shown(const WidgetRegistry& widgets, QWidget* control)
{
    // An icon button has no text of its own and falls through to the label, as any other control
    // does.
    if (auto* b = qobject_cast<QAbstractButton*>(control); b && !b->text().isEmpty())
        return b->text();
    const QLabel* l = widgets.caption_of(control);
    if (!l)
        return {};
    // "Baud rate :" is trimmed, loses the colon and is trimmed again to "Baud rate", without the
    // blank that stood before the colon.
    QString t = l->text().trimmed();
    if (t.endsWith(u':'))
        t.chop(1);
    return t.trimmed();
}

QString page_title(PageHost& host, QWidget* control)
{
    // The first page that contains the control at any depth gives the title; a control on none of
    // them gets an empty one.
    for (int n = 0; n < kPages; ++n)
        if (QGroupBox* page = host.page(n); page && page->isAncestorOf(control))
            return page->title();
    return {};
}

QString csv_field(const QString& s)
{
    // Only a comma, a quote or a line break calls for quoting. Inner quotes are doubled: 5",x
    // becomes "5"",x".
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// For the grid only, where an empty cell could pass for a missing value; the CSV keeps the empty
// field.
QString or_dash(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("-") : s;
}

} // namespace

TFcompare::TFcompare(QWidget* owner, PageHost& host, Link& link, ParameterModel& model, ConfiguratorState& state,
                     BackupView& view, QString path, std::function<void(const QString&)> restore)
    : QDialog(owner), host_(host), link_(link), model_(model), state_(state), view_(view), path_(std::move(path)),
      restore_(std::move(restore))
{
    setObjectName("TFcompare");
    setWindowTitle(QStringLiteral("Compare"));
    setFixedSize(760, 480);
    QPalette p = palette();
    p.setColor(QPalette::Window, host_.window_colour());
    setPalette(p);

    EFile = new QLineEdit(QDir::toNativeSeparators(path_), this);
    EFile->setObjectName("EFile");
    EFile->setGeometry(16, 12, 728, 24);
    EFile->setReadOnly(true);
    EFile->setFrame(false);
    // A path too long for the field shows its beginning, not its end.
    EFile->setCursorPosition(0);
    lbStatus = new QLabel(this);
    lbStatus->setObjectName("lbStatus");
    lbStatus->setGeometry(16, 40, 728, 24);
    PBcompare = new QProgressBar(this);
    PBcompare->setObjectName("PBcompare");
    PBcompare->setTextVisible(false);
    PBcompare->setGeometry(16, 68, 728, 18);

    Grid = new QTableWidget(0, 4, this);
    Grid->setObjectName("Grid");
    Grid->setGeometry(16, 94, 728, 326);
    const char* heads[] = {"Parameter", "Page", "Instrument", "File"};
    for (int c = 0; c < 4; ++c)
        Grid->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(heads[c])));
    Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Grid->setColumnWidth(2, 130);
    Grid->setColumnWidth(3, 130);
    Grid->verticalHeader()->hide();
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);

    btRestoreFile = new QPushButton(QStringLiteral("Restore this file"), this);
    btRestoreFile->setObjectName("btRestoreFile");
    btRestoreFile->setGeometry(16, 432, 200, 34);
    btSaveList = new QPushButton(QStringLiteral("Save list"), this);
    btSaveList->setObjectName("btSaveList");
    btSaveList->setGeometry(232, 432, 160, 34);
    btClose = new QPushButton(QStringLiteral("Close"), this);
    btClose->setObjectName("btClose");
    btClose->setGeometry(624, 432, 120, 34);
    // Both stay shut until finished() has a result to restore from or to save.
    btRestoreFile->setEnabled(false);
    btSaveList->setEnabled(false);

    connect(btClose, &QPushButton::clicked, this, &QDialog::close);
    connect(btSaveList, &QPushButton::clicked, this, &TFcompare::save_list);
    connect(btRestoreFile, &QPushButton::clicked, this, [this] {
        // The window goes first: the restore's questions and pages take over.
        const QString path = path_;
        // Path and callback are copied first, so that the call after close() needs nothing from
        // this window.
        auto restore = restore_;
        close();
        if (restore)
            restore(path);
    });
}

TFcompare::~TFcompare() = default;

void TFcompare::start()
{
    // The signals are connected before compare_->start(), so an end reported from within start()
    // is not lost.
    compare_ = std::make_unique<CompareRead>(link_, model_, state_, view_, path_);
    connect(compare_.get(), &Procedure::progress, this, [this](int done, int total) {
        // A range of 0 to 0 would turn the bar into an endless marquee, so a total of 0 counts as
        // 1.
        PBcompare->setRange(0, std::max(total, 1));
        PBcompare->setValue(done);
    });
    connect(compare_.get(), &Procedure::finished, this, &TFcompare::finished);
    // The text promises a reading only when there is an instrument to read; otherwise the line
    // stays empty until finished() fills it.
    lbStatus->setText(link_.connected() && !state_.offline_mode.load() ? qv_tr("Reading the instrument...")
                                                                         : QString());
    compare_->start();
}

TFcompare::Place TFcompare::place_of(PageHost& host, Build build, const compare::Difference& d)
{
    // A negative code has no binding to look up and goes straight to the name at the end.
    if (d.code >= 0)
        for (const bind::Bound* b : bind::binding_table(build).showing(d.code)) {
            if (!b->binding->control)
                continue;
            // One control name may stand for several widgets. The first with a caption wins; those
            // without are passed over, and so are bindings without a control.
            for (QWidget* w : host.widgets().all<QWidget>(QString::fromLatin1(b->binding->control))) {
                const QString caption = caption_shown(host.widgets(), w);
                if (caption.isEmpty())
                    continue;
                // Only these two kinds hold a list index. For other kinds the list stays null, and
                // shown() then returns the value unchanged.
                const bool by_index = b->binding->kind == bind::Kind::Combo || b->binding->kind == bind::Kind::ComboOrFirst;
                return {caption, page_title(host, w), by_index ? qobject_cast<QComboBox*>(w) : nullptr};
            }
        }
    // With no captioned control the parameter goes by its own name, with no page and no list.
    return {d.name, {}};
}

QString TFcompare::Place::shown(const QString& value) const
{
    // The index alone ("3") says nothing to whoever reads "9600" on the page.
    bool number = false;
    // With four items "3" gives the fourth. With three items it is out of range and comes back as
    // "3", as does text that is no whole number.
    const int index = value.toInt(&number);
    if (!items || !number || index < 0 || index >= items->count())
        return value;
    return items->itemText(index);
}

void TFcompare::finished(const Procedure::Result& r)
{
    const bool ok = r.state == Procedure::State::Succeeded;
    PBcompare->hide();
    // A compare that failed or was ended leaves the grid empty and both buttons shut;
    // compared(false) is the only report.
    if (!ok) {
        lbStatus->setText({});
        emit compared(false);
        return;
    }
    const auto& list = compare_->differences();
    // The rows must exist before setItem() can put anything in them.
    Grid->setRowCount(int(list.size()));
    for (int row = 0; row < int(list.size()); ++row) {
        const compare::Difference& d = list[std::size_t(row)];
        const Place place = place_of(host_, state_.build, d);
        // A list's value reads as the item the page shows ("10 Hz"); the stored index stays in the tip.
        const QString cells[] = {place.caption, place.page, or_dash(place.shown(d.left)), or_dash(place.shown(d.right))};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 0)
                item->setToolTip(d.name);
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only the two value columns get this tip, and only where the shown text differs from
            // the stored value. An empty value shown as "-" gets none, as the test is made before
            // the dash goes in.
            if (const QString& value = c == 2 ? d.left : d.right; c >= 2 && place.shown(value) != value)
                item->setToolTip(value);
            Grid->setItem(row, c, item);
        }
    }
    QString status = qv_tr("%1 parameters differ from the file").arg(list.size());
    if (compare_->offline())
        status += QStringLiteral(" - ") + qv_tr("compared with the values on the pages (no instrument connected)");
    lbStatus->setText(status);
    btRestoreFile->setEnabled(true);
    btSaveList->setEnabled(true);
    emit compared(true);
}

// Values are written as stored, so a list gives its index here and its item text in the grid.
// Without a compare the header stands alone.
QStringList TFcompare::csv_lines() const
{
    QStringList lines {QStringLiteral("code,name,caption,page,instrument,file")};
    if (!compare_)
        return lines;
    // Row n of the grid is taken to be difference n: sorting the grid would put captions beside
    // the wrong values. The second bound keeps the index inside the list.
    for (int row = 0; row < Grid->rowCount() && row < int(compare_->differences().size()); ++row) {
        const compare::Difference& d = compare_->differences()[std::size_t(row)];
        QStringList f {QString::number(d.code), d.name};
        for (int c = 0; c < 2; ++c)
            f << (Grid->item(row, c) ? Grid->item(row, c)->text() : QString());
        f << d.left << d.right;
        for (QString& s : f)
            s = csv_field(s);
        lines << f.join(u',');
    }
    return lines;
}

void TFcompare::save_list()
{
    // Traffic is held while the file dialog is open and released as soon as it returns, before
    // anything is written.
    TrafficHold hold = link_.hold_traffic();
    const QString target = host_.choose_file(true, QFileInfo(path_).absolutePath(), QStringLiteral("CSV(*.csv)|*.csv"),
                                             QStringLiteral("csv"));
    hold.release();
    if (target.isEmpty())
        return;
    // All or nothing: an old list is replaced only by a whole new one.
    QSaveFile f(target);
    // Opening, writing and committing end in the same message if one fails. Lines are joined by CR
    // LF, with one more after the last, in UTF-8.
    if (!f.open(QIODevice::WriteOnly) || f.write(csv_lines().join(QStringLiteral("\r\n")).toUtf8() + "\r\n") < 0 ||
        !f.commit())
        host_.ask(qv_tr("File not saved!"), 1);
}

} // namespace qv
