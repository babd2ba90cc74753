/*
 * Builds the configurator's pages, fills their controls from the instrument's parameters and
 * writes the technician's changes back. The build functions give controls object names, and the
 * wire functions look them up by those names, so building must come first. Values for display pass
 * through apply_binding, whose setters block signals so that showing a value does not write it
 * again. In the other direction wire_binding connects user actions to handlers that end in
 * aggiorna_valore. The binding table serves both directions by tying parameter codes to controls,
 * while decimals, division and signal scale are kept per channel and shared by several of the
 * methods.
 */
#include "shell/pages/page_kit.h"

#include "shell/kit/page_values.h"

#include "model/cal_log.h"
#include "platform/program_folder.h"
#include "shell/pages/calibration_view.h"
#include "weighing/filters.h"

#include "link/link.h"
#include "weighing/output_test.h"
#include "weighing/pc_logger.h"
#include "model/settings.h"
#include "weighing/store.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "shell/kit/page_host.h"
#include "shell/live/live_widgets.h"
#include "shell/dialogs/logrx_window.h"
#include "shell/kit/widget_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QTimeEdit>

#include <algorithm>
#include <array>
#include <cmath>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

namespace qv {

namespace kit {

QStringList items(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << qv_text(t);
    return out;
}

QLabel* label(QWidget* parent, const char* text, int x, int y, int width, const char* name)
{
    auto* l = new QLabel(qv_text(text), parent);
    if (name)
        l->setObjectName(name);
    l->setGeometry(x, y, width, 24);
    return l;
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int width, const char* name)
{
    // The text takes the same path through qv_text as a literal caption, which is why it is turned
    // into UTF-8 first.
    return label(parent, text.toUtf8().constData(), x, y, width, name);
}

QGroupBox* group(QWidget* parent, const char* name, const char* title, QRect r)
{
    auto* g = new QGroupBox(qv_text(title), parent);
    g->setObjectName(name);
    g->setGeometry(r);
    return g;
}

// The C locale keeps the decimal separator a point on any machine. Six significant digits without
// trailing zeros turn 50.0 into "50 %".
QString percent_text(double level)
{
    return QLocale::c().toString(level, 'g', 6) + QStringLiteral(" %");
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* b = new QPushButton(qv_text(caption), parent);
    b->setObjectName(name);
    b->setGeometry(r);
    return b;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* b = new QCheckBox(qv_text(caption), parent);
    b->setObjectName(name);
    b->setGeometry(r);
    return b;
}

// Rows is a cursor: each call moves r.y down by one step, so the order of calls is the order on
// the page. With x 10 and a caption width of 160, the field starts at 174. Returning the field
// alone means a caller that needs the caption must give it a name and look it up.
QLineEdit* edit_row(Rows& r, const char* caption, const QString& name, const char* label_name)
{
    label(r.parent, caption, r.x, r.y, r.caption_width, label_name);
    auto* e = new QLineEdit(QStringLiteral("0"), r.parent);
    e->setObjectName(name);
    e->setGeometry(r.x + r.caption_width + 4, r.y, r.field_width, 26);
    r.y += r.step;
    return e;
}

QComboBox* combo_row(Rows& r, const char* caption, const QString& name, const QStringList& list, const char* label_name)
{
    label(r.parent, caption, r.x, r.y, r.caption_width, label_name);
    auto* c = new QComboBox(r.parent);
    c->setObjectName(name);
    c->addItems(list);
    c->setGeometry(r.x + r.caption_width + 4, r.y, r.field_width, 26);
    r.y += r.step;
    return c;
}

// The order and number of these texts are fixed by arithmetic elsewhere. apply_decimals computes a
// position in the list from step and decimals, and imposta_divisione derives the decimals from
// that position. Every three positions up to 11 share one number of decimals, so "0.05" at
// position 8 stands for two decimals and a step of 5.
const QStringList& division_steps()
{
    static const QStringList steps = {"0.0001", "0.0002", "0.0005", "0.001", "0.002", "0.005", "0.01", "0.02", "0.05",
                                      "0.1",    "0.2",    "0.5",    "1",     "2",     "5",     "10",   "20",   "50"};
    return steps;
}

// The suffix s makes the names of two channels distinct: it is empty on the single-channel page
// and "A" or "B" on the two-channel one. Pager, page and control names must stay in step with the
// code that looks them up, such as apply_linear_zero, which finds the pager as "Tab_Cal" plus the
// suffix.
QTabWidget* linearisation_tab(QWidget* page, const QString& s, const QString& pager, QRect r)
{
    auto* tab = new QTabWidget(page);
    tab->setObjectName(pager);
    tab->setGeometry(r);
    // The weights of the two-channel page carry the suffix after an underscore.
    const QString w1 = s.isEmpty() ? QString() : "_" + s;
    auto named = [&s](const char* base) { return QLatin1String(base) + s; };

    // The dead-weight wizard: one known weight per point, acquired in turn.
    auto* dead = new QWidget;
    dead->setObjectName(named("PageDead"));
    tab->addTab(dead, qv_text("Dead Weight"));
    // The button helper takes a plain C string, so it gets an empty name here and the suffixed one
    // right after.
    button(dead, "", "Zero", QRect(8, 8, 110, 28))->setObjectName(named("bt_zero"));
    label(dead, "WEIGHT", 60, 40, 100);
    for (int p = 1; p <= 5; ++p) {
        const int y = 62 + (p - 1) * 30;
        auto* n = new QLabel(QString::number(p), dead);
        n->setGeometry(16, y, 30, 26);
        auto* weight = new QLineEdit(QStringLiteral("0"), dead);
        // For point 1 of channel A this gives "Epeso1_A", while the button beside it is
        // "bt_acquire1A": only the weight carries the underscore.
        weight->setObjectName(QStringLiteral("Epeso%1%2").arg(p).arg(w1));
        weight->setGeometry(60, y, 110, 26);
        auto* acquire = button(dead, "", "Acquire", QRect(180, y, 100, 26));
        acquire->setObjectName(QStringLiteral("bt_acquire%1%2").arg(p).arg(s));
    }
    button(dead, "", "Restart Calibration", QRect(130, 8, 170, 28))->setObjectName(named("BtReset_cal"));

    // The table typed in: the zero signal and five (signal, weight) points.
    auto* table = new QWidget;
    table->setObjectName(named("PageTable"));
    tab->addTab(table, qv_text("Table"));
    label(table, "Signal mV", 40, 4, 100);
    label(table, "WEIGHT", 150, 4, 100);
    for (int p = 0; p <= 5; ++p) {
        const int y = 28 + p * 30;
        auto* n = new QLabel(QString::number(p), table);
        n->setGeometry(16, y, 24, 26);
        auto* sig = new QLineEdit(QStringLiteral("0.0000"), table);
        sig->setObjectName(QStringLiteral("e_sig%1%2").arg(p).arg(s));
        sig->setGeometry(40, y, 100, 26);
        // Row 0 is the zero signal, which has no weight. The Zero button takes the weight column's
        // place and the loop goes on to the real points.
        if (p == 0) {
            button(table, "", "Zero", QRect(150, y, 100, 26))->setObjectName(named("Bt_zero_table"));
            continue;
        }
        auto* weight = new QLineEdit(QStringLiteral("0"), table);
        // The extra "a" after the number keeps these fields apart from the wizard's weights:
        // "Epeso1a_A" here, "Epeso1_A" there.
        weight->setObjectName(QStringLiteral("Epeso%1a%2").arg(p).arg(w1));
        weight->setGeometry(150, y, 100, 26);
    }

    // The curve the table (or the span alone) gives: signal against weight.
    auto* graph = new QWidget;
    graph->setObjectName(named("Page3"));
    tab->addTab(graph, qv_text("Table Graph"));
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto* x = new QValueAxis(chart);
    auto* y = new QValueAxis(chart);
    x->setTitleText(QStringLiteral("mV/V"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* series = new QLineSeries(chart);
    series->setObjectName(named("Serie_cal"));
    series->setPointsVisible(true);
    chart->addSeries(series);
    // A series can be attached only to axes that are already in the chart, and must be in the
    // chart itself, so the addAxis and addSeries calls above have to come first.
    series->attachAxis(x);
    series->attachAxis(y);
    auto* view = new QChartView(chart, graph);
    view->setObjectName(named("Chart2"));
    auto* fill = new QVBoxLayout(graph);
    fill->setContentsMargins(2, 2, 2, 2);
    fill->addWidget(view);
    return tab;
}

// Lays out one channel: the base settings, the hidden store button and the linearisation tabs. The
// suffix goes on the names of the group and its controls, so the function can run twice for a
// two-channel page without clashing names.
void calibration_channel(QWidget* page, int left, const QString& s, const QString& pager, QRect tab_rect)
{
    auto* g = group(page, ("GB_CalBase" + s).toLatin1().constData(), "Base Settings", QRect(left, 24, 350, 230));
    Rows r {g, 10, 24, 160, 120, 30};
    auto name = [&](const char* base) { return QLatin1String(base) + s; };
    edit_row(r, "Maximum weight", name("Eportata_max"));
    combo_row(r, "Scale division", name("CBUnit"), division_steps());
    edit_row(r, "Sensitivity mV/V", name("ESensibility"));
    edit_row(r, "Pre-Tare", name("epretare"));
    edit_row(r, "Full Scale", name("efs"));
    // The zero count is kept for the steps, not shown.
    Rows hidden {g, 10, r.y, 160, 120, 30};
    auto* zero = edit_row(hidden, "Zero", name("Ezero"), ("lbzero" + s).toLatin1().constData());
    zero->hide();
    // The caption is a separate label that edit_row does not return, so it is found by name. Left
    // visible, it would show a lone "Zero" behind the button.
    if (auto* caption = g->findChild<QLabel*>("lbzero" + s))
        caption->hide();
    button(g, "", "Send", QRect(r.x + r.caption_width + 4, r.y + 6, 120, 30))->setObjectName(name("btsend"));
    // "Create Graph": stores the calibration; no one shows it.
    auto* store = button(page, "", "Create Graph", QRect(left, 262, 120, 30));
    store->setObjectName(name("btcalibrate"));
    store->hide();
    linearisation_tab(page, s, pager, tab_rect);
}


// The log flag decides whether the calibration log labels exist on this page. Without them
// loadcallog and salvacallog find no labels and return early.
void calibration_extras(QWidget* page, bool log)
{
    auto* grav = group(page, "GB_gravita", "Gravity", QRect(16, 262, 176, 110));
    Rows rg {grav, 8, 22, 84, 76, 28};
    edit_row(rg, "G Calibration", "E_G_Cal");
    edit_row(rg, "G Use", "E_G_use");
    // The fields write as they are left; the group's "Send" has nothing to add.
    button(grav, "btsend_grav", "Send", QRect(96, 78, 72, 26));

    auto* multi = group(page, "GB_Multirange", "Multirange", QRect(198, 262, 170, 90));
    Rows rmr {multi, 8, 24, 70, 80, 30};
    edit_row(rmr, "Range 1:", "lb_range1");
    edit_row(rmr, "Range 2:", "lb_range2");
    // The group starts hidden, but its range fields exist and can be found by name.
    multi->hide();

    if (!log)
        return;
    // Kept current in the file; no one shows it.
    auto* g = group(page, "GB_CalLog", "Calibration Log", QRect(440, 300, 320, 72));
    label(g, "Last calibration:", 8, 20, 110, "lblast");
    // This text and the number below are starting captions. loadcallog and salvacallog pass what
    // the labels hold to CalLog, so the label contents are input as well as display.
    label(g, "Monday 14/12/2014 14:44", 118, 20, 190, "lbdatecalib");
    label(g, "Calibration N.:", 8, 44, 110, "Lbcalnum");
    label(g, "12", 118, 44, 60, "lbnumcalib");
    g->hide();
}

// Gives each cell its own tab and builds the same channel layout in it, with "A" for the first
// cell and "B" for the second. wire_calibration maps those suffixes to channels 0 and 1.
void calibration_two_channel(QWidget* page)
{
    auto* cells = new QTabWidget(page);
    cells->setObjectName("Page_cella");
    cells->setGeometry(8, 20, 770, 356);
    const char* captions[] = {"CELL 1", "CELL 2"};
    const char* suffix[] = {"A", "B"};
    for (int c = 0; c < 2; ++c) {
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("TabCell%1").arg(c + 1));
        cells->addTab(tab, qv_text(captions[c]));
        const QString s = QLatin1String(suffix[c]);
        calibration_channel(tab, 8, s, "Tab_Cal" + s, QRect(370, 8, 380, 300));
        // The channel copies sit higher: no gravity, multirange or log below them.
        if (auto* base = tab->findChild<QWidget*>("GB_CalBase" + s))
            base->move(8, 8);
    }
}

} // namespace kit

namespace {
// The instrument is given a moment before, and its network restart more time after, "Send".
constexpr int kNetworkSendWaitMs = 500;
constexpr int kNetworkAnswerExtraMs = 8000;
} // namespace

// The binding table is chosen by the model's build and made once here, before any page asks for a
// code.
PagesBase::PagesBase(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                      QObject* parent)
    : QObject(parent), host_(host), state_(state), model_(model), engine_(engine),
      bindings_(bind::binding_table(model.build()))
{
    // Before the pages' own controls, so that these keep their place.
    build_live_widgets(host_.widgets(), state_.profile().live);
    if (QWidget* home = host_.page(0)) {
        // Level with the home page's "Update" button, inside the small home window.
        const int top = state_.build == Build::C ? 210 : 111;
        auto* tare = kit::button(home, "btTara", "Tare", QRect(16, top, 120, 34));
        // The button starts disabled. Its click is connected in wire_calibration and goes to the
        // first calibration view.
        tare->setEnabled(false);
    }
}

// Must run after the pages have been built, since collecting earlier would miss controls that do
// not exist yet.
void PagesBase::collect_widgets()
{
    host_.widgets().collect();
    // The pages are laid out: their copies of the live readings join them.
    build_page_copies(host_.widgets(), state_.profile().live);
}

void PagesBase::build_hardware_test()
{
    QWidget* page = host_.page(11);
    if (!page)
        return;
    // Build B names the group after the page (a layout text of its own).
    const char* title = state_.build == Build::B ? "Hardware Test" : "Automatic Test";
    auto* automatic = kit::group(page, "GBautotest", title, QRect(16, 24, 180, 154));
    kit::button(automatic, "BtRS232", "RS232", QRect(14, 32, 150, 32));
    kit::button(automatic, "BTRS485", "RS485", QRect(14, 70, 150, 32));
    kit::button(automatic, "btmemory", "Memory", QRect(14, 108, 150, 32));

    auto* analog = kit::group(page, "GBanatest", "Analogic output", QRect(16, 186, 444, 84));
    auto* track = new QSlider(Qt::Horizontal, analog);
    track->setObjectName("TBAnalogtest");
    // Range and steps match the rounding in wire_hardware_test, where levels are multiples of 10
    // from 0 to 100.
    track->setRange(0, 100);
    track->setSingleStep(10);
    track->setPageStep(10);
    track->setTickInterval(10);
    track->setTickPosition(QSlider::TicksBelow);
    track->setGeometry(14, 36, 330, 34);
    kit::label(analog, kit::percent_text(0), 356, 40, 70, "lbanatest");
}

// Connects the test buttons, the analog slider and the digital outputs. The outputs come in two
// forms, chosen by the profile: two switches that together form a mask, or lamps and captions that
// are clicked one at a time.
void PagesBase::wire_hardware_test()
{
    // These tests cannot be run from here: saying "working" would vouch for
    // hardware nobody checked.
    const std::pair<const char*, const char*> checks[] = {
        {"BtRS232", "RS232: not verified"}, {"BTRS485", "RS485: not verified"}, {"btmemory", "Memory: not verified"}};
    for (const auto& [name, text] : checks)
        if (auto* b = w<QPushButton>(name))
            connect(b, &QPushButton::clicked, this, [this, text] {
                host_.ask(QCoreApplication::translate("qv", text), 2);
            });

    if (auto* track = w<QSlider>("TBAnalogtest"))
        connect(track, &QSlider::valueChanged, this, [this, track](int v) {
            // Levels sit on the ticks: a drag between them snaps to the nearest.
            const int level = std::clamp((v + 5) / 10 * 10, 0, 100);
            // Adding 5 and dividing as integers rounds to the nearest ten: 37 becomes 40 and 34
            // becomes 30. setValue then raises valueChanged again with the rounded level, and that
            // nested call updates the label and sends, so this one must return or the level would
            // go out twice.
            if (level != v) {
                track->setValue(level);
                return;
            }
            if (auto* l = w<QLabel>("lbanatest"))
                l->setText(kit::percent_text(level));
            host_.test_analogico(level);
        });

    if (state_.profile().hardware.output_state == OutputState::Switches) {
        // The switches are the mask. A click toggles its switch, whose state
        // change sends, and then sends the same mask once more.
        auto send_out = [this] {
            const auto* s1 = w<QCheckBox>("SLOut1");
            const auto* s2 = w<QCheckBox>("SLOut2");
            // The first switch counts 1 and the second 2, so both on send 3. A switch the layout
            // does not have counts as off.
            host_.output_test().send_mask((s1 && s1->isChecked() ? 1 : 0) + (s2 && s2->isChecked() ? 2 : 0));
        };
        for (const char* name : {"SLOut1", "SLOut2"})
            if (auto* s = w<QCheckBox>(name)) {
                connect(s, &QCheckBox::toggled, this, send_out);
                connect(s, &QCheckBox::clicked, this, send_out);
            }
    } else {
        for (int i = 1; i <= state_.profile().live.io.outputs; ++i)
            for (const QString& name : {QStringLiteral("LEDO%1").arg(i), QStringLiteral("lb_o%1").arg(i)})
                if (QWidget* lamp = any(name)) {
                    // Output i has bit i - 1, so output 3 is stored as 4. The lamp and its caption
                    // are both registered, which lets a click on either reach eventFilter with the
                    // same bit.
                    output_bits_.insert(lamp, 1 << (i - 1));
                    lamp->installEventFilter(this);
                }
    }
}

// Fills the group from the saved settings before any handler is connected, so restoring them
// neither checks the file nor writes the settings back.
void PagesBase::build_pc_logger(QRect where, const char* title)
{
    QWidget* page = host_.page(12);
    if (!page)
        return;
    const Impostazioni& fd = host_.settings();
    auto* g = kit::group(page, "GB_DLPC", title, where);
    g->setCheckable(true);
    kit::label(g, "File:", 10, 30, 60);
    auto* file = new QLineEdit(fd.logfilename, g);
    file->setObjectName("Elogfile");
    // The name cannot be typed: it changes through "Browse", whose handler sets the text and
    // thereby the saved setting.
    file->setReadOnly(true);
    file->setGeometry(70, 28, 250, 26);
    kit::button(g, "btlogfile", "Browse", QRect(326, 26, 90, 30));
    kit::Rows r {g, 10, 66, 150, 150, 32};
    auto* interval = kit::edit_row(r, "Log Interval (S):", QStringLiteral("eintervalPC"));
    interval->setText(fd.loginterval);
    auto* rule = kit::combo_row(r, "Stop:", QStringLiteral("CBtipologPC"),
                                kit::items({"Manual control", "Number of Logs", "Time based"}));
    auto* limit = kit::edit_row(r, "Duration:", QStringLiteral("ElogstopPC"), "lbstopPC");
    limit->setText(fd.lognum);
    kit::label(g, QCoreApplication::translate("qv", "Numbers of log:") + QStringLiteral(" 0"), 10, r.y + 4, 300,
               "LbPClogcount");
    kit::button(g, "btStartPC", "START", QRect(320, 66, 100, 32));
    // "STOP" is disabled until a start succeeds, after which running_controls swaps the two
    // buttons.
    kit::button(g, "btStopPC", "STOP", QRect(320, 104, 100, 32))->setEnabled(false);
    bool ok = false;
    const int mode = fd.logmode.trimmed().toInt(&ok);
    // A saved mode that is not a number, or lies outside the list, falls back to entry 0, manual
    // control.
    rule->setCurrentIndex(ok && mode >= 0 && mode < rule->count() ? mode : 0);
    // The check state is the saved one; its handler runs once wired.
    g->setChecked(fd.logactive.trimmed() == QLatin1String("1"));
}

// Creates the PcLogger and ties the group to it. The logger asks for samples and time through the
// two callbacks and reports back by signals, so the counter text and the enabled buttons follow
// the logger's state and not the clicks.
void PagesBase::wire_pc_logger()
{
    auto* g = w<QGroupBox>("GB_DLPC");
    if (!g)
        return;
    pc_logger_ = new PcLogger(
        host_.log_timer(),
        [this] {
            PcLogger::Sample s;
            // A sample counts as online when the link is connected, the program is not in offline
            // mode and the port is not released. The weight is the text on the main display, so it
            // is logged as the technician sees it.
            s.online = state_.connected.load() && !state_.offline_mode.load() && !state_.port_released.load();
            if (auto* shown = w<QLabel>("LbPeso"))
                s.weight = shown->text();
            s.cells = logged_cells();
            return s;
        },
        [] { return QDateTime::currentDateTime(); }, this);
    auto tr = [](const char* t) { return QCoreApplication::translate("qv", t); };
    // With trouble given, the counter line turns red and carries the reason. The counted and
    // recovered signals call it without one, which clears the colour and the text again.
    auto show_count = [this, tr](const QString& trouble = {}) {
        if (auto* l = w<QLabel>("LbPClogcount")) {
            l->setText(tr("Numbers of log:") + u' ' + QString::number(pc_logger_->counter()) +
                       (trouble.isEmpty() ? QString() : QStringLiteral(" - ") + trouble));
            l->setStyleSheet(trouble.isEmpty() ? QString() : QStringLiteral("color: red;"));
        }
    };
    // Locks what must not change during a run. "STOP" is always the opposite of the others.
    auto running_controls = [this](bool running) {
        for (const char* n : {"btStartPC", "eintervalPC", "CBtipologPC", "btlogfile"})
            if (QWidget* x = any(QLatin1String(n)))
                x->setEnabled(!running);
        if (QWidget* stop = any(QStringLiteral("btStopPC")))
            stop->setEnabled(running);
    };
    auto verify = [this] {
        if (auto* f = w<QLineEdit>("Elogfile"))
            pc_logger_->verify_logfile(f->text());
    };
    connect(pc_logger_, &PcLogger::counted, this, [show_count] { show_count(); });
    connect(pc_logger_, &PcLogger::recovered, this, [show_count] { show_count(); });
    connect(pc_logger_, &PcLogger::writeFailed, this, [show_count, tr](const QString& error) {
        show_count(tr("cannot write, retrying") + QStringLiteral(" (") + error + u')');
    });
    // The controls are released by the signal and not by the "STOP" handler, so a run that ends by
    // another route also frees them.
    connect(pc_logger_, &PcLogger::stopped, this, [running_controls] { running_controls(false); });

    connect(g, &QGroupBox::toggled, this, [this, verify](bool on) {
        host_.settings().logactive = on ? QStringLiteral("1") : QStringLiteral("0");
        if (on)
            verify();
        else
            pc_logger_->stop(); // logging on behind a greyed group would be a silent logger
    });
    if (auto* f = w<QLineEdit>("Elogfile"))
        connect(f, &QLineEdit::textChanged, this, [this](const QString& t) { host_.settings().logfilename = t; });
    if (auto* b = w<QPushButton>("btlogfile"))
        connect(b, &QPushButton::clicked, this, [this, verify] {
            auto* f = w<QLineEdit>("Elogfile");
            // The dialog opens in the folder of the current file, or gets an empty folder when no
            // file is set.
            const QString folder = f && !f->text().isEmpty() ? QFileInfo(f->text()).absolutePath() : QString();
            const QString chosen =
                host_.choose_file(true, folder, QStringLiteral("LogFile(*.csv)|*.csv"), QStringLiteral("csv"));
            if (!chosen.isEmpty() && f)
                f->setText(chosen);
            // Runs after a cancelled dialog too, and then checks the name that was already there.
            verify();
        });
    if (auto* e = w<QLineEdit>("eintervalPC"))
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            // A valid interval is rewritten with one decimal, so "5" becomes "5.0". An invalid one
            // stays as typed and is still saved; the start handler refuses it later.
            if (const auto v = PcLogger::parse_interval(e->text()))
                e->setText(format_float(QStringLiteral("0.0"), *v));
            host_.settings().loginterval = e->text();
        });
    if (auto* e = w<QLineEdit>("ElogstopPC"))
        connect(e, &QLineEdit::editingFinished, this, [this, e] { host_.settings().lognum = e->text(); });
    // Manual control needs no limit, so index 0 hides the field and its caption. For the other
    // rules one field serves both meanings and the caption tells them apart: seconds for index 2,
    // a number of logs for index 1.
    auto rule_changed = [this, tr](int index) {
        host_.settings().logmode = QString::number(index);
        set_visible({"ElogstopPC", "lbstopPC"}, index != 0);
        if (auto* l = w<QLabel>("lbstopPC"))
            l->setText(index == 2 ? tr("Seconds") : tr("Number of logs"));
    };
    if (auto* c = w<QComboBox>("CBtipologPC")) {
        connect(c, &QComboBox::currentIndexChanged, this, rule_changed);
        // The saved rule was selected before this connection existed, so the handler is called
        // once by hand to bring the limit field in line.
        rule_changed(c->currentIndex());
    }
    if (auto* b = w<QPushButton>("btStartPC"))
        connect(b, &QPushButton::clicked, this, [this, running_controls, show_count] {
            const auto* f = w<QLineEdit>("Elogfile");
            const auto* c = w<QComboBox>("CBtipologPC");
            const auto* e = w<QLineEdit>("eintervalPC");
            const auto* l = w<QLineEdit>("ElogstopPC");
            if (!f || !c || !e || !l)
                return;
            // The run gets its own copy of the settings. The clamp keeps an empty selection, index
            // -1, from becoming an invalid StopRule: it turns into 0.
            const PcLogger::Settings settings {
                f->text(), e->text(), PcLogger::StopRule(std::clamp(c->currentIndex(), 0, 2)), l->text(),
                state_.profile().reads_system_decimal_separator ? state_.system_decimal_separator : QChar(u'.')};
            if (settings.file.trimmed().isEmpty()) {
                host_.ask(QStringLiteral("File not Found!"), 1);
                return;
            }
            // Checked before the overwrite question: a refused start must not cost the file.
            if (!PcLogger::parse_interval(settings.interval) ||
                (settings.rule != PcLogger::StopRule::Manual && !PcLogger::parse_limit(settings.limit))) {
                host_.ask(QStringLiteral("Invalid number!"), 1);
                return;
            }
            // The question comes up only when the file exists. Answering no does not cancel the
            // start: it goes on with truncate false.
            const bool truncate =
                QFileInfo::exists(settings.file) && host_.ask(QStringLiteral("File exist, overwrite it?"), 0);
            if (pc_logger_->start(settings, truncate) != PcLogger::Refusal::None) {
                host_.ask(QStringLiteral("File not Found!"), 1);
                return;
            }
            running_controls(true);
            show_count();
        });
    if (auto* b = w<QPushButton>("btStopPC"))
        connect(b, &QPushButton::clicked, pc_logger_, &PcLogger::stop);
    // The group's toggled signal does not fire for a state restored before it was wired, so an
    // active logger's file is checked here.
    if (g->isChecked())
        verify();
}

// Turns a left click on an output lamp or its caption into a toggle of that output. It acts on the
// release and consumes the event. Other buttons and other widgets pass on to the base class.
bool PagesBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto bit = output_bits_.constFind(watched);
        if (bit != output_bits_.constEnd() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            host_.output_test().toggle(*bit);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Names not found on the present layout are skipped, so one list can serve builds with different
// controls. set_enabled works the same way.
void PagesBase::set_visible(std::initializer_list<const char*> names, bool on)
{
    for (const char* n : names)
        if (QWidget* x = any(QLatin1String(n)))
            x->setVisible(on);
}

void PagesBase::set_enabled(std::initializer_list<const char*> names, bool on)
{
    for (const char* n : names)
        if (QWidget* x = any(QLatin1String(n)))
            x->setEnabled(on);
}

// Gives the stored text of a parameter, or an empty text when the model has no entry for the code.
// Callers here parse the result and have to handle a failed parse.
QString PagesBase::entry_value(int code) const
{
    const auto e = model_.voce_di_codice(code);
    const VoceDef* v = e ? model_.voce(*e) : nullptr;
    return v ? v->def_valore : QString();
}

// ---- applying ----------------------------------------------------------------------------------

void PagesBase::apply_entry(int e)
{
    // Entries without a code have no parameter to show and are skipped.
    const VoceDef* v = model_.voce(e);
    if (!v || !v->def_codice)
        return;
    // Failures are collected per entry: fail() keeps the first reason while the value is applied,
    // and it is logged below with the entry's name. Without clearing, an old reason would be
    // logged against this entry.
    errore_.clear();
    const int code = int(*v->def_codice);
    apply(code, v->def_valore);
    if (!errore_.isEmpty())
        scrivi_log(QStringLiteral("Errore: Parametro ") + v->def_nome + QStringLiteral(" (") + errore_ + u')');
    // The filter block is read as a whole; its last value settles what the page shows.
    if (code == state_.profile().filter.range_oscill && filters_)
        apply_filter_preset(filters_->stored_factor().value_or(-1), false);
}

void PagesBase::apply_all_entries()
{
    // The entries from the end of SETUP to the end of CONFIG are applied first and the SETUP ones
    // after them, although they come first in the model. Keep this order, since what is applied
    // first can set up controls that later values are shown in.
    for (int e = model_.fine_voci(SETUP); e < model_.fine_voci(CONFIG); ++e)
        applica_voce(e);
    for (int e = 0; e < model_.fine_voci(SETUP); ++e)
        applica_voce(e);
}

// One code can be shown in several places, so each binding found for it is applied. The result
// tells the caller whether the code is bound to anything here.
bool PagesBase::apply_bound(int code, const QString& v)
{
    const auto shown = bindings_.showing(code);
    for (const bind::Bound* b : shown)
        apply_binding(*b, v);
    return !shown.empty();
}

// Returns -1 when this build has no such parameter. wire_bindings and reformat treat a negative
// code as nothing to write.
int PagesBase::bound_code(bind::Kind kind, int channel, int part) const
{
    const bind::Bound* b = bindings_.find(kind, bind::Ch(channel), part);
    return b ? b->code : -1;
}

// Chooses how a value is shown by the kind of its binding. integer_of and number_of record a
// reason for text that does not parse, and the control then keeps what it had. The helpers used
// here block signals, because otherwise a value just read would be taken for the technician's
// change and written back.
void PagesBase::apply_binding(const bind::Bound& bound, const QString& v)
{
    using bind::Kind;
    const bind::Binding& b = *bound.binding;
    const int c = b.channel;
    switch (b.kind) {
    case Kind::Text: set_text(b.control, v, b.mirror); break;
    case Kind::Weight: set_text(b.control, model_.formatta_decimali(canale_peso(c), v), b.mirror); break;
    case Kind::Scaled:
    case Kind::Gravity:
        // The stored number is divided by the binding's scale before formatting, so a stored 250
        // with a scale of 100 is formatted from 2.5.
        if (auto x = number_of(v))
            set_text(b.control, format_float(QLatin1String(b.pattern), *x / b.scale), b.mirror);
        break;
    case Kind::PointWeight: {
        const int ch = canale_peso(c);
        // Stored point weights have no decimal point. With two decimals on the channel, 1250 is
        // shown as the weight 12.5 in the channel's format.
        if (auto x = number_of(v))
            set_text(b.control, format_float(model_.formato_peso(ch), *x / std::pow(10.0, model_.decimali(ch))), b.mirror);
        break;
    }
    case Kind::Combo:
        if (auto n = integer_of(v)) {
            set_combo(b.control, int(*n));
            if (b.mirror)
                set_combo(b.mirror, int(*n));
        }
        break;
    case Kind::ComboText: set_combo_text(b.control, v); break;
    case Kind::ComboOrFirst:
        if (auto n = integer_of(v))
            if (auto* box = w<QComboBox>(b.control)) {
                const QSignalBlocker quiet(box);
                // A value beyond the end of the list selects the first entry, where set_combo
                // would report an error.
                box->setCurrentIndex(*n < box->count() ? int(*n) : 0);
            }
        break;
    case Kind::Check:
        if (auto n = integer_of(v))
            set_check(b.control, *n != 0);
        break;
    case Kind::SwitchedField: apply_check_with_field(b.control, b.mirror, v); break;
    case Kind::KeyLock: apply_keylock(b.control, v); break;
    case Kind::Logger: apply_logger(v); break;
    case Kind::OperatingMode:
        if (auto n = integer_of(v)) {
            set_combo(b.control, int(*n));
            prepara_pagine_modello();
        }
        break;
    case Kind::Language:
        if (auto n = integer_of(v))
            colour_language(*n != 0);
        break;
    case Kind::IpByte: apply_ip_byte(b.control, b.part, v); break;
    case Kind::Clock: break; // written only
    case Kind::Capacity: apply_capacity(bound, v); break;
    case Kind::DivisionStep: apply_step(c, v); break;
    case Kind::Decimals: apply_decimals(b, v); break;
    case Kind::Span: apply_span(c, v); break;
    case Kind::FullScale: apply_full_scale(bound, v); break;
    case Kind::FactoryPoint:
        if (auto n = integer_of(v))
            factory_points_.at(std::size_t(c)).at(b.part) = int(*n);
        break;
    case Kind::LinearZero:
        // The zero and the mV/V per count must be computed first, because apply_signal converts
        // the counts with them.
        apply_linear_zero(c);
        apply_signal(bound, v);
        break;
    case Kind::Signal: apply_signal(bound, v); break;
    case Kind::Fieldbus: apply_fieldbus_board(b, v); break;
    case Kind::AnalogBoard: apply_analog_board(v); break;
    case Kind::Memory: apply_memory(b, v); break;
    }
}

// One parameter holds both the switch and the value: zero means off, anything else is on with that
// value. Text that is no integer counts as off and records no error here.
void PagesBase::apply_check_with_field(const char* field, const char* box, const QString& v)
{
    set_text(field, v);
    const bool on = as_integer(v).value_or(0) != 0;
    set_check(box, on);
    if (QWidget* f = any(QLatin1String(field)))
        f->setEnabled(on);
}

// Box 1 has the highest of four bits, 8, and box 4 the lowest, 1. A value of 10 is 8 + 2 and ticks
// boxes 1 and 3. updatekeylock builds the mask with the same order, so the two must change
// together.
void PagesBase::apply_keylock(const char* boxes, const QString& v)
{
    const auto n = integer_of(v);
    if (!n)
        return;
    // One box at a time would write the masks in between.
    for (int k = 0; k < 4; ++k) {
        const bool on = (*n & (8 >> k)) != 0;
        set_check((QLatin1String(boxes) + QString::number(k + 1)).toLatin1().constData(), on);
        // The box is ticked with its signals blocked, so its handler does not repaint the
        // indicator and it has to be coloured here.
        colour_key_indicator(k + 1, on);
    }
}

void PagesBase::apply_capacity(const bind::Bound& b, const QString& v)
{
    const int c = b.binding->channel;
    // The decimals come from their own entry before the capacity is formatted, so the text does
    // not depend on that entry having been applied already.
    if (auto d = as_integer(entry_value(bound_code(bind::Kind::Decimals, c))))
        model_.set_decimali(c, int(*d));
    set_text(b.binding->control, model_.formatta_decimali(c, v), b.binding->mirror);
}

void PagesBase::apply_full_scale(const bind::Bound& b, const QString& v)
{
    const int c = b.binding->channel;
    const QString shown = model_.formatta_decimali(canale_peso(c), v);
    set_text(b.binding->control, shown, b.binding->mirror);
    // The remembered full scale is parsed from the formatted text, so it is in displayed weight
    // units and not in the stored digits. If that text does not parse, the earlier number stays.
    if (auto x = as_number(shown))
        fondo_scala_.at(std::size_t(c)) = *x;
}

void PagesBase::apply_span(int c, const QString& v)
{
    if (auto x = number_of(v)) {
        span_factor_.at(std::size_t(c)) = *x;
        // More than one view can belong to a channel, since the suffixes "" and "A" are both
        // channel 0, so the search does not stop at the first match.
        for (CalibrationView* view : cal_views_)
            if (view->calibration().channel() == c)
                view->calibration().set_span_factor(*x);
    }
}

void PagesBase::apply_fieldbus_board(const bind::Binding& b, const QString& v)
{
    if (auto n = integer_of(v)) {
        set_combo(b.control, int(*n));
        // set_combo blocks the box's signals, so the change handler that would normally refresh
        // the fieldbus controls does not run and the refresh is called directly.
        prepara_fieldbus();
    }
}

void PagesBase::apply_analog_board(const QString& v)
{
    if (auto n = integer_of(v)) {
        set_combo("CBanalog", int(*n));
        if (analog_follows_board())
            analog_controls_update();
    }
}

void PagesBase::apply_memory(const bind::Binding& b, const QString& v)
{
    if (auto n = integer_of(v)) {
        set_combo(b.control, int(*n));
        set_combo(b.mirror, int(*n));
    }
    // Runs even when the value did not parse, because visibility also depends on the program and
    // the operating mode.
    Update_memory_fields();
}

// Derives what is shown from the memory type box, the program number and the metric mode, so it
// must be called again after any of them changes. A missing type box counts as no alibi memory.
void PagesBase::Update_memory_fields()
{
    const HardwareRules& rules = state_.profile().hardware;
    const auto* type = w<QComboBox>("cbmemory");
    const bool alibi = type && type->currentIndex() == 1;
    const auto& none = rules.programs_without_memory;
    // Memory is assumed unless the profile lists this program among those without it.
    const bool has_memory
        = std::find(none.begin(), none.end(), state_.versione.program_number) == none.end();
    // An alibi memory in metric mode keeps the legal record: it can only be
    // erased. In free mode it is the instrument's logger.
    set_visible({"GB_DLKRV"}, has_memory && alibi && !metric());
    set_visible({"BT_Delmem"}, alibi && metric());
    if (rules.memory_group_follows)
        set_visible({"gb_memory"}, has_memory);
    enable_interval();
}

// Prepares the conversion from counts to mV/V that apply_signal uses. The two factory counts lie 2
// mV/V apart, so the factor is 2 divided by their difference.
void PagesBase::apply_linear_zero(int c)
{
    using bind::Kind;
    const auto z = as_integer(entry_value(bound_code(Kind::FactoryPoint, c, 0)));
    const auto f = as_integer(entry_value(bound_code(Kind::FactoryPoint, c, 1)));
    // Equal factory counts are refused because their difference is the divisor below.
    const bool ok = z && f && *f != *z;
    // Without usable factory points fixed values take over, so signals still convert. With them a
    // count of 9461760 lies 1073152 above the zero and gives 1.0000 mV/V.
    lin_zero_counts_.at(std::size_t(c)) = ok ? int(*z) : 8388608;
    lin_mvv_per_count_.at(std::size_t(c)) = ok ? 2.0 / double(*f - *z) : 2.0 / 2146304;
    // Channel 1's pager is on the single- and on the two-channel page.
    const QStringList pagers = c == 0 ? QStringList {QStringLiteral("Tab_Cal"), QStringLiteral("Tab_CalA")}
                                      : QStringList {QStringLiteral("Tab_CalB")};
    for (const QString& name : pagers) {
        auto* pager = host_.widgets().get<QTabWidget>(name);
        if (!pager)
            continue;
        // Grey and locked when the factory points cannot give mV/V.
        pager->setStyleSheet(ok ? QStringLiteral("QTabWidget::pane { background: #a6caf0; }")
                                : QStringLiteral("QTabWidget::pane { background: #808080; }"));
        pager->setEnabled(ok);
    }
}

void PagesBase::apply_signal(const bind::Bound& b, const QString& v)
{
    const std::size_t c = b.binding->channel;
    // The image holds counts, single reads included (the receive path converts them).
    const auto n = integer_of(v);
    if (!n)
        return;
    const double zero = lin_zero_counts_.at(c);
    // A stored 0 is taken as the zero signal itself, so it shows as 0.0000 and not as a large
    // negative signal.
    const double p = *n == 0 ? zero : double(*n);
    set_text(b.binding->control, format_float(QStringLiteral("0.0000"), (p - zero) * lin_mvv_per_count_.at(c)),
             b.binding->mirror);
}

// Keeps the first reason only, so a follow-up failure does not hide the cause. apply_entry clears
// it before each entry.
void PagesBase::fail(const QString& why)
{
    if (errore_.isEmpty())
        errore_ = why;
}

// Use this where a bad value should be logged as a parameter error. as_integer alone is used where
// a failed parse is an accepted case, as in apply_linear_zero.
std::optional<qlonglong> PagesBase::integer_of(const QString& v)
{
    auto n = as_integer(v);
    if (!n)
        fail(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return n;
}

std::optional<double> PagesBase::number_of(const QString& v)
{
    auto x = as_number(v);
    if (!x)
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(v));
    return x;
}

void PagesBase::set_text(const char* name, const QString& text, const char* mirror)
{
    for (const char* n : {name, mirror}) {
        if (!n)
            continue;
        QWidget* x = any(QLatin1String(n));
        // A control missing from this layout gives a null pointer here, which both the blocker and
        // the casts accept, so nothing happens for it.
        const QSignalBlocker quiet(x);
        if (auto* e = qobject_cast<QLineEdit*>(x))
            e->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(x))
            l->setText(text);
    }
}

void PagesBase::set_combo(const char* name, int index)
{
    auto* c = w<QComboBox>(name);
    // A list the instrument's configuration leaves empty (a fieldbus without
    // baud rates) has nothing to select: that is no error.
    if (!c || c->count() == 0)
        return;
    // An index outside a filled list leaves the selection alone and becomes the entry's error
    // text.
    if (index < 0 || index >= c->count()) {
        fail(QStringLiteral("List index out of bounds (%1)").arg(index));
        return;
    }
    const QSignalBlocker quiet(c);
    c->setCurrentIndex(index);
}

void PagesBase::set_combo_text(const char* name, const QString& text)
{
    auto* c = w<QComboBox>(name);
    if (!c)
        return;
    const QSignalBlocker quiet(c);
    // A text that is not in the list gives -1 and leaves the box without a selection. No error is
    // recorded.
    c->setCurrentIndex(c->findText(text));
}

void PagesBase::set_check(const char* name, bool on)
{
    // Filled quietly: the box's handler would only restate the same value.
    auto* b = w<QCheckBox>(name);
    if (!b)
        return;
    const QSignalBlocker quiet(b);
    b->setChecked(on);
}

void PagesBase::apply_ip_byte(const char* field, int position, const QString& v)
{
    ip_bytes_ = position == 0 ? v : ip_bytes_ + u'.' + v;
    if (position == 3)
        set_text(field, ip_bytes_);
}

// Replaces a list without triggering its handler. With a negative value_code the old position is
// kept if it still exists, otherwise the selection is cleared. With a real code the model's value
// is selected, then entry 0 if that value does not fit, and nothing when the list is empty.
void PagesBase::refill(const char* name, const QStringList& list, int value_code)
{
    auto* c = w<QComboBox>(name);
    if (!c)
        return;
    const QSignalBlocker quiet(c);
    // Read before clear(), which resets the position.
    const int keep_index = c->currentIndex();
    c->clear();
    c->addItems(list);
    if (value_code < 0) {
        c->setCurrentIndex(keep_index < c->count() ? keep_index : -1);
        return;
    }
    const auto v = as_integer(entry_value(value_code));
    c->setCurrentIndex(v && *v >= 0 && *v < c->count() ? int(*v) : (c->count() > 0 ? 0 : -1));
}

void PagesBase::colour_language(bool english)
{
    static const QString orange = QStringLiteral("background: rgb(255,128,0);");
    static const QString white = QStringLiteral("background: white;");
    if (QWidget* b = any(QStringLiteral("BtEng")))
        b->setStyleSheet(english ? orange : white);
    if (QWidget* b = any(QStringLiteral("BtIta")))
        b->setStyleSheet(english ? white : orange);
}

void PagesBase::colour_key_indicator(int box, bool ticked)
{
    if (QWidget* ind = any(QStringLiteral("pbt%1").arg(box)))
        ind->setStyleSheet(ticked ? QStringLiteral("background: red; border: 1px solid gray;")
                                  : QStringLiteral("background: white; border: 1px solid gray;"));
}

void PagesBase::analog_controls_update()
{
    const auto* hw = w<QComboBox>("CBanalog");
    // A layout without the board box is treated as board 0, which hides the analog controls.
    const int board = hw ? hw->currentIndex() : 0;
    set_visible({"GBanatest", "lbana1", "lbanalog1", "lbana2", "lbanalog2", "lbscr5", "lbanalog", "GB_Anacal"}, board != 0);
    auto* range = w<QComboBox>("CBRange");
    // Only the texts of the first two entries depend on the board, but the relabelling is left out
    // for a list shorter than four.
    if (!range || range->count() < 4)
        return;
    const QSignalBlocker quiet(range);
    const int keep_index = range->currentIndex();
    if (board == 1) {
        range->setItemText(0, qv_text("0÷10V"));
        range->setItemText(1, qv_text("0÷5V"));
    } else if (board == 2) {
        range->setItemText(0, qv_text("BIP 10V"));
        range->setItemText(1, qv_text("BIP 5V"));
    }
    range->setCurrentIndex(keep_index);
}

// ---- decimals ------------------------------------------------------------------------------

namespace {
// The position in this table is what indice_div_ stores and what the index formulas use, so the
// order must match the sequence 1, 2, 5, 10, 20, 50 in division_steps.
constexpr int kSteps[] = {1, 2, 5, 10, 20, 50};
} // namespace

// Remembers the position of the step for apply_decimals and shows nothing itself. A step that is
// not in the table leaves the earlier position.
void PagesBase::apply_step(int c, const QString& v)
{
    if (auto n = integer_of(v))
        for (int i = 0; i < 6; ++i)
            if (kSteps[i] == *n)
                indice_div_.at(std::size_t(c)) = i;
}

void PagesBase::apply_decimals(const bind::Binding& b, const QString& v)
{
    const auto d = integer_of(v);
    if (!d)
        return;
    // Each decimal moves the entry three places towards the smaller steps, and 12 is the position
    // of "1". A step of 5 (position 2) with two decimals gives 2 - 6 + 12 = 8, which is "0.05".
    // The step must have been applied first, since its position is part of the sum.
    const int index = indice_div_.at(std::size_t(b.channel)) - 3 * int(*d) + 12;
    set_combo(b.control, index);
    if (b.mirror)
        set_combo(b.mirror, index);
    imposta_divisione(w<QComboBox>(b.mirror ? b.mirror : b.control));
}

// Takes the division shown in the box as the truth and derives the channel's decimals and
// whole-number step from it, then refreshes the weights' decimal points. It writes nothing by
// itself, so it serves both a value just read and the technician's choice.
void PagesBase::imposta_divisione(QComboBox* box)
{
    if (!box)
        return;
    const int c = box->objectName() == QLatin1String("CBUnitB") ? 1 : 0;
    if (!division_applies(c))
        return;
    const int i = box->currentIndex();
    // Reverses the layout of division_steps: three entries each for 4, 3, 2 and 1 decimals, and
    // none from "1" upwards. Entry 8 has two decimals.
    const int d = i <= 2 ? 4 : i <= 5 ? 3 : i <= 8 ? 2 : i <= 11 ? 1 : 0;
    model_.set_decimali(c, d);
    division_set(c);
    // The step is stored without its point: 0.05 with two decimals becomes 5. The product is
    // rounded because it can fall just beside the whole number, and a plain cast would then lose
    // one.
    if (const auto step = as_number(box->currentText()))
        divisione_.at(std::size_t(c)) = int(std::nearbyint(*step * std::pow(10.0, d)));
    else
        scrivi_log(QStringLiteral("Errore: Val div_errato(") + box->currentText() + u')');
    if (c == 0)
        aggiorna_virgole();
    else
        aggiorna_virgole_B();
}

// Handles the technician's choice of another division. The new one is tried first, because the
// capacity has to be checked as it reads afterwards; then it is either taken back or written to
// the instrument.
void PagesBase::cambio_divisione(QComboBox* box)
{
    const QString name = box->objectName();
    const int c = name == QLatin1String("CBUnitB") ? 1 : 0;
    // The old step and decimals must be saved now, as imposta_divisione overwrites both and
    // undoing the change needs them.
    const int old_div = divisione_.at(std::size_t(c));
    const int old_dec = model_.decimali(c);
    division_change_begins();
    imposta_divisione(box);
    const char* capacity_field = name == QLatin1String("CBUnitB")   ? "Eportata_maxB"
                                 : name == QLatin1String("CBUnitA") ? "Eportata_maxA"
                                                                    : "Eportata_max";
    auto* capacity = w<QLineEdit>(capacity_field);
    // A page without a capacity field has nothing that could be too large, so it counts as within
    // the limit. An empty result means the text was no number and is treated like an excess.
    const auto over = capacity ? controlla_valore(capacity->text(), 999999) : std::optional<bool>(false);
    if (!over || *over) {
        int idx = 0;
        for (int i = 0; i < 6; ++i)
            if (kSteps[i] == old_div)
                idx = i;
        {
            const QSignalBlocker quiet(box);
            // Rebuilds the old entry with the formula of apply_decimals: step 5 (position 2) and
            // two decimals lead back to 8. With signals on, this would start the whole change
            // again.
            box->setCurrentIndex(idx - 3 * old_dec + 12);
        }
        // Moving the box back quietly does not restore the decimals and the step, so they are
        // derived again from the old entry.
        imposta_divisione(box);
        division_change_ends(false);
        return;
    }
    division_change_ends(true);
    struct {
        int valdiv, decimal, span;
    } const codes {bound_code(bind::Kind::DivisionStep, c), bound_code(bind::Kind::Decimals, c),
                   bound_code(bind::Kind::Span, c)};
    // The box stays locked until the instrument has answered, so a second change cannot overlap
    // the first.
    box->setEnabled(false);
    std::vector<RequestId> writes;
    for (const auto id : {aggiorna_valore(codes.valdiv, QString::number(divisione_.at(std::size_t(c))), 1),
                          aggiorna_valore(codes.decimal, QString::number(model_.decimali(c)), 1)})
        if (id)
            writes.push_back(*id);
    // The instrument restates the span in the new step: read all three back
    // once it has taken both writes.
    QPointer<QComboBox> guard(box);
    // The codes are copied into the callback because it can run after this method has returned.
    // The guard covers a box destroyed in the meantime.
    after_answers(std::move(writes), [this, codes, guard] {
        engine_.read(codes.valdiv);
        engine_.read(codes.decimal);
        engine_.read(codes.span);
        if (guard)
            guard->setEnabled(true);
    });
}

// ---- the instrument's logger ------------------------------------------------------------------

void PagesBase::wire_logger(int code)
{
    logger_code_ = code;
    if (auto* c = w<QComboBox>("cblogtype"))
        on_change(c, [this, c] {
            // With an offset of 1, entry 0 is written as 1, because 0 is reserved for a logger
            // that is off.
            aggiorna_valore(logger_code_, QString::number(c->currentIndex() + logger_offset_), 1);
            enable_interval();
        });
    if (auto* g = w<QGroupBox>("GB_DLKRV"))
        connect(g, &QGroupBox::toggled, this, [this](bool on) { on_logger_switch(on); });
    if (auto* b = w<QPushButton>("btSave"))
        connect(b, &QPushButton::clicked, this, [this] { save_logger_memory(); });
}

// Asks for the file, confirms, and hands a started download to its own window. The port is lent
// and taken back through the callback given to MemoryDownload. Each refusal returns before
// anything has been started.
void PagesBase::save_logger_memory()
{
    // The dialogs may take a while: nothing goes to the instrument meanwhile.
    const TrafficHold hold = engine_.hold_traffic();
    Impostazioni& fd = host_.settings();
    const QString path = host_.choose_file(true, fd.directory, QStringLiteral("Datalog(*.csv)|*.csv"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // Stored before the confirmation, so the folder is remembered even when the technician then
    // answers no.
    fd.directory = QFileInfo(path).absolutePath();
    if (!host_.ask(QCoreApplication::translate("qv", "Are you sure to save the file:") + QStringLiteral("\r\n") + path
                       + QStringLiteral(" ?"),
                   0))
        return;
    if (QFileInfo::exists(path) && !host_.ask(QCoreApplication::translate("qv", "File exist, overwrite it?"), 0))
        return;
    // The pages may go before the window does: a loan ended then has no
    // port left to give back.
    QPointer<PagesBase> self(this);
    auto download = std::make_unique<MemoryDownload>(path, [self](bool on) {
        if (self)
            self->host_.lend_port(on);
    });
    // Started before the window exists, so a file that cannot be written ends in a message and no
    // window is opened.
    if (!download->start()) {
        host_.ask(QCoreApplication::translate("qv", "The file cannot be written:") + QLatin1Char(' ') + path, 1);
        return;
    }
    auto* button = w<QPushButton>("btSave");
    QWidget* owner = button ? button->window() : nullptr;
    auto* logger = new TFlogrx(std::move(download), owner);
    logger->setWindowModality(Qt::ApplicationModal);
    // show() does not wait for the window to close. This method returns at once, and its local
    // hold ends while the window stays open.
    logger->show();
}

void PagesBase::apply_logger(const QString& v)
{
    const auto n = integer_of(v);
    auto* type = w<QComboBox>("cblogtype");
    auto* group = w<QGroupBox>("GB_DLKRV");
    if (!n || !type || !group)
        return;
    // With an offset of 1, a stored 3 selects entry 2. Zero means off and uses entry 0 as a
    // neutral position.
    const int index = *n != 0 ? int(*n) - logger_offset_ : 0;
    if (index < 0 || index >= type->count())
        return fail(QStringLiteral("List index out of bounds (%1)").arg(index));
    const QSignalBlocker quiet_type(type);
    // Without this, changing the group's check would run on_logger_switch and write a value to the
    // instrument while one is merely being shown.
    const QSignalBlocker quiet_box(group);
    if (*n == 0)
        set_visible({"cbloginterval", "lbloginterval"}, false);
    // The group's box greys or restores all its children; the three that
    // the logger's state decides are set explicitly after it.
    group->setChecked(*n != 0);
    enable_logger_controls(*n != 0);
    type->setCurrentIndex(index);
    enable_interval();
}

void PagesBase::enable_logger_controls(bool on)
{
    for (const char* n : {"cblogtype", "cblogtrigger", "btSave"})
        if (QWidget* x = any(QLatin1String(n)))
            x->setEnabled(on);
}

void PagesBase::enable_interval()
{
    const auto* type = w<QComboBox>("cblogtype");
    // The interval fields belong to entry 1 of the type box, and any other entry hides them.
    set_visible({"cbloginterval", "lbloginterval"}, type && type->currentIndex() == 1);
}

// Runs when the technician ticks or clears the group. Off writes 0. On writes 1 whatever the type
// box showed before, so the box has to be brought in line afterwards.
void PagesBase::on_logger_switch(bool on)
{
    enable_logger_controls(on);
    if (!on) {
        set_visible({"cbloginterval", "lbloginterval"}, false);
        aggiorna_valore(logger_code_, QStringLiteral("0"), 1);
        return;
    }
    aggiorna_valore(logger_code_, QStringLiteral("1"), 1);
    // Switched on, the instrument logs singly: the type box says so.
    if (auto* type = w<QComboBox>("cblogtype")) {
        const QSignalBlocker quiet(type);
        // The entry that stands for the value 1 depends on the offset: entry 0 with an offset of
        // 1, entry 1 with an offset of 0. In the second case enable_interval then shows the
        // interval fields.
        type->setCurrentIndex(1 - logger_offset_);
    }
    enable_interval();
}

// ---- writing -----------------------------------------------------------------------------------

void PagesBase::wire_calibration()
{
    // The suffix tells which page layout a channel's controls belong to. A view is made only where
    // that layout's "btsend" button exists. The list order matters, because the home page's "Tare"
    // uses the first view created.
    const std::pair<const char*, int> pages[] = {{"", 0}, {"A", 0}, {"B", 1}};
    for (const auto& [suffix, channel] : pages) {
        const QString s = QLatin1String(suffix);
        if (!host_.widgets().get(QStringLiteral("btsend") + s))
            continue;
        auto* view = new CalibrationView(host_, state_, model_, engine_, channel, s, this);
        connect(&view->calibration(), &Calibration::calibrationCounted, this, [this] { salvacallog(); });
        cal_views_.push_back(view);
    }
    if (auto* tare = host_.widgets().get<QPushButton>("btTara"))
        connect(tare, &QPushButton::clicked, this, [this] {
            if (cal_views_.empty())
                return;
            cal_views_.front()->calibration().tare(
                state_.profile().two_channel(state_.model_prefix, state_.versione.program_number));
        });
}

CalibrationView* PagesBase::calibration_view(const QString& suffix) const
{
    for (CalibrationView* v : cal_views_)
        if (v->suffix() == suffix)
            return v;
    return nullptr;
}

void PagesBase::calibration_connection_began()
{
    for (CalibrationView* v : cal_views_)
        v->connection_began();
    if (filters_)
        filters_->connection_began();
}

// Replaces the two captions with the saved ones. They stay as they are when the profile keeps no
// log or nothing could be read.
void PagesBase::loadcallog()
{
    auto* count = host_.widgets().get<QLabel>("lbnumcalib");
    auto* date = host_.widgets().get<QLabel>("lbdatecalib");
    if (!count || !date || !state_.profile().keeps_calibration_log)
        return;
    const CalLog log(data_folder());
    if (const auto read = log.load({count->text(), date->text()})) {
        count->setText(read->count);
        date->setText(read->date);
    }
}

// Runs after each counted calibration. The captions now on the labels go in, and the updated
// number and date come back from CalLog and are shown.
void PagesBase::salvacallog()
{
    auto* count = host_.widgets().get<QLabel>("lbnumcalib");
    auto* date = host_.widgets().get<QLabel>("lbdatecalib");
    if (!count || !date)
        return;
    const CalLog log(data_folder(), [] { return QDateTime::currentDateTime(); }, QLocale());
    const CalLogCaptions now = log.count({count->text(), date->text()});
    count->setText(now.count);
    date->setText(now.date);
}

void PagesBase::colour_calibration_offline()
{
    using bind::Kind;
    for (int c = 0; c < 2; ++c) {
        const auto z = as_integer(entry_value(bound_code(Kind::FactoryPoint, c, 0)));
        const auto f = as_integer(entry_value(bound_code(Kind::FactoryPoint, c, 1)));
        // Either factory count is enough to work on the table offline.
        const bool ok = (z && *z != 0) || (f && *f != 0);
        const QStringList pagers = c == 0 ? QStringList {QStringLiteral("Tab_Cal"), QStringLiteral("Tab_CalA")}
                                          : QStringList {QStringLiteral("Tab_CalB")};
        for (const QString& name : pagers)
            if (auto* pager = host_.widgets().get<QTabWidget>(name)) {
                pager->setStyleSheet(ok ? QStringLiteral("QTabWidget::pane { background: #a6caf0; }")
                                        : QStringLiteral("QTabWidget::pane { background: #808080; }"));
                pager->setEnabled(ok);
            }
    }
}

// Connects the controls that may write. Bindings without a code in this build and those meant for
// display alone are left out, so their controls have no write handler from here.
void PagesBase::wire_bindings()
{
    for (const bind::Bound& b : bindings_.all())
        if (b.code >= 0 && b.binding->way != bind::Way::Show)
            wire_binding(b);
    // The alibi memory is the legal record of weighings: erasing it asks first.
    if (auto* b = w<QPushButton>("BT_Delmem"))
        connect(b, &QPushButton::clicked, this, [this] {
            if (host_.ask(QCoreApplication::translate("qv", "Are you sure to erase the instrument memory?"), 0))
                engine_.config_command(state_.profile().hardware.memory_erase_command);
        });
    // "Send" makes the instrument take up its network parameters; the
    // addresses themselves went out when their fields were left.
    if (auto* b = w<QPushButton>("btsend04"))
        connect(b, &QPushButton::clicked, this, [this, b] {
            b->setEnabled(false);
            host_.busy(true);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Every way out of the wait gives the window back.
            const auto restore = qScopeGuard([this, b] {
                QApplication::restoreOverrideCursor();
                host_.busy(false);
                b->setEnabled(true);
            });
            // If the wait fails the command is not sent, and the guard above still restores
            // cursor, window and button.
            if (!engine_.pause(kNetworkSendWaitMs))
                return;
            // Must be set before the command, whose answer is the slow one.
            engine_.set_extra_answer_time(kNetworkAnswerExtraMs);
            engine_.config_command(state_.profile().hardware.network_send_command);
        });
}

// Collects the codes of the four bytes shown in one address field, matched by the field's name. A
// byte without a binding keeps -1.
std::array<int, 4> PagesBase::ip_codes(const char* field) const
{
    std::array<int, 4> codes {-1, -1, -1, -1};
    for (const bind::Bound& b : bindings_.all())
        if (b.binding->kind == bind::Kind::IpByte && qstrcmp(b.binding->control, field) == 0)
            codes.at(b.binding->part) = b.code;
    return codes;
}

// The counterpart of apply_binding: it connects the user's action on a control to the write of its
// parameter. The handlers outlive this call, so they take copies of the code and the other values
// they need.
void PagesBase::wire_binding(const bind::Bound& bound)
{
    using bind::Kind;
    const bind::Binding& b = *bound.binding;
    const int code = bound.code;
    // The plain families: the control and its mirror write alike.
    const auto each = [&b](auto wire) {
        for (const char* name : {b.control, b.mirror})
            if (name)
                wire(name);
    };
    switch (b.kind) {
    case Kind::Text:
        each([this, code](const char* name) {
            if (auto* e = w<QLineEdit>(name))
                on_exit(e, [this, e, code] { aggiorna_valore(code, e->text(), 1); });
        });
        break;
    case Kind::Weight:
    case Kind::PointWeight:
        each([this, code, ch = int(b.channel), limit = b.limit](const char* name) {
            // The weight channel is worked out when the field is left and not when it is wired, so
            // a later change of that mapping is respected.
            if (auto* e = w<QLineEdit>(name))
                on_exit(e, [this, e, code, ch, limit] { on_weight(code, e, canale_peso(ch), limit); });
        });
        break;
    case Kind::Scaled:
        each([this, code, pattern = QString::fromLatin1(b.pattern)](const char* name) {
            if (auto* e = w<QLineEdit>(name))
                on_exit(e, [this, e, code, pattern] { on_scaled(code, e, pattern); });
        });
        break;
    case Kind::Combo:
    case Kind::ComboOrFirst:
    case Kind::ComboText:
        each([this, code, by_text = b.kind == Kind::ComboText](const char* name) {
            if (auto* c = w<QComboBox>(name))
                on_change(c, [this, c, code, by_text] {
                    aggiorna_valore(code, by_text ? c->currentText() : QString::number(c->currentIndex()), 1);
                });
        });
        break;
    case Kind::Check:
        if (auto* box = w<QCheckBox>(b.control))
            connect(box, &QCheckBox::toggled, this,
                    [this, code](bool on) { aggiorna_valore(code, on ? QStringLiteral("1") : QStringLiteral("0"), 1); });
        break;
    case Kind::SwitchedField:
        if (auto* e = w<QLineEdit>(b.control))
            on_exit(e, [this, e, code] { aggiorna_valore(code, e->text(), 1); });
        if (auto* box = w<QCheckBox>(b.mirror))
            connect(box, &QCheckBox::toggled, this,
                    [this, code, field = b.control](bool on) { on_check_with_field(code, on, field); });
        break;
    case Kind::KeyLock:
        for (int k = 1; k <= 4; ++k)
            if (auto* box = w<QCheckBox>(QLatin1String(b.control) + QString::number(k)))
                connect(box, &QCheckBox::toggled, this, [this, k, code] { updatekeylock(k, code); });
        break;
    case Kind::Logger: wire_logger(code); break;
    case Kind::Gravity:
        // Connected directly and not through on_exit, so this field is not registered as a handler
        // for send_fields.
        if (auto* e = w<QLineEdit>(b.control))
            connect(e, &QLineEdit::editingFinished, this, [this, e, code] { on_gravity(code, e); });
        break;
    case Kind::Language:
        if (auto* en = w<QPushButton>(b.control))
            connect(en, &QPushButton::clicked, this, [this, code] { on_language(code, true); });
        if (auto* it = w<QPushButton>(b.mirror))
            connect(it, &QPushButton::clicked, this, [this, code] { on_language(code, false); });
        break;
    case Kind::IpByte:
        // Four bindings share one address field. Wiring it for the first byte alone keeps an edit
        // from being handled four times; ip_codes collects the other codes when it is needed.
        if (b.part == 0)
            if (auto* e = w<QLineEdit>(b.control))
                connect(e, &QLineEdit::editingFinished, this,
                        [this, field = b.control] { on_ip(field, ip_codes(field)); });
        break;
    case Kind::Clock:
        // The clock consists of three parameters behind one set of controls, so they are wired
        // once, with the first part. The other two codes are looked up here.
        if (b.part == 0) {
            const std::array<int, 3> codes {code, bound_code(Kind::Clock, 0, 1), bound_code(Kind::Clock, 0, 2)};
            if (auto* set = w<QPushButton>("btdata"))
                connect(set, &QPushButton::clicked, this, [this, code] { set_clock_from_pc(code); });
            const auto from_pickers = [this, codes] { write_clock_from_pickers(codes); };
            if (auto* d = w<QDateEdit>("Date_pick"))
                connect(d, &QDateEdit::editingFinished, this, from_pickers);
            if (auto* t = w<QTimeEdit>("Time_pick"))
                connect(t, &QTimeEdit::editingFinished, this, from_pickers);
        }
        break;
    case Kind::Decimals:
        each([this](const char* name) {
            if (auto* c = w<QComboBox>(name))
                connect(c, &QComboBox::currentIndexChanged, this, [this, c] { cambio_divisione(c); });
        });
        break;
    case Kind::Fieldbus:
        if (auto* c = w<QComboBox>(b.control))
            connect(c, &QComboBox::currentIndexChanged, this, [this, c, code] {
                aggiorna_valore(code, QString::number(c->currentIndex()), 1);
                prepara_fieldbus();
            });
        break;
    case Kind::AnalogBoard:
        if (auto* c = w<QComboBox>(b.control))
            connect(c, &QComboBox::currentIndexChanged, this, [this, c, code] {
                aggiorna_valore(code, QString::number(c->currentIndex()), 1);
                if (analog_follows_board())
                    analog_controls_update();
            });
        break;
    case Kind::Memory:
        // The memory type is on two pages; either box writes and moves the other.
        for (const auto& [self, other] : {std::pair {b.control, b.mirror}, std::pair {b.mirror, b.control}})
            if (auto* c = w<QComboBox>(self))
                connect(c, &QComboBox::currentIndexChanged, this, [this, c, code, other] {
                    aggiorna_valore(code, QString::number(c->currentIndex()), 1);
                    if (auto* o = w<QComboBox>(other)) {
                        // With signals on, the second box would run its own handler, write the
                        // same value again and set this box in return.
                        const QSignalBlocker quiet(o);
                        o->setCurrentIndex(c->currentIndex());
                    }
                    Update_memory_fields();
                });
        break;
    case Kind::OperatingMode:
    case Kind::Capacity:
    case Kind::DivisionStep:
    case Kind::Span:
    case Kind::FullScale:
    case Kind::FactoryPoint:
    case Kind::LinearZero:
    case Kind::Signal:
        break; // shown only: their writes are the calibration's
    }
}

// The parameter holds all four locks, so one changed box means rebuilding the whole mask. Boxes 2
// and 4 ticked give 4 + 1 = 5. The box argument only says which indicator to repaint.
void PagesBase::updatekeylock(int box, int code)
{
    int mask = 0;
    for (int k = 1; k <= 4; ++k) {
        auto* b = w<QCheckBox>(QStringLiteral("Cblockt%1").arg(k));
        if (b && b->isChecked())
            mask |= 8 >> (k - 1);
    }
    auto* b = w<QCheckBox>(QStringLiteral("Cblockt%1").arg(box));
    colour_key_indicator(box, b && b->isChecked());
    aggiorna_valore(code, QString::number(mask), 1);
}

void PagesBase::on_language(int code, bool english)
{
    aggiorna_valore(code, english ? QStringLiteral("1") : QStringLiteral("0"), 1);
    colour_language(english);
}

void PagesBase::on_change(QComboBox* box, std::function<void()> handler)
{
    // The handler is also kept by widget so that send_fields can run it on demand. A box has one
    // entry, so a second registration would replace the first in that table, while both
    // connections would remain.
    handlers_.insert(box, handler);
    connect(box, &QComboBox::currentIndexChanged, this, std::move(handler));
}

void PagesBase::on_exit(QLineEdit* field, std::function<void()> handler)
{
    handlers_.insert(field, handler);
    connect(field, &QLineEdit::editingFinished, this, std::move(handler));
}

void PagesBase::send_fields(std::initializer_list<const char*> groups)
{
    // Each handler writes only what differs from the instrument, so this
    // catches a value typed but not yet left and sends nothing else.
    for (const char* g : groups) {
        QWidget* group = any(QLatin1String(g));
        // isHidden() is true only for a widget hidden explicitly. A group on a tab that is merely
        // not in front still counts and is sent.
        if (!group || group->isHidden())
            continue;
        for (QWidget* x : group->findChildren<QWidget*>()) {
            const auto h = handlers_.constFind(x);
            if (h == handlers_.cend() || x->isHidden())
                continue;
            if (auto* c = qobject_cast<QComboBox*>(x); c && c->currentIndex() < 0)
                continue; // no selection, nothing to send
            (*h)();
        }
    }
}

std::optional<RequestId> PagesBase::aggiorna_valore(int code, const QString& t, int send)
{
    return qv::aggiorna_valore(model_, engine_, host_, code, t, send);
}

// Calls then() once all the given requests have been answered. Requests no longer open are dropped
// first, because their answer will not be signalled again; if none remains, then() runs
// immediately, before this method returns.
void PagesBase::after_answers(std::vector<RequestId> ids, std::function<void()> then)
{
    std::erase_if(ids, [this](RequestId id) { return !engine_.is_open(id); });
    if (ids.empty()) {
        then();
        return;
    }
    auto pending = std::make_shared<std::vector<RequestId>>(std::move(ids));
    // The connection is held through a shared pointer because the callback has to cut it, and it
    // has no value yet when the callback is created.
    auto done = std::make_shared<QMetaObject::Connection>();
    *done = connect(&engine_, &Link::answered, this, [pending, done, then](const Answer& a) {
        std::erase(*pending, a.id);
        if (!pending->empty())
            return;
        QObject::disconnect(*done);
        then();
    });
}

std::optional<bool> PagesBase::controlla_valore(const QString& text, int limit)
{
    return qv::controlla_valore(host_, text, limit);
}

void PagesBase::invalid_number(const QString& error)
{
    qv::invalid_number(host_, error);
}

// Checks and normalises a typed weight before writing it. The text is first put into the channel's
// format, so the point is where the instrument expects it, and the digits are then written without
// it: with two decimals, "12.5" becomes "12.50" and goes out as 1250. A negative limit means no
// limit is checked.
void PagesBase::on_weight(int code, QLineEdit* e, int canale, int limit)
{
    const auto x = as_number(e->text());
    if (!x)
        return invalid_number(QStringLiteral("'%1' is not a valid floating point value").arg(e->text()));
    e->setText(format_float(model_.formato_peso(canale), *x));
    if (limit >= 0) {
        const auto over = controlla_valore(e->text(), limit);
        if (!over || *over)
            return;
    }
    aggiorna_valore(code, without_points(e->text()), 1);
}

// The pattern fixes the number of decimals, and that is what gives the digits their scale once the
// point is removed.
void PagesBase::on_scaled(int code, QLineEdit* e, const QString& pattern)
{
    const auto x = as_number(e->text());
    if (!x)
        return invalid_number(QStringLiteral("'%1' is not a valid floating point value").arg(e->text()));
    e->setText(format_float(pattern, *x));
    aggiorna_valore(code, without_points(e->text()), 1);
}

void PagesBase::on_check_with_field(int code, bool ticked, const char* field)
{
    auto* f = w<QLineEdit>(field);
    if (f)
        f->setEnabled(ticked);
    // Ticking sends the value already in the field, or 1 where the page has no such field.
    // Clearing sends 0 and leaves the field's text for the next time.
    aggiorna_valore(code, ticked ? (f ? f->text() : QStringLiteral("1")) : QStringLiteral("0"), 1);
}

void PagesBase::on_gravity(int code, QLineEdit* e)
{
    const auto x = as_number(e->text());
    if (!x) {
        const QString bad = e->text();
        e->setText(QStringLiteral("0.00000"));
        aggiorna_valore(code, bad, 1); // refused there, with its message
        return;
    }
    e->setText(format_float(QStringLiteral("0.00000"), *x));
    qlonglong counts = as_integer(without_points(e->text())).value_or(0);
    // Five decimals without the point make the counts, so 9.9 becomes 990000 and is cut to 984000,
    // and 9.5 is raised to 977000. The field is changed along with the value so that both agree.
    // Zero is let through as it is.
    if (counts > 984000) {
        counts = 984000;
        e->setText(QStringLiteral("9.84000"));
    } else if (counts < 977000 && counts != 0) {
        counts = 977000;
        e->setText(QStringLiteral("9.77000"));
    }
    aggiorna_valore(code, QString::number(counts), 1);
}

void PagesBase::on_ip(const char* field, const std::array<int, 4>& codes)
{
    auto* e = w<QLineEdit>(field);
    if (!e)
        return;
    const QStringList parts = e->text().split(u'.');
    QWidget* send = any(QStringLiteral("btsend04"));
    if (send)
        send->setEnabled(false);
    host_.busy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Writes the parts one by one to their own parameters. A shorter text such as "192.168.1"
    // writes three and leaves the fourth alone, and parts beyond the fourth are ignored.
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        aggiorna_valore(codes.at(std::size_t(i)), parts[i], 1);
    QApplication::restoreOverrideCursor();
    host_.busy(false);
    if (send)
        send->setEnabled(true);
}

namespace {
// How long "Set" waits for the instrument to take its clock.
constexpr int kClockWaitMs = 5000;

// Packs two values into each number, the first times 256 plus the second: month and two-digit
// year, hour and day, second and minute. 14 December 2014, 14:44:30 gives 3086, 3598 and 7724. The
// order of the three must match the order of the clock codes.
std::array<int, 3> packed_clock(const QDate& d, const QTime& t)
{
    return {d.month() * 256 + d.year() % 100, t.hour() * 256 + d.day(), t.second() * 256 + t.minute()};
}
} // namespace

void PagesBase::write_clock_from_pickers(const std::array<int, 3>& codes)
{
    const auto* d = w<QDateEdit>("Date_pick");
    const auto* t = w<QTimeEdit>("Time_pick");
    if (!d || !t)
        return;
    const auto values = packed_clock(d->date(), t->time());
    for (int i = 0; i < 3; ++i) {
        // Puts a value into the model that no clock reading can equal, with send 0, so that the
        // real one counts as changed. Otherwise setting the same date or time again could be taken
        // as nothing to write.
        aggiorna_valore(codes.at(std::size_t(i)), QStringLiteral("-1"), 0);
        aggiorna_valore(codes.at(std::size_t(i)), QString::number(values[std::size_t(i)]), 1);
    }
}

void PagesBase::set_clock_from_pc(int first_code)
{
    auto* b = w<QPushButton>("btdata");
    if (b)
        b->setEnabled(false);
    const QDateTime now = clock_();
    const auto values = packed_clock(now.date(), now.time());
    // "Set" waits for the instrument, so the button comes back only once it
    // answered; the button turns green on its acknowledgement where the
    // build marks it.
    const auto& marks = state_.profile().ack_buttons;
    const auto mark = std::find_if(marks.begin(), marks.end(), [](const char* n) { return qstrcmp(n, "btdata") == 0; });
    // Positions count from 1 because 0 means that this build marks no button: the third name in
    // the list gives 3.
    const int ack = mark == marks.end() ? 0 : int(mark - marks.begin()) + 1;
    ClockWrite clock(engine_, model_, state_, first_code, values, true, nullptr, true, ack);
    clock.start();
    // The clock write is a local object, so the method must wait for it here; returning earlier
    // would destroy it in the middle of the exchange. The wait ends after five seconds at the
    // latest.
    clock.wait(kClockWaitMs);
    if (b)
        b->setEnabled(true);
}

// Rewrites a set of weight fields in a new format and writes those that have a code. It stops with
// false at the first text that is no number, and the fields before it have by then been changed
// and possibly written. hold_sends skips the write for fields whose send value is 1 but still
// reformats them.
bool PagesBase::reformat(const std::vector<WeightField>& fields, const QString& pattern, bool hold_sends)
{
    for (const WeightField& f : fields) {
        auto* e = w<QLineEdit>(f.name);
        if (!e)
            continue;
        const auto x = as_number(e->text());
        if (!x)
            return false;
        {
            const QSignalBlocker quiet(e);
            e->setText(format_float(pattern, *x));
        }
        if (f.code >= 0 && !(hold_sends && f.send == 1))
            aggiorna_valore(f.code, without_points(e->text()), f.send);
    }
    return true;
}

} // namespace qv
