/*
 * Builds and runs the controls that trim the analogue output and those that calibrate, test and
 * reset the instrument at the factory. Clicks are turned into procedure objects that work over the
 * link; each is held in a member, and its finished signal brings the result back to the buttons
 * and listeners. Regulation and test share one AnalogStage, and while it is active the other
 * factory groups and the bars stay locked. The large-step buttons of both pages share one map,
 * which the event filter uses to recognise a Shift-press. Boxes that belong to other pages are
 * found by name, so they must be registered before the constructor runs.
 */
#include "shell/pages/analog_factory_page.h"

#include "link/link.h"
#include "model/parameter_model.h"
#include "shell/kit/page_host.h"
#include "shell/pages/layout_kit.h"
#include "shell/kit/page_values.h"
#include "shell/kit/widget_registry.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <string_view>

namespace qv {

namespace {

constexpr int kQuestion = 0;
constexpr int kInformation = 2;

// Accepts null, so the result of a lookup can be passed straight in. It replaces the widget's
// whole style sheet; kGreen, for example, gives "background-color: #008000;".
void paint(QWidget* w, const QColor& c)
{
    if (w)
        w->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

// Marks a calibration button whose command the instrument has acknowledged.
const QColor kGreen(0, 128, 0);
// Marks Bt_exitana from a fine step until the trims are stored, on profiles that reread them.
const QColor kOrange(255, 128, 0);

// The factory groups a running regulation or test keeps out of reach.
const char* const kFactoryGroups[] = {"GB_Options", "GB_ZeroFS", "GB_Touch", "GB_Supply", "GB_Config"};

// The output indicators that a fitted analogue board takes over (multi-cell instrument).
const char* const kSharedOutputs[] = {"Led_out3A", "Led_out3B", "LEDO3", "Led_out4A", "Led_out4B", "LEDO4", "lb_o3", "lb_o4"};

} // namespace

// The body uses hooks_ because the parameter has already been moved from. The stage is created
// before the pages, whose buttons and slider call it.
AnalogFactoryPage::AnalogFactoryPage(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& link,
                                     Hooks hooks, QObject* parent)
    : QObject(parent), host_(host), state_(state), model_(model), link_(link), hooks_(std::move(hooks))
{
    stage_ = std::make_unique<AnalogStage>(link_, model_, state_.profile(), hooks_.store_pending);
    connect(stage_.get(), &AnalogStage::levelSent, this, [this] { host_.mark_analog_forced(); });
    build_fine_adjustment();
    build_factory();
    wire_settings();
}

// Defined here, where the types held by the unique_ptr members are complete, as destroying them
// requires.
AnalogFactoryPage::~AnalogFactoryPage() = default;

template <class T> T* AnalogFactoryPage::w(const char* name) const
{
    return host_.widgets().get<T>(QLatin1String(name));
}

// ---- layout ---------------------------------------------------------------------------------

void AnalogFactoryPage::build_fine_adjustment()
{
    // Without this page nothing is built. The handlers that look its controls up by name test for
    // null, so they pass over them.
    QWidget* page = host_.page(6);
    if (!page)
        return;
    // The user's trims, opened by the service key; hidden otherwise.
    auto* g = kit::group(page, "Gbanacal", "Calibration", QRect(340, 24, 330, 160));
    struct Step {
        const char* name;
        const char* caption;
        TrimKind kind;
        int delta;
        int large_code; // the factory code a Shift-press repeats (0: none)
    };
    // The first four entries form the offset row, the last four the full-scale row. The
    // double-sign buttons move by 60 and carry a factory code for the Shift-press; the single ones
    // move by 1 and have none.
    const Step steps[] = {
        {"btanaOMM", "--", TrimKind::Offset, -60, analog::kOffsetDownLarge},
        {"btanaOM", "-", TrimKind::Offset, -1, 0},
        {"btanaOP", "+", TrimKind::Offset, 1, 0},
        {"btanaOPP", "++", TrimKind::Offset, 60, analog::kOffsetUpLarge},
        {"btanaFSMM", "--", TrimKind::FullScale, -60, analog::kFullScaleDownLarge},
        {"btanaFSM", "-", TrimKind::FullScale, -1, 0},
        {"btanaFSP", "+", TrimKind::FullScale, 1, 0},
        {"btanaFSPP", "++", TrimKind::FullScale, 60, analog::kFullScaleUpLarge},
    };
    kit::label(g, "Offset", 10, 34, 100);
    kit::label(g, "Full Scale", 10, 74, 100);
    for (int i = 0; i < 8; ++i) {
        const Step& s = steps[i];
        // Four buttons to a row: index 5 is column 1 of row 1, at x 164 and y 70.
        auto* b = kit::button(g, s.name, s.caption, QRect(112 + (i % 4) * 52, 30 + (i / 4) * 40, 48, 32));
        // Kind and delta are copied into the lambda because the steps array is gone once this
        // function returns.
        connect(b, &QPushButton::clicked, this, [this, kind = s.kind, delta = s.delta] { fine_step(kind, delta); });
        if (s.large_code) {
            large_steps_[b] = s.large_code;
            b->installEventFilter(this);
        }
    }
    auto* exit = kit::button(g, "Bt_exitana", "Exit", QRect(112, 112, 100, 32));
    connect(exit, &QPushButton::clicked, this, &AnalogFactoryPage::Bt_exitanaClick);
    g->hide();
    host_.widgets().collect(page);
}

void AnalogFactoryPage::build_factory()
{
    QWidget* page = host_.page(13);
    if (!page)
        return;
    // A negative cell_zero_first means the profile has no cell-by-cell calibration. With cells the
    // group is 112 high instead of 76, and the groups below start at y 150 instead of 114.
    const bool cells = state_.profile().factory.cell_zero_first >= 0;
    auto* zero = kit::group(page, "GB_ZeroFS", "ZERO and FS", QRect(330, 24, 280, cells ? 112 : 76));
    auto* btZero = kit::button(zero, "btZero", "0 mV", QRect(10, 30, 120, 34));
    auto* btFS = kit::button(zero, "btFS", "2mV", QRect(150, 30, 120, 34));
    connect(btZero, &QPushButton::clicked, this, [this, btZero] { calibrate(InputCalibration::Point::Zero, btZero); });
    connect(btFS, &QPushButton::clicked, this, [this, btFS] { calibrate(InputCalibration::Point::FullScale, btFS); });
    // Only the multi-cell instrument calibrates its cells one by one.
    if (cells) {
        auto* prev = kit::button(zero, "previous_cell", "-", QRect(10, 72, 40, 30));
        auto* caption = new QLabel(factory::cell_caption(selected_cell_, qv_text("Cell")), zero);
        caption->setObjectName("factory_cal_cell");
        caption->setAlignment(Qt::AlignCenter);
        caption->setGeometry(56, 72, 168, 30);
        auto* next = kit::button(zero, "next_cell", "+", QRect(230, 72, 40, 30));
        connect(prev, &QPushButton::clicked, this, &AnalogFactoryPage::previous_cellClick);
        connect(next, &QPushButton::clicked, this, &AnalogFactoryPage::next_cellClick);
    }
    int y = cells ? 150 : 114;
    auto* supply = kit::group(page, "GB_Supply", "SUPPLY", QRect(330, y, 280, 70));
    auto* btpower = kit::button(supply, "btpowercal", "Set", QRect(150, 28, 120, 32));
    connect(btpower, &QPushButton::clicked, this, [this, btpower] { calibrate(InputCalibration::Point::Supply, btpower); });
    // The supply group is 70 high, so this leaves a gap of 14: the touch group lands at 234 with
    // cells and at 198 without.
    y += 84;
    // The touch screen: only build A's instruments have one to calibrate.
    if (!state_.profile().ack_buttons.empty() && std::string_view(state_.profile().ack_buttons[2]) == "bttouchcal") {
        auto* touch = kit::group(page, "GB_Touch", "TOUCH", QRect(330, y, 280, 70));
        auto* bttouch = kit::button(touch, "bttouchcal", "Set", QRect(150, 28, 120, 32));
        connect(bttouch, &QPushButton::clicked, this, [this, bttouch] { calibrate(InputCalibration::Point::Touch, bttouch); });
    }

    // "Reset" shares the place of "Load" (the backup page adds it), shown while the service key is held.
    auto* config = w<QGroupBox>("GB_Config");
    // A GB_Config that is already registered is reused, so Reset joins it instead of standing in a
    // second group of the same name.
    if (!config)
        config = kit::group(page, "GB_Config", "CONFIG", QRect(16, 280, 300, 70));
    auto* reset = kit::button(config, "btresetcal", "Reset", QRect(190, 30, 96, 30));
    connect(reset, &QPushButton::clicked, this, &AnalogFactoryPage::btresetcalClick);
    reset->hide();

    // The output stage's factory regulation and test.
    auto* ana = kit::group(page, "GB_Anacal", "Calibration", QRect(620, 24, 282, 300));
    auto* reg = kit::button(ana, "btRegana", "Analogic Regulation", QRect(10, 30, 262, 34));
    auto* test = kit::button(ana, "bttestana", "Analogic TEST", QRect(10, 72, 262, 34));
    connect(reg, &QPushButton::clicked, this, &AnalogFactoryPage::btReganaClick);
    connect(test, &QPushButton::clicked, this, &AnalogFactoryPage::bttestanaClick);
    auto* mode = kit::group(ana, "rgana", "Mode", QRect(10, 30, 130, 80));
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(qv_text(i == 0 ? "0-10 V" : "0-20 mA"), mode);
        item->setObjectName(QStringLiteral("rgana%1").arg(i));
        item->setGeometry(8, 26 + i * 24, 118, 22);
        // clicked comes from the user and not from setChecked, so set_rgana can move the selection
        // without sending a command.
        connect(item, &QRadioButton::clicked, this, [this, i] { rganaClick(i); });
    }
    auto* exit = kit::button(ana, "btExitana", "Exit", QRect(162, 36, 110, 34));
    connect(exit, &QPushButton::clicked, this, &AnalogFactoryPage::btExitanaClick);

    // Takes up the same area as the slider below, so show_stage shows one or the other according
    // to the mode.
    auto* panel = new QFrame(ana);
    panel->setObjectName("PanRegana");
    panel->setGeometry(10, 118, 264, 96);
    kit::label(panel, "Offset", 0, 8, 88);
    kit::label(panel, "Full Scale", 0, 52, 88);
    struct Reg {
        const char* name;
        const char* caption;
        int code;
        bool large;
    };
    const Reg regs[] = {{"btoffDL", "--", analog::kOffsetDownLarge, true}, {"btoffL", "-", analog::kOffsetDown, false},
                        {"btoffR", "+", analog::kOffsetUp, false},         {"btoffDR", "++", analog::kOffsetUpLarge, true},
                        {"btFSDL", "--", analog::kFullScaleDownLarge, true}, {"btFSL", "-", analog::kFullScaleDown, false},
                        {"btFSR", "+", analog::kFullScaleUp, false},       {"btFSDR", "++", analog::kFullScaleUpLarge, true}};
    for (int i = 0; i < 8; ++i) {
        const Reg& r = regs[i];
        auto* b = kit::button(panel, r.name, r.caption, QRect(90 + (i % 4) * 43, 4 + (i / 4) * 44, 40, 34));
        connect(b, &QPushButton::clicked, this, [this, code = r.code] { stage_->step(code); });
        // These buttons join the same map as the ones on the fine adjustment page, so a
        // Shift-press works alike on both.
        if (r.large) {
            large_steps_[b] = r.code;
            b->installEventFilter(this);
        }
    }

    auto* track = new QSlider(Qt::Horizontal, ana);
    track->setObjectName("TBAnalog");
    track->setRange(0, 100);
    track->setSingleStep(10);
    track->setPageStep(10);
    track->setTickInterval(10);
    track->setTickPosition(QSlider::TicksBelow);
    track->setGeometry(10, 124, 206, 34);
    auto* level = new QLabel(kit::percent_text(0), ana);
    level->setObjectName("lbTBAnalog");
    level->setGeometry(222, 124, 50, 34);
    connect(track, &QSlider::valueChanged, this, [this, track, level](int v) {
        // Steps of ten: a position between them snaps to the nearest.
        const int snapped = std::clamp((v + 5) / 10 * 10, 0, 100);
        // 34 snaps to 30 and 35 to 40. setValue calls this handler again with the snapped value,
        // and that inner call updates the label and sends, so returning here keeps the level from
        // going out twice.
        if (snapped != v) {
            track->setValue(snapped);
            return;
        }
        level->setText(kit::percent_text(snapped));
        // Outside the test a movement changes just the label; start_test picks up the slider's
        // position later.
        if (stage_->mode() == AnalogStage::Mode::Testing)
            stage_->send_level(snapped);
    });
    host_.widgets().collect(page);
    show_stage(AnalogStage::Mode::Idle);
}

void AnalogFactoryPage::wire_settings()
{
    // A new range chosen moves the output: the trims the instrument uses with it
    // come back. Only the technician's choice: filling the box reads nothing.
    if (auto* range = w<QComboBox>("CBRange"))
        connect(range, &QComboBox::activated, this, [this] {
            range_trims_ = std::make_unique<TrimRead>(link_, state_.profile());
            range_trims_->start();
        });
    if (auto* board = w<QComboBox>("CBanalog"))
        connect(board, &QComboBox::currentIndexChanged, this, [this] { outputs_for_board(); });
    if (auto* n = w<QComboBox>("CbNCells"))
        connect(n, &QComboBox::currentIndexChanged, this, &AnalogFactoryPage::cells_changed);
}

// ---- the output board -------------------------------------------------------------------------

void AnalogFactoryPage::outputs_for_board()
{
    auto* board = w<QComboBox>("CBanalog");
    if (!board)
        return;
    // Index 0 and the -1 of an empty box both count as no board.
    const bool fitted = board->currentIndex() > 0;
    // While a board is fitted these indicators are disabled on profiles that reread the trims;
    // other profiles leave them alone.
    if (state_.profile().factory.rereads_trims)
        for (const char* name : kSharedOutputs)
            if (auto* o = w(name))
                o->setEnabled(!fitted);
    // The setup bar offers the Analogic page only with a board, the Logger in its place otherwise.
    if (host_.bar_style() == 1 && !host_.two_channel_model()) {
        // Two-channel models are left out above because prepara_pagine_modello hides both buttons
        // for them, and showing one here would undo that.
        if (auto* b6 = host_.button(QStringLiteral("Button6")))
            b6->setVisible(fitted);
        if (auto* b12 = host_.button(QStringLiteral("Button12a")))
            b12->setVisible(!fitted);
    }
}

// ---- fine adjustment ----------------------------------------------------------------------------

void AnalogFactoryPage::fine_step(TrimKind kind, int delta)
{
    const bool rereads = state_.profile().factory.rereads_trims;
    if (rereads)
        paint(w("Bt_exitana"), kOrange);
    // One step at a time: the next starts from the value the last one left.
    if (trim_step_ && trim_step_->running())
        trim_step_->wait(2 * TrimAdjust::kRereadCapMs + 1000);
    // The program ended meanwhile: no step is owed to anyone.
    if (link_.shutdown_begun())
        return;
    trim_step_ = std::make_unique<TrimAdjust>(link_, model_, state_.profile(), kind, delta);
    connect(trim_step_.get(), &Procedure::finished, this, [this] { emit trimStepFinished(); });
    trim_step_->start();
}

void AnalogFactoryPage::Bt_exitanaClick()
{
    if (auto* g = w("Gbanacal"))
        g->hide();
    // The group is already hidden and the controls below are released without waiting for the
    // result. If the store fails, the exit button stays orange and shows it when the group is next
    // opened.
    trim_store_ = std::make_unique<AcknowledgedStore>(link_, state_.profile(), true, false);
    connect(trim_store_.get(), &Procedure::finished, this, [this](const Procedure::Result& r) {
        if (r.state == Procedure::State::Succeeded && state_.profile().factory.rereads_trims)
            paint(w("Bt_exitana"), Qt::white);
    });
    trim_store_->start();
    if (auto* set = w("GB_Set"))
        set->setEnabled(true);
    host_.lock_bars(false);
}

// Returns false on each path, so the press goes on to the button and its normal click follows the
// burst.
bool AnalogFactoryPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    // Holds the large-step buttons of both pages, each with the factory code to repeat.
    const auto it = large_steps_.find(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Exactly Shift with the left button: the large step repeated before the click's own.
    if (it == large_steps_.end() || mouse->button() != Qt::LeftButton || mouse->buttons() != Qt::LeftButton ||
        mouse->modifiers() != Qt::ShiftModifier)
        return false;
    // While a burst is still running a further Shift-press starts no second one and counts as a
    // plain click.
    if (burst_ && burst_->running())
        return false;
    const bool doubled = it->second == state_.profile().factory.doubled_wait_code;
    // Without a baud hook the rate is passed as 0. One code per profile, doubled_wait_code, asks
    // for the longer wait.
    const int wait = analog::burst_wait_ms(hooks_.baud ? hooks_.baud() : 0, doubled);
    burst_ = std::make_unique<LargeStepBurst>(link_, it->second, wait);
    burst_->start();
    // Waits here so that the burst comes before the click's own step. The limit allows 50 ms over
    // the wait for each step plus a second: with a wait of 100 ms, that is 150 ms times kBurst
    // plus 1000.
    burst_->wait(analog::kBurst * (wait + 50) + 1000);
    return false;
}

// ---- the factory regulation and test ---------------------------------------------------------

int AnalogFactoryPage::track_level() const
{
    auto* t = w<QSlider>("TBAnalog");
    return t ? t->value() : 0;
}

void AnalogFactoryPage::set_rgana(int item)
{
    for (int i = 0; i < 2; ++i)
        if (auto* r = w<QRadioButton>(QStringLiteral("rgana%1").arg(i).toLatin1().constData())) {
            // Blocked so that showing a selection does not look like a change. Qt keeps one button
            // of the set checked, so checking the wanted one is what clears the other.
            const QSignalBlocker quiet(r);
            r->setChecked(i == item);
        }
}

// Changes just what is seen for a mode; sending commands and locking are left to the callers. That
// lets the constructor and the reset use it without touching the output.
void AnalogFactoryPage::show_stage(AnalogStage::Mode mode)
{
    const bool idle = mode == AnalogStage::Mode::Idle;
    const bool testing = mode == AnalogStage::Mode::Testing;
    for (const char* name : {"btRegana", "bttestana"})
        if (auto* b = w(name))
            b->setVisible(idle);
    if (auto* p = w("PanRegana"))
        p->setVisible(mode == AnalogStage::Mode::Regulating);
    for (const char* name : {"rgana", "btExitana"})
        if (auto* b = w(name))
            b->setVisible(!idle);
    for (const char* name : {"TBAnalog", "lbTBAnalog"})
        if (auto* b = w(name))
            b->setVisible(testing);
    // The test runs the current output on its 4-20 mA range.
    if (auto* item = w<QRadioButton>("rgana1"))
        item->setText(qv_text(testing ? "4-20 mA" : "0-20 mA"));
}

// Each lock needs its release, which comes from btExitanaClick or from a reset begun while the
// stage is active.
void AnalogFactoryPage::lock_for_stage(bool locked)
{
    for (const char* name : kFactoryGroups)
        if (auto* g = w(name))
            g->setEnabled(!locked);
    host_.lock_bars(locked);
}

void AnalogFactoryPage::btReganaClick()
{
    // Regulation opens with the first item, 0-10 V, selected.
    set_rgana(0);
    show_stage(AnalogStage::Mode::Regulating);
    stage_->enter_regulation();
    lock_for_stage(true);
}

void AnalogFactoryPage::bttestanaClick()
{
    auto* range = w<QComboBox>("CBRange");
    // A missing box, or one with nothing selected and so index -1, is treated as range 0.
    const int index = range ? std::max(0, range->currentIndex()) : 0;
    // Ranges 0 and 1 select the voltage item, 2 and above the current item.
    set_rgana(index > 1 ? 1 : 0);
    show_stage(AnalogStage::Mode::Testing);
    // The test starts at the slider's present position, which is not reset between tests.
    stage_->start_test(index, track_level());
    lock_for_stage(true);
}

void AnalogFactoryPage::rganaClick(int item)
{
    stage_->select(item, track_level());
}

void AnalogFactoryPage::btExitanaClick()
{
    stage_->exit();
    show_stage(AnalogStage::Mode::Idle);
    lock_for_stage(false);
}

// Lets a caller leave the regulation or test without knowing whether one is active; when idle it
// does nothing.
void AnalogFactoryPage::end_stage()
{
    if (stage_->mode() != AnalogStage::Mode::Idle)
        btExitanaClick();
}

// ---- the input calibration ---------------------------------------------------------------------

int AnalogFactoryPage::cells() const
{
    // Just the exact text "8" gives eight cells. Any other text, or a missing box, gives four.
    auto* n = w<QComboBox>("CbNCells");
    return n && n->currentText() == QLatin1String("8") ? 8 : 4;
}

void AnalogFactoryPage::calibrate(InputCalibration::Point point, QAbstractButton* button)
{
    // All the calibration buttons share this one procedure, so pressing btFS while btZero is still
    // running does nothing.
    if (calibration_ && calibration_->running())
        return;
    const bool marks = !state_.profile().ack_buttons.empty();
    // The mark belongs to this attempt: whatever an earlier one earned is gone.
    if (marks)
        paint(button, Qt::white);
    button->setEnabled(false);
    // Instruments without cell-by-cell calibration pass cell 0, whatever the selection holds.
    const int cell = state_.profile().factory.cell_zero_first >= 0 ? selected_cell_ : 0;
    calibration_ = std::make_unique<InputCalibration>(link_, state_.profile(), point, cell, hooks_.read_configuration);
    // Green means the command was acknowledged, not that the calibration succeeded; that comes
    // with finished. With the button as context, Qt drops the connection if the button is
    // destroyed.
    if (marks)
        connect(calibration_.get(), &InputCalibration::commandAcknowledged, button, [button] { paint(button, kGreen); });
    connect(calibration_.get(), &Procedure::finished, button, [this, button](const Procedure::Result& r) {
        // Given back on success and failure alike, so a failed attempt can be repeated.
        button->setEnabled(true);
        emit calibrationFinished(r.state == Procedure::State::Succeeded);
    });
    calibration_->start();
}

void AnalogFactoryPage::previous_cellClick()
{
    selected_cell_ = factory::previous_cell(selected_cell_);
    if (auto* l = w<QLabel>("factory_cal_cell"))
        l->setText(factory::cell_caption(selected_cell_, qv_text("Cell")));
}

void AnalogFactoryPage::next_cellClick()
{
    // The upper end depends on whether four or eight cells are set, so the count is read at each
    // click.
    selected_cell_ = factory::next_cell(selected_cell_, cells());
    if (auto* l = w<QLabel>("factory_cal_cell"))
        l->setText(factory::cell_caption(selected_cell_, qv_text("Cell")));
}

void AnalogFactoryPage::cells_changed()
{
    // Going from eight cells to four can leave the selection beyond the last one. If it still
    // fits, the caption is left alone.
    const int within = factory::cell_within(selected_cell_, cells());
    if (within == selected_cell_)
        return;
    selected_cell_ = within;
    if (auto* l = w<QLabel>("factory_cal_cell"))
        l->setText(factory::cell_caption(selected_cell_, qv_text("Cell")));
}

// ---- reset ------------------------------------------------------------------------------------

void AnalogFactoryPage::btresetcalClick()
{
    // Refusing the question ends here, before anything is sent or the stage is touched.
    if (!host_.ask(qv_text("Are you sure to reset the instrument?"), kQuestion))
        return;
    if (reset_ && reset_->running())
        return;
    reset_ = std::make_unique<InstrumentReset>(link_, state_.profile());
    // Whatever the regulation or test showed, the instrument starts afresh.
    connect(reset_.get(), &Procedure::finished, this, [this](const Procedure::Result& r) {
        const bool ok = r.state == Procedure::State::Succeeded;
        // Read again after a failed reset too, and before the message box. Reconnecting, by
        // contrast, needs a success and a hook.
        link_.read_configuration_again();
        host_.ask(ok ? qv_text("Instrument have been Reset successfully!") : qv_text("Error!!"), kInformation);
        if (ok && hooks_.reconnect)
            hooks_.reconnect();
        // Load and Reset share one place, so one is shown as the other is hidden, whatever the
        // outcome.
        if (auto* load = w("bt_Load"))
            load->show();
        if (auto* reset = w("btresetcal"))
            reset->hide();
        emit resetFinished(ok);
    });
    // An active stage is dropped with forget() rather than left through exit(), and the groups and
    // bars are unlocked, before the reset starts.
    if (stage_->mode() != AnalogStage::Mode::Idle) {
        stage_->forget();
        show_stage(AnalogStage::Mode::Idle);
        lock_for_stage(false);
    }
    // Started after the finished handler is connected, so an early result is not missed.
    reset_->start();
}

} // namespace qv
