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
#include <QSlider>
#include <QTime>
#include <cmath>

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

} // namespace

LivePanel::LivePanel(PageHost& host, ConfiguratorState& state)
    : host_(host), state_(state)
{
}

QString LivePanel::edit_text(const char* name)
{
    QWidget* w = widget(QString::fromLatin1(name));
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return {};
}

void LivePanel::analog_estimate(qint64 net1)
{
    auto* fs = qobject_cast<QLineEdit*>(widget(QStringLiteral("EanaFS")));
    if (!fs)
        return;
    const LivePanelRules& r = rules();
    AnalogInputs in;
    in.full_scale_edit = fs->text();
    in.zero_edit = edit_text("Eanazero");
    in.net1 = net1;
    in.test_active = host_.analog_forced();
    const bool on_test_page = host_.shown_page() == 11;
    if (auto* track = qobject_cast<QSlider*>(widget(on_test_page ? QStringLiteral("TBAnalogtest") : QStringLiteral("TBAnalog"))))
        in.test_position = track->value();
    if (auto* mode = qobject_cast<QComboBox*>(widget(QStringLiteral("CBanalog"))))
        in.output_mode = mode->currentIndex();
    if (auto* range = qobject_cast<QComboBox*>(widget(QStringLiteral("CBRange"))))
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
    set_text("lbanalog1", est->text());
    set_text("lbanalog2", est->text());
    if (r.analog_on_test_page)
        set_text("lbanalog", est->text());
}

bool LivePanel::two_channel() const
{
    return state_.profile().two_channel(state_.model_prefix, state_.version.program_number);
}

const LivePanelRules& LivePanel::rules() const
{
    return state_.profile().live;
}

void LivePanel::set_text(const char* name, const QString& text)
{
    QWidget* w = widget(QString::fromLatin1(name));
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text() != text)
            l->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != text)
            e->setText(text);
    }
}

QWidget* LivePanel::widget(const QString& name)
{
    return host_.widgets().get(name);
}

void LivePanel::set_lamp(const char* name, bool lit)
{
    auto* l = qobject_cast<QLabel*>(widget(QString::fromLatin1(name)));
    // Style sheets are parsed when set: only a change is applied.
    if (!l || (l->property("lit").isValid() && l->property("lit").toBool() == lit))
        return;
    const QColor on = bgr(quint32(rules().lamp_on));
    const QColor off = bgr(quint32(rules().lamp_off));
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 3px; font-weight: bold; }")
                         .arg((lit ? on : off).name(), lit ? QStringLiteral("white") : QStringLiteral("#5a6470")));
    l->setProperty("lit", lit);
}

void LivePanel::set_led(const QString& name, bool lit)
{
    auto* w = widget(name);
    if (!w || (w->property("lit").isValid() && w->property("lit").toBool() == lit))
        return;
    w->setStyleSheet(led_style(lit));
    w->setProperty("lit", lit);
}

void LivePanel::set_switch(const char* name, bool on)
{
    // Showing the instrument's output state is no forcing: the switch's own
    // handlers must not send it back.
    QWidget* w = widget(QString::fromLatin1(name));
    const QSignalBlocker quiet(w);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->isChecked() != on)
            b->setChecked(on);
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
        if ((s->value() != s->minimum()) != on)
            s->setValue(on ? s->maximum() : s->minimum());
    }
}

std::optional<QString> LivePanel::full_scale_text(int channel)
{
    // The full-scale edit of the channel, shown in the channel's number
    // format; empty while the window has no such edit.
    auto* edit = qobject_cast<QLineEdit*>(widget(channel == 1 ? QStringLiteral("efsB") : QStringLiteral("efsA")));
    if (channel == 0 && (!edit || !two_channel()))
        edit = qobject_cast<QLineEdit*>(widget(QStringLiteral("efs")));
    if (!edit)
        return QString();
    const auto parsed = parse_real(edit->text());
    if (!parsed)
        return std::nullopt;
    const double fs = *parsed;
    const int d = std::clamp(live_.decimals[size_t(channel)], 0, 6);
    return QLocale::c().toString(fs, 'f', d);
}

void LivePanel::update_live_panel(const LiveData& live, qint64 now_ms)
{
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
    for (const char* lamp : {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero", "Pan_NETA", "Pan_minA", "Pan_stabileA",
                             "Pan_NETB", "Pan_minB", "Pan_stabileB"})
        set_lamp(lamp, false);
    set_leds(0);
    for (const char* weight : {"LbPeso", "LbPesoA", "LbPesoB", "LbPesoT"})
        set_text(weight, QStringLiteral("------"));
    set_text("lb_range", QString());
    // Balancing needs an instrument that answers; the next "Ready" allows it again.
    if (QWidget* start = widget(QStringLiteral("BtStart")))
        start->setEnabled(false);
}

void LivePanel::enable_balancing()
{
    // Balancing may start once the link has nothing to report ("Ready"); the
    // status line was set for this very answer just before the refresh.
    if (host_.status_text() != tr("Status:Ready"))
        return;
    if (QWidget* start = widget(QStringLiteral("BtStart")); start && !start->isEnabled())
        start->setEnabled(true);
}

void LivePanel::set_leds(int io)
{
    // io: the in/out entry where the build has one, else the status word's high byte.
    const IoLeds& n = rules().io;
    auto input = [&](int i) { return (io & (n.first_input << i)) != 0; };
    auto output = [&](int i) { return (io & (n.first_output << i)) != 0; };
    for (int i = 0; i < n.inputs; ++i) {
        const bool on = input(i);
        set_led(QStringLiteral("Led_in%1A").arg(i + 1), on);
        set_led(QStringLiteral("Led_in%1B").arg(i + 1), on);
        set_led(QStringLiteral("LED%1").arg(i + 1), on);
    }
    for (int i = 0; i < n.outputs; ++i) {
        const bool on = output(i);
        set_led(QStringLiteral("Led_out%1A").arg(i + 1), on);
        set_led(QStringLiteral("Led_out%1B").arg(i + 1), on);
        if (!n.outputs_as_switches)
            set_led(QStringLiteral("LEDO%1").arg(i + 1), on);
        else if (host_.output_test().settled()) // a poll from before the last mask would flip a switch back
            set_switch(i == 0 ? "SLOut1" : "SLOut2", on);
    }
}

bool LivePanel::set_info_labels()
{
    const LivePanelRules& r = rules();
    const bool two = two_channel();
    const QString firmware = tr("Firmware") + QStringLiteral(": ") + state_.model_label;
    set_text("lbFirm1", firmware);
    set_text("lbFirm2", firmware);
    if (auto* hw = qobject_cast<QComboBox*>(widget(QStringLiteral("cbhardware")))) {
        const QString fieldbus = tr("Fieldbus") + QStringLiteral(": ") + hw->currentText();
        set_text("Lbfieldbus1", fieldbus);
        set_text("Lbfieldbus2", fieldbus);
    }
    const auto fs1 = full_scale_text(0);
    const auto fs2 = two ? full_scale_text(1) : std::optional<QString>(QString());
    if (!fs1 || !fs2)
        return false;
    // Without a full-scale edit on the window there is nothing to show.
    const bool show_fs = !fs1->isEmpty() && !(two && fs2->isEmpty());
    if (show_fs && r.full_scale_per_channel) {
        const QString t1 = tr("Full Scale") + (two ? QStringLiteral(" ch 1: ") : QStringLiteral(": ")) + *fs1;
        set_text("lbFS1A", t1);
        set_text("lbFS2A", t1);
        if (two) {
            const QString t2 = tr("Full Scale") + QStringLiteral(" ch 2: ") + *fs2;
            set_text("lbFS1B", t2);
            set_text("lbFS2B", t2);
        }
    } else if (show_fs) {
        QString t = tr("Full Scale") + QStringLiteral(": ") + *fs1;
        if (two)
            t += QStringLiteral("   2: ") + *fs2;
        set_text("lbFS1", t);
        set_text("lbFS2", t);
    }
    // Without them here, points, signal and supply belong to a view of their own.
    if (!r.points_and_signal)
        return true;

    // Points and signal of each channel, with the copies on the calibration,
    // factory and hardware test pages.
    struct Copy {
        const char* name;
        bool per_channel_page; // on a tab of the two-channel calibration page
    };
    struct Texts {
        Copy points[4];
        Copy signal[4];
    };
    const Texts names[2] = {
        {{{"lbpointsA", false}, {"lbpuntiA", false}, {"Epunti", false}, {"epuntiA", true}},
         {{r.signal_label[0], false}, {"lbsegnaleA", false}, {"esignal", false}, {"esignalA", true}}},
        {{{"lbpointsB", false}, {"lbpuntiB", false}, {"epuntiB", true}, {"lbtestpunti2", false}},
         {{r.signal_label[1], false}, {"lbsegnaleB", false}, {"esignalB", true}, {"lbtestsegnale2", false}}}};
    const Copy test_page[2] = {{"lbtestpunti1", false}, {"lbtestsegnale1", false}};
    bool ok = true;
    for (int c = 0; c < (two ? 2 : 1); ++c) {
        // Some builds leave the two-channel page's copies to two-channel models.
        auto wanted = [&](const Copy& k) { return !k.per_channel_page || two || r.single_channel_copies; };
        const auto points = live_.points[size_t(c)];
        if (!points) {
            ok = false;
            continue;
        }
        const QString count = QString::number(*points);
        for (const Copy& k : names[c].points)
            if (wanted(k))
                set_text(k.name, count);
        if (c == 0)
            set_text(test_page[0].name, count);
        const auto zero = live_.zero[size_t(c)];
        const auto fs = live_.fs[size_t(c)];
        if (!zero || !fs)
            continue;
        if (const auto signal = signal_mvv_10000(*points, *zero, *fs)) {
            const QString text = QLocale::c().toString(double(*signal) / 10000.0, 'f', 4);
            for (const Copy& k : names[c].signal)
                if (wanted(k))
                    set_text(k.name, text);
            if (c == 0)
                set_text(test_page[1].name, text);
        }
    }
    if (const auto supply = live_.supply) {
        const bool tenths = state_.profile().supply_in_tenths(state_.model_prefix);
        const QString text = tenths ? QLocale::c().toString(double(*supply) / 10.0, 'f', 1) + QStringLiteral(" V")
                                    : QString::number(*supply) + QStringLiteral(" V");
        set_text("lbSupply", text);
        set_text("esupply", text);
        set_text("lbtestsupply", text);
    }
    return ok;
}

bool LivePanel::block_display_and_labels(qint64 now_ms)
{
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
        set_text("LbPeso", QLocale::c().toString(double(*net1) / std::pow(10.0, d), 'f', d));
    } else if (two_channel()) {
        const auto status2 = live_.status[1];
        const auto net2 = live_.net[1];
        set_text("LbPesoA", displays_[0].text(int(*status1), *net1, d1, now_ms));
        if (status2 && net2)
            set_text("LbPesoB", displays_[1].text(int(*status2), *net2, live_.decimals[1], now_ms));
        set_text("LbPeso", displays_[0].text(int(*status1), *net1, d1, now_ms));
        if (r.weight_panel == WeightPanel::ChannelRowsAndTotal && status2 && net2) {
            // The sum of both channels, unless either cannot show a weight.
            const bool fault = ((*status1 | *status2) & 0x70) != 0;
            const int d2 = live_.decimals[1];
            const int dt = live_.decimals[size_t(std::clamp(state_.canale_totale, 0, 1))];
            set_text("LbPesoT", fault ? QStringLiteral("-----")
                                      : QLocale::c().toString(double(*net1) / std::pow(10.0, d1) +
                                                                  double(*net2) / std::pow(10.0, d2),
                                                              'f', dt));
        }
    } else {
        set_text("LbPeso", displays_[0].text(int(*status1), *net1, d1, now_ms));
    }

    const bool labels = set_info_labels();
    analog_estimate(*net1);
    if (cells_refresh_)
        cells_refresh_(live_);
    return labels;
}

bool LivePanel::block_lamps_and_graph()
{
    const auto status1 = live_.status[0];
    const auto net1 = live_.net[0];
    if (!status1 || !net1)
        return false;
    const int s = int(*status1);
    const bool two = two_channel();
    if (QWidget* single = widget(QStringLiteral("Pan_lamps")); single && single->isHidden() == !two)
        single->setVisible(!two);
    if (QWidget* pair = widget(QStringLiteral("Pan_lampsAB")); pair && pair->isHidden() == two)
        pair->setVisible(two);
    if (two) {
        const int s2 = int(live_.status[1].value_or(0));
        set_lamp("Pan_NETA", s & 0x08);
        set_lamp("Pan_minA", s & 0x04);
        set_lamp("Pan_stabileA", s & 0x02);
        set_lamp("Pan_NETB", s2 & 0x08);
        set_lamp("Pan_minB", s2 & 0x04);
        set_lamp("Pan_stabileB", s2 & 0x02);
    } else {
        set_lamp("Pan_NET", s & 0x08);
        set_lamp("Pan_min", s & 0x04);
        set_lamp("Pan_stabile", s & 0x02);
        set_lamp("Pan_czero", s & 0x01);
        // The range of a multi-range scale, bits 12..13.
        if (rules().shows_scale_range) {
            const int range = (s >> 12) & 3;
            set_text("lb_range", range ? QStringLiteral("C%1").arg(range) : QString());
        }
    }

    return plot_weight(*net1);
}

} // namespace qv
