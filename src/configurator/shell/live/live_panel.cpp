#include "shell/live/live_panel.h"

#include "model/numbers.h"
#include "weighing/output_test.h"

#include "model/app_log.h"
#include "shell/live/live_widgets.h"
#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QVBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QLocale>
#include <QPointer>
#include <QSlider>
#include <QTime>
#include <cmath>
#include <vector>

namespace qv {

namespace {

QColor bgr(quint32 v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

QString text_of(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    return {};
}

} // namespace

// A lamp or LED and whether it is lit, known here: asking the control for
// its property at every poll costs more than the rest of the refresh.
struct LivePanel::Lamp {
    QPointer<QWidget> control;
    int lit = -1; // not set yet

    Lamp() = default;
    Lamp(QWidget* w) : control(w)
    {
        if (w && w->property("lit").isValid())
            lit = w->property("lit").toBool();
    }
};

// Every control a poll writes or reads, found by name once.
struct LivePanel::Controls {
    QPointer<QWidget> weight, weight_a, weight_b, weight_total; // LbPeso, LbPesoA, LbPesoB, LbPesoT
    QPointer<QWidget> lamps, lamps_ab;                          // Pan_lamps, Pan_lampsAB
    std::array<Lamp, 4> lamp;                        // net, minimum, stable, centre of zero
    std::array<std::array<Lamp, 3>, 2> channel_lamp; // per channel: net, minimum, stable
    QPointer<QWidget> range;
    // Each input's and output's LED on the home bar, the setup bar and the test page.
    struct Led {
        Lamp home, setup, test;
    };
    std::vector<Led> inputs, outputs;
    std::array<QPointer<QWidget>, 2> output_switch;
    std::array<QPointer<QWidget>, 2> firmware, fieldbus; // home bar, setup bar
    QPointer<QComboBox> hardware;
    std::array<QPointer<QWidget>, 2> full_scale;                      // both channels on one line
    std::array<std::array<QPointer<QWidget>, 2>, 2> channel_full_scale; // a line per channel
    std::array<QPointer<QLineEdit>, 2> fs_edit;                       // a two-channel model's
    QPointer<QLineEdit> fs_edit_single;
    // Points and signal of each channel and their copies on the pages.
    struct Copy {
        QPointer<QWidget> control;
        bool per_channel_page; // on a tab of the two-channel calibration page
    };
    std::array<std::vector<Copy>, 2> points, signal;
    std::vector<QPointer<QWidget>> supply;
    QPointer<QWidget> analog_home, analog_setup, analog_test;
    QPointer<QLineEdit> analog_fs;
    QPointer<QWidget> analog_zero;
    QPointer<QSlider> analog_track, analog_track_test;
    QPointer<QComboBox> analog_mode, analog_range;
    QPointer<QWidget> balancing;
};

LivePanel::LivePanel(PageHost& host, ConfiguratorState& state)
    : host_(host), state_(state)
{
}

LivePanel::~LivePanel() = default;

void LivePanel::bind_controls()
{
    const WidgetRegistry& reg = host_.widgets();
    const LivePanelRules& r = rules();
    auto c = std::make_unique<Controls>();
    // Found again once the registry changes or a control found goes; the
    // pointers turn null with their control meanwhile.
    controls_watch_ = std::make_unique<QObject>();
    controls_gone_ = false;
    auto find = [&](const QString& name) {
        QWidget* found = reg.get(name);
        if (found)
            QObject::connect(found, &QObject::destroyed, controls_watch_.get(), [this] { controls_gone_ = true; });
        return found;
    };
    auto n = [&](const char* name) { return find(QLatin1String(name)); };
    c->weight = n("LbPeso");
    c->weight_a = n("LbPesoA");
    c->weight_b = n("LbPesoB");
    c->weight_total = n("LbPesoT");
    c->lamps = n("Pan_lamps");
    c->lamps_ab = n("Pan_lampsAB");
    const char* lamps[] = {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero"};
    for (size_t i = 0; i < 4; ++i)
        c->lamp[i] = qobject_cast<QLabel*>(n(lamps[i]));
    const char* channel_lamps[2][3] = {{"Pan_NETA", "Pan_minA", "Pan_stabileA"}, {"Pan_NETB", "Pan_minB", "Pan_stabileB"}};
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 3; ++i)
            c->channel_lamp[ch][i] = qobject_cast<QLabel*>(n(channel_lamps[ch][i]));
    c->range = n("lb_range");
    for (int i = 1; i <= r.io.inputs; ++i)
        c->inputs.push_back({find(QStringLiteral("Led_in%1A").arg(i)), find(QStringLiteral("Led_in%1B").arg(i)),
                             find(QStringLiteral("LED%1").arg(i))});
    for (int i = 1; i <= r.io.outputs; ++i)
        c->outputs.push_back({find(QStringLiteral("Led_out%1A").arg(i)), find(QStringLiteral("Led_out%1B").arg(i)),
                              find(QStringLiteral("LEDO%1").arg(i))});
    c->output_switch = {n("SLOut1"), n("SLOut2")};
    c->firmware = {n("lbFirm1"), n("lbFirm2")};
    c->fieldbus = {n("Lbfieldbus1"), n("Lbfieldbus2")};
    c->hardware = qobject_cast<QComboBox*>(n("cbhardware"));
    c->full_scale = {n("lbFS1"), n("lbFS2")};
    c->channel_full_scale = {{{n("lbFS1A"), n("lbFS2A")}, {n("lbFS1B"), n("lbFS2B")}}};
    c->fs_edit = {qobject_cast<QLineEdit*>(n("efsA")), qobject_cast<QLineEdit*>(n("efsB"))};
    c->fs_edit_single = qobject_cast<QLineEdit*>(n("efs"));
    // The information panel's, the factory page's, the calibration page's and
    // the hardware test page's.
    const std::pair<const char*, bool> points[2][5] = {
        {{"lbpointsA", false}, {"lbpuntiA", false}, {"Epunti", false}, {"epuntiA", true}, {"lbtestpunti1", false}},
        {{"lbpointsB", false}, {"lbpuntiB", false}, {"epuntiB", true}, {"lbtestpunti2", false}, {nullptr, false}}};
    const std::pair<const char*, bool> signal[2][5] = {
        {{r.signal_label[0], false}, {"lbsegnaleA", false}, {"esignal", false}, {"esignalA", true}, {"lbtestsegnale1", false}},
        {{r.signal_label[1], false}, {"lbsegnaleB", false}, {"esignalB", true}, {"lbtestsegnale2", false}, {nullptr, false}}};
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 5; ++i) {
            if (QWidget* p = points[ch][i].first ? n(points[ch][i].first) : nullptr)
                c->points[ch].push_back({p, points[ch][i].second});
            if (QWidget* q = signal[ch][i].first ? n(signal[ch][i].first) : nullptr)
                c->signal[ch].push_back({q, signal[ch][i].second});
        }
    for (const char* name : {"lbSupply", "esupply", "lbtestsupply"})
        if (QWidget* q = n(name))
            c->supply.push_back(q);
    c->analog_home = n("lbanalog1");
    c->analog_setup = n("lbanalog2");
    c->analog_test = n("lbanalog");
    c->analog_fs = qobject_cast<QLineEdit*>(n("EanaFS"));
    c->analog_zero = n("Eanazero");
    c->analog_track = qobject_cast<QSlider*>(n("TBAnalog"));
    c->analog_track_test = qobject_cast<QSlider*>(n("TBAnalogtest"));
    c->analog_mode = qobject_cast<QComboBox*>(n("CBanalog"));
    c->analog_range = qobject_cast<QComboBox*>(n("CBRange"));
    c->balancing = n("BtStart");
    controls_ = std::move(c);
    registry_size_ = reg.size();
}

QString LivePanel::edit_text(const char* name)
{
    return text_of(widget(QString::fromLatin1(name)));
}

void LivePanel::analog_estimate(qint64 net1)
{
    Controls& c = *controls_;
    QLineEdit* fs = c.analog_fs;
    if (!fs)
        return;
    const LivePanelRules& r = rules();
    AnalogInputs in;
    in.full_scale_edit = fs->text();
    in.zero_edit = text_of(c.analog_zero);
    in.net1 = net1;
    in.test_active = host_.analog_forced();
    const bool on_test_page = host_.shown_page() == 11;
    if (QSlider* track = on_test_page ? c.analog_track_test : c.analog_track)
        in.test_position = track->value();
    if (QComboBox* mode = c.analog_mode)
        in.output_mode = mode->currentIndex();
    if (QComboBox* range = c.analog_range)
        in.range = std::max(0, range->currentIndex());
    in.mirrors_positive_bipolar = r.analog_mirrors_positive_bipolar;
    in.within_full_scale = state_.profile().analog_within_full_scale(state_.model_prefix, state_.version.program_number);
    if (r.analog_sums_channels && two_channel()) {
        in.sums_channels = true;
        in.net2 = live_.net[1].value_or(0);
        in.decimals1 = live_.decimals[0];
        in.decimals2 = live_.decimals[1];
        in.decimals_total = live_.decimals[size_t(std::clamp(state_.canale_totale, 0, 1))];
    }
    const auto est = qv::analog_estimate(in);
    if (!est) {
        scrivi_log(QString::fromLatin1(r.analog_error) + in.full_scale_edit + ')');
        return;
    }
    const QString text = est->text();
    set_text(c.analog_home, text);
    set_text(c.analog_setup, text);
    if (r.analog_on_test_page)
        set_text(c.analog_test, text);
}

bool LivePanel::two_channel() const
{
    return state_.profile().two_channel(state_.model_prefix, state_.version.program_number);
}

const LivePanelRules& LivePanel::rules() const
{
    return state_.profile().live;
}

// Qt paints nothing of a hidden control, and what a cover uncovers it paints
// from what the controls hold then. So every control takes each new value
// (other rooms and the pages' copies read them), but one lying under the page
// bar schedules no repaint: that would repaint the bar over it, its opacity
// effect and all its buttons, at every poll.
template <class Change> void LivePanel::change(QWidget* w, Change&& apply)
{
    const bool unseen = w->isVisible() && host_.covered(w);
    if (unseen)
        w->setAttribute(Qt::WA_UpdatesDisabled, true);
    apply();
    if (unseen)
        w->setAttribute(Qt::WA_UpdatesDisabled, false);
}

void LivePanel::set_text(QWidget* w, const QString& text)
{
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text() != text)
            change(l, [&] { l->setText(text); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != text)
            change(e, [&] { e->setText(text); });
    }
}

QWidget* LivePanel::widget(const QString& name)
{
    return host_.widgets().get(name);
}

void LivePanel::set_lamp(Lamp& lamp, bool lit)
{
    // Style sheets are parsed when set: only a change is applied.
    auto* l = qobject_cast<QLabel*>(lamp.control);
    if (!l || lamp.lit == int(lit))
        return;
    const QColor on = bgr(quint32(rules().lamp_on));
    const QColor off = bgr(quint32(rules().lamp_off));
    change(l, [&] {
        l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 3px; font-weight: bold; }")
                             .arg((lit ? on : off).name(), lit ? QStringLiteral("white") : QStringLiteral("#5a6470")));
    });
    l->setProperty("lit", lit);
    lamp.lit = lit;
}

void LivePanel::set_led(Lamp& led, bool lit)
{
    QWidget* w = led.control;
    if (!w || led.lit == int(lit))
        return;
    change(w, [&] { w->setStyleSheet(led_style(lit)); });
    w->setProperty("lit", lit);
    led.lit = lit;
}

void LivePanel::set_switch(QWidget* w, bool on)
{
    // Showing the instrument's output state is no forcing: the switch's own
    // handlers must not send it back.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->isChecked() != on) {
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
        if ((s->value() != s->minimum()) != on) {
            const QSignalBlocker quiet(s);
            s->setValue(on ? s->maximum() : s->minimum());
        }
    }
}

std::optional<QString> LivePanel::full_scale_text(int channel)
{
    // The full-scale edit of the channel, shown in the channel's number
    // format; empty while the window has no such edit.
    const Controls& c = *controls_;
    QLineEdit* edit = c.fs_edit[size_t(channel == 1)];
    if (channel == 0 && (!edit || !two_channel()))
        edit = c.fs_edit_single;
    if (!edit)
        return QString();
    // Parsing and formatting cost more than the rest of the labels; the edit
    // seldom changes, so the text is made again only when it or the decimals do.
    const int d = std::clamp(live_.decimals[size_t(channel)], 0, 6);
    FormattedFullScale& f = full_scale_shown_[size_t(channel == 1)];
    const QString source = edit->text();
    if (f.decimals == d && f.source == source)
        return f.text;
    std::optional<QString> text;
    if (const auto parsed = parse_real(source))
        text = QLocale::c().toString(*parsed, 'f', d);
    f = {source, d, text};
    return text;
}

void LivePanel::update_live_panel(const LiveData& live, qint64 now_ms)
{
    // The pages were built before the first poll; a control they add or
    // destroy later changes the registry.
    if (!controls_ || controls_gone_ || registry_size_ != host_.widgets().size())
        bind_controls();
    if (!graphs_bound_)
        bind_graphs();
    live_ = live;
    ++refreshes_;
    if (!block_display_and_labels(now_ms))
        scrivi_log(QStringLiteral("Errore: Aggiornamento Pannello varie (valore non numerico)"));
    if (!block_lamps_and_graph())
        scrivi_log(QStringLiteral("Errore: Aggiornamento Variabili peso (valore non numerico)"));
    if (!block_filter_graph())
        scrivi_log(QStringLiteral("Errore: Aggiornamento grafico filtro (valore non numerico)"));
    switch (rules().extra) {
    case LiveExtra::TouchKeys: block_touch_keys(); break;
    case LiveExtra::TouchPoint: block_touch_point(); break;
    case LiveExtra::BalancingStart: enable_balancing(); break;
    }
}

void LivePanel::show_offline()
{
    if (!controls_ || controls_gone_ || registry_size_ != host_.widgets().size())
        bind_controls();
    Controls& c = *controls_;
    for (Lamp& lamp : c.lamp)
        set_lamp(lamp, false);
    for (auto& channel : c.channel_lamp)
        for (Lamp& lamp : channel)
            set_lamp(lamp, false);
    set_leds(0);
    for (QWidget* weight : {c.weight, c.weight_a, c.weight_b, c.weight_total})
        set_text(weight, QStringLiteral("------"));
    set_text(c.range, QString());
    // Balancing needs an instrument that answers; the next "Ready" allows it again.
    if (QWidget* start = c.balancing)
        start->setEnabled(false);
}

void LivePanel::enable_balancing()
{
    // Balancing may start once the link has nothing to report ("Ready"); the
    // status line was set for this very answer just before the refresh.
    if (host_.status_text() != tr("Status:Ready"))
        return;
    if (QWidget* start = controls_->balancing; start && !start->isEnabled())
        start->setEnabled(true);
}

void LivePanel::set_leds(int io)
{
    // io: the in/out entry where the build has one, else the status word's high byte.
    Controls& c = *controls_;
    const IoLeds& n = rules().io;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const bool on = (io & (n.first_input << i)) != 0;
        set_led(c.inputs[i].home, on);
        set_led(c.inputs[i].setup, on);
        set_led(c.inputs[i].test, on);
    }
    for (size_t i = 0; i < c.outputs.size(); ++i) {
        const bool on = (io & (n.first_output << i)) != 0;
        set_led(c.outputs[i].home, on);
        set_led(c.outputs[i].setup, on);
        if (!n.outputs_as_switches)
            set_led(c.outputs[i].test, on);
        else if (i < 2 && host_.output_test().settled()) // a poll from before the last mask would flip a switch back
            set_switch(c.output_switch[i], on);
    }
}

bool LivePanel::set_info_labels()
{
    const Controls& c = *controls_;
    const LivePanelRules& r = rules();
    const bool two = two_channel();
    const QString firmware = tr("Firmware") + QStringLiteral(": ") + state_.model_label;
    for (QWidget* l : c.firmware)
        set_text(l, firmware);
    if (QComboBox* hw = c.hardware) {
        const QString fieldbus = tr("Fieldbus") + QStringLiteral(": ") + hw->currentText();
        for (QWidget* l : c.fieldbus)
            set_text(l, fieldbus);
    }
    const auto fs1 = full_scale_text(0);
    const auto fs2 = two ? full_scale_text(1) : std::optional<QString>(QString());
    if (!fs1 || !fs2)
        return false;
    // Without a full-scale edit on the window there is nothing to show.
    const bool show_fs = !fs1->isEmpty() && !(two && fs2->isEmpty());
    if (show_fs && r.full_scale_per_channel) {
        const QString t1 = tr("Full Scale") + (two ? QStringLiteral(" ch 1: ") : QStringLiteral(": ")) + *fs1;
        for (QWidget* l : c.channel_full_scale[0])
            set_text(l, t1);
        if (two) {
            const QString t2 = tr("Full Scale") + QStringLiteral(" ch 2: ") + *fs2;
            for (QWidget* l : c.channel_full_scale[1])
                set_text(l, t2);
        }
    } else if (show_fs) {
        QString t = tr("Full Scale") + QStringLiteral(": ") + *fs1;
        if (two)
            t += QStringLiteral("   2: ") + *fs2;
        for (QWidget* l : c.full_scale)
            set_text(l, t);
    }
    // Without them here, points, signal and supply belong to a view of their own.
    if (!r.points_and_signal)
        return true;

    // Points and signal of each channel, with the copies on the calibration,
    // factory and hardware test pages.
    bool ok = true;
    for (size_t ch = 0; ch < (two ? 2u : 1u); ++ch) {
        // Some builds leave the two-channel page's copies to two-channel models.
        auto wanted = [&](const Controls::Copy& k) { return !k.per_channel_page || two || r.single_channel_copies; };
        const auto points = live_.points[ch];
        if (!points) {
            ok = false;
            continue;
        }
        const QString count = QString::number(*points);
        for (const Controls::Copy& k : c.points[ch])
            if (wanted(k))
                set_text(k.control, count);
        const auto zero = live_.zero[ch];
        const auto fs = live_.fs[ch];
        if (!zero || !fs)
            continue;
        if (const auto signal = signal_mvv_10000(*points, *zero, *fs)) {
            const QString text = QLocale::c().toString(double(*signal) / 10000.0, 'f', 4);
            for (const Controls::Copy& k : c.signal[ch])
                if (wanted(k))
                    set_text(k.control, text);
        }
    }
    if (const auto supply = live_.supply) {
        const bool tenths = state_.profile().supply_in_tenths(state_.model_prefix);
        if (supply_shown_.value != *supply || supply_shown_.tenths != tenths)
            supply_shown_ = {*supply, tenths,
                             tenths ? QLocale::c().toString(double(*supply) / 10.0, 'f', 1) + QStringLiteral(" V")
                                    : QString::number(*supply) + QStringLiteral(" V")};
        for (QWidget* l : c.supply)
            set_text(l, supply_shown_.text);
    }
    return ok;
}

bool LivePanel::block_display_and_labels(qint64 now_ms)
{
    const Controls& c = *controls_;
    const LivePanelRules& r = rules();
    const LiveCodes& codes = r.codes;
    const auto status1 = live_.status[0];
    const auto net1 = live_.net[0];
    if (!status1 || !net1)
        return false;

    // LEDs of inputs and outputs.
    if (codes.inout >= 0) {
        if (const auto inout = live_.inout)
            set_leds(int(*inout));
    } else {
        set_leds(int(*status1 >> 8) & 0xFF);
    }

    // The weight display.
    const int d1 = live_.decimals[0];
    if (r.weight_panel == WeightPanel::NetOnly) {
        // The multi-cell instrument's status bits give no texts: always the net weight.
        const int d = std::clamp(d1, 0, 6);
        set_text(c.weight, QLocale::c().toString(double(*net1) / std::pow(10.0, d), 'f', d));
    } else if (two_channel()) {
        const auto status2 = live_.status[1];
        const auto net2 = live_.net[1];
        const QString first = displays_[0].text(int(*status1), *net1, d1, now_ms);
        set_text(c.weight_a, first);
        if (status2 && net2)
            set_text(c.weight_b, displays_[1].text(int(*status2), *net2, live_.decimals[1], now_ms));
        set_text(c.weight, first);
        if (r.weight_panel == WeightPanel::ChannelRowsAndTotal && status2 && net2) {
            // The sum of both channels, unless either cannot show a weight.
            const bool fault = ((*status1 | *status2) & 0x70) != 0;
            const int d2 = live_.decimals[1];
            const int dt = live_.decimals[size_t(std::clamp(state_.canale_totale, 0, 1))];
            set_text(c.weight_total, fault ? QStringLiteral("-----")
                                           : QLocale::c().toString(double(*net1) / std::pow(10.0, d1) +
                                                                       double(*net2) / std::pow(10.0, d2),
                                                                   'f', dt));
        }
    } else {
        set_text(c.weight, displays_[0].text(int(*status1), *net1, d1, now_ms));
    }

    const bool labels = set_info_labels();
    analog_estimate(*net1);
    if (cells_refresh_)
        cells_refresh_(live_);
    return labels;
}

bool LivePanel::block_lamps_and_graph()
{
    Controls& c = *controls_;
    const auto status1 = live_.status[0];
    const auto net1 = live_.net[0];
    if (!status1 || !net1)
        return false;
    const int s = int(*status1);
    const bool two = two_channel();
    if (QWidget* single = c.lamps; single && single->isHidden() == !two)
        single->setVisible(!two);
    if (QWidget* pair = c.lamps_ab; pair && pair->isHidden() == two)
        pair->setVisible(two);
    if (two) {
        const int s2 = int(live_.status[1].value_or(0));
        for (size_t ch = 0; ch < 2; ++ch) {
            const int bits = ch == 0 ? s : s2;
            set_lamp(c.channel_lamp[ch][0], bits & 0x08);
            set_lamp(c.channel_lamp[ch][1], bits & 0x04);
            set_lamp(c.channel_lamp[ch][2], bits & 0x02);
        }
    } else {
        set_lamp(c.lamp[0], s & 0x08);
        set_lamp(c.lamp[1], s & 0x04);
        set_lamp(c.lamp[2], s & 0x02);
        set_lamp(c.lamp[3], s & 0x01);
        // The range of a multi-range scale, bits 12..13.
        if (rules().shows_scale_range) {
            const int range = (s >> 12) & 3;
            set_text(c.range, range ? QStringLiteral("C%1").arg(range) : QString());
        }
    }

    return plot_weight(*net1);
}

} // namespace qv
