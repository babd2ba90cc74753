// The live panel of a configurator window (offscreen) connected to the
// simulated instrument: build C's weight, lamps, LEDs and balancing button,
// and build A's information labels of one and of two channels.

#include "gui/pages_window.h"

#include "engine/simulated_instrument.h"
#include "link/engine.h"
#include "shell/app/data_form.h"
#include "shell/app/form_link_view.h"
#include "shell/live/live_panel.h"
#include "shell/window/main_window.h"
#include "shell/window/status_line.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLineSeries>
#include <QLabel>
#include <QLineEdit>
#include <QDateTime>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::ShellFolder;
using test::wait_until;

class LiveWindow : public test::PagesWindow {
public:
    LiveWindow(const char* family, int program, int release, Build build)
        : PagesWindow(build, family, program, release, {})
    {
    }
    // A control that the page of its own would hold; put on that page when
    // the window has none, so the panel's part can be checked either way.
    template <class T> T* on_page(int page, const QString& name)
    {
        if (T* existing = get<T>(name))
            return existing;
        auto* w = new T(configurator->form->page(page));
        w->setObjectName(name);
        return w;
    }
    QString text(const QString& name) const
    {
        if (auto* l = get<QLabel>(name))
            return l->text();
        if (auto* e = get<QLineEdit>(name))
            return e->text();
        return QStringLiteral("<none>");
    }
    bool lit(const QString& name) const
    {
        QWidget* w = get(name);
        return w && w->property("lit").toBool();
    }
    QString weight(qint64 net) const
    {
        const int d = configurator->data->model().decimali(0);
        return QLocale::c().toString(double(net) / std::pow(10.0, d), 'f', d);
    }
};

TEST(LivePanel, LampsLieInsideTheHomeWindowOfEveryBuild)
{
    struct Case { Build build; const char* family; int program; int release; const char* lamps[4]; };
    for (const Case& c : {Case {Build::A, "KRV", 1, 12, {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero"}},
                          Case {Build::B, "RBQ", 3, 10, {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero"}},
                          Case {Build::C, "HZL", 1, 6, {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero"}}}) {
        LiveWindow w(c.family, c.program, c.release, c.build);
        ASSERT_TRUE(w.start());
        TForm1& form = *w.configurator->form;
        form.form_style(0);
        QWidget* display = w.get("Pan_peso");
        ASSERT_TRUE(display);
        const QRect shown = QRect(display->mapTo(&form, QPoint(0, 0)), display->size());
        for (const char* name : c.lamps) {
            QWidget* lamp = w.get(name);
            ASSERT_TRUE(lamp) << name;
            const QRect at(lamp->mapTo(&form, QPoint(0, 0)), lamp->size());
            EXPECT_TRUE(form.rect().contains(at)) << int(c.build) << " " << name;
            EXPECT_FALSE(at.intersects(shown)) << int(c.build) << " " << name;
        }
        // The setup window is wide: the lamps go back beside the display.
        form.form_style(1);
        EXPECT_EQ(w.get("Pan_lamps")->geometry().left(), 366);
    }
}

TEST(LivePanel, TwoChannelInstrumentsShowEachChannelAndBuildBTheTotal)
{
    struct Case { Build build; const char* family; int program; int release; bool total; };
    for (const Case& c : {Case {Build::A, "KRV", 8, 10, false}, Case {Build::B, "RBQ", 6, 8, true}}) {
        LiveWindow w(c.family, c.program, c.release, c.build);
        ASSERT_TRUE(w.start());
        TForm1& form = *w.configurator->form;
        form.form_style(0);
        ASSERT_TRUE(wait_until([&] { return w.text("LbPesoA") != "------" && w.text("LbPesoB") != "------"; }, 10000))
            << int(c.build);
        EXPECT_TRUE(w.get("Pan_Peso2")->isVisibleTo(&form)) << int(c.build);
        EXPECT_FALSE(w.get("Pan_peso")->isVisibleTo(&form)) << int(c.build);
        EXPECT_TRUE(w.get("LbPesoA")->isVisibleTo(&form) && w.get("LbPesoB")->isVisibleTo(&form)) << int(c.build);
        EXPECT_EQ(w.get("LbPesoT") != nullptr, c.total) << int(c.build);
        if (c.total)
            EXPECT_TRUE(wait_until([&] { return w.text("LbPesoT") != "------"; }, 10000));
    }
}

TEST(LivePanel, OfflineShowsTheBlinkingUsbPanelInsteadOfTheWeight)
{
    LiveWindow w("HZL", 1, 6, Build::C);
    ASSERT_TRUE(w.start());
    TForm1& form = *w.configurator->form;
    form.form_style(0);
    EXPECT_TRUE(w.get("Pan_peso")->isVisibleTo(&form));
    EXPECT_FALSE(w.get("Pan_offlineA")->isVisibleTo(&form));

    emit form.offlineToggled(true);
    ASSERT_TRUE(wait_until([&] { return w.get("Pan_offlineA")->isVisibleTo(&form); }, 10000));
    EXPECT_FALSE(w.get("Pan_peso")->isVisibleTo(&form));
    QWidget* cross = w.get("img_xA");
    const bool first = cross->isVisibleTo(&form);
    EXPECT_TRUE(wait_until([&] { return cross->isVisibleTo(&form) != first; }, 10000));

    emit form.offlineToggled(false);
    ASSERT_TRUE(wait_until([&] { return w.get("Pan_peso")->isVisibleTo(&form); }, 10000));
    EXPECT_FALSE(w.get("Pan_offlineA")->isVisibleTo(&form));
    EXPECT_FALSE(form.Tlamp->isActive());
}

TEST(LivePanelC, WeightAndStableLampFollowTheLoadWithoutStatusTexts)
{
    LiveWindow w("HZL", 1, 6, Build::C);
    ASSERT_TRUE(w.start());
    w.sim->control("noise 0");
    w.sim->control("load 2500");
    auto* stable = w.get<QLabel>("Pan_stabile");
    ASSERT_TRUE(stable);
    ASSERT_TRUE(wait_until([&] { return w.text("LbPeso") == w.weight(2500) && w.lit("Pan_stabile"); }, 10000))
        << w.text("LbPeso").toStdString();
    // Build C's lamps are black when lit, not build A's blue.
    EXPECT_TRUE(stable->styleSheet().contains("#000000")) << stable->styleSheet().toStdString();
    EXPECT_FALSE(w.lit("Pan_NET"));

    w.sim->control("unstable on");
    ASSERT_TRUE(wait_until([&] { return !w.lit("Pan_stabile"); }, 10000));
    w.sim->control("unstable off");

    // Beyond the full scale the instrument flags an overload; build C still shows the weight.
    w.sim->control("load 12000");
    ASSERT_TRUE(wait_until([&] { return w.text("LbPeso") == w.weight(12000); }, 10000)) << w.text("LbPeso").toStdString();

    // A tare lights the net lamp and the display shows the net weight.
    w.configurator->data->link().command(0, 2);
    ASSERT_TRUE(wait_until([&] { return w.lit("Pan_NET") && w.text("LbPeso") == w.weight(0); }, 10000))
        << w.text("LbPeso").toStdString();
}

TEST(LivePanelC, InputsAndOutputsLightTheirLeds)
{
    LiveWindow w("HZL", 1, 6, Build::C);
    ASSERT_TRUE(w.start());
    w.on_page<QLabel>(11, "LED1");
    w.on_page<QLabel>(11, "LED2");
    for (int i = 1; i <= 4; ++i)
        w.on_page<QLabel>(11, QStringLiteral("LEDO%1").arg(i));
    ASSERT_TRUE(w.get("Led_in1A") && w.get("Led_out4A"));

    // Input 2 only: its LEDs light, input 1's stay dark.
    w.sim->control("inputs 2");
    ASSERT_TRUE(wait_until([&] { return w.lit("Led_in2A") && w.lit("LED2"); }, 10000));
    EXPECT_FALSE(w.lit("Led_in1A"));
    EXPECT_FALSE(w.lit("LED1"));
    w.sim->control("inputs 1");
    ASSERT_TRUE(wait_until([&] { return w.lit("Led_in1A") && w.lit("LED1"); }, 10000));
    EXPECT_FALSE(w.lit("Led_in2A"));
    EXPECT_FALSE(w.lit("LED2"));

    // The output test forces outputs 1 and 4; 2 and 3 stay off.
    w.configurator->data->link().command(0b1001, 8);
    ASSERT_TRUE(wait_until([&] { return w.lit("LEDO1") && w.lit("LEDO4"); }, 10000));
    EXPECT_TRUE(w.lit("Led_out1A"));
    EXPECT_TRUE(w.lit("Led_out4A"));
    for (const char* off : {"LEDO2", "LEDO3", "Led_out2A", "Led_out3A"})
        EXPECT_FALSE(w.lit(off)) << off;
    // Inputs and outputs share the status word's high byte: the input is still lit.
    EXPECT_TRUE(w.lit("LED1"));

    w.configurator->data->link().command(0, 9);
    ASSERT_TRUE(wait_until([&] { return !w.lit("LEDO1") && !w.lit("Led_out4A"); }, 10000));
}

TEST(LivePanelC, BalancingButtonIsEnabledOnceTheLinkIsReady)
{
    LiveWindow w("HZL", 1, 6, Build::C);
    ASSERT_TRUE(w.start());
    QPushButton* start = w.get<QPushButton>("BtStart");
    if (!start) {
        auto* group = w.on_page<QGroupBox>(1, "GBequilib");
        start = new QPushButton(QStringLiteral("Start"), group);
        start->setObjectName("BtStart");
    }
    start->setEnabled(false);
    // The reads of the connection leave "Tx OK" for a while, then "Ready".
    ASSERT_TRUE(wait_until([&] { return w.configurator->form->SB1->text(0) == "Status:Ready"; }, 10000));
    ASSERT_TRUE(wait_until([&] { return start->isEnabled(); }, 10000));
    // The information panel: firmware and full scale; one channel, one full-scale label.
    auto* efs = w.on_page<QLineEdit>(1, "efs");
    if (efs->text().isEmpty())
        efs->setText("5000");
    EXPECT_EQ(w.text("lbFirm1"), "Firmware: " + w.configurator->state.model_label);
    ASSERT_TRUE(wait_until([&] { return w.text("lbFS1") == "Full Scale: " + efs->text(); }, 10000))
        << w.text("lbFS1").toStdString();
    EXPECT_FALSE(w.get("lbFS1A"));
}

TEST(LivePanelA, InformationLabelsOfEachChannel)
{
    struct Case {
        int program, release;
        bool two;
        const char* fs1_prefix;
    };
    const Case cases[] = {{1, 12, false, "Full Scale: "}, {8, 10, true, "Full Scale ch 1: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        LiveWindow w("KRV", c.program, c.release, Build::A);
        ASSERT_TRUE(w.start());
        // Signal = load / capacity x 2 mV/V: 0.857142.. and 0.428571.., truncated.
        w.sim->control("noise 0");
        w.sim->control("cell 1 7000");
        w.sim->control("cell 2 7000");
        w.sim->control("load 3000");
        w.sim->control("load2 1500");
        ASSERT_TRUE(wait_until([&] { return w.text("lbsignalA") == "0.8571"; }, 10000)) << w.text("lbsignalA").toStdString();
        if (c.two)
            ASSERT_TRUE(wait_until([&] { return w.text("lbsignalB") == "0.4285"; }, 10000))
                << w.text("lbsignalB").toStdString();
        EXPECT_EQ(w.text("lbSupply"), "24.0 V");
        const QString fs1 = w.text("lbFS1A");
        EXPECT_TRUE(fs1.startsWith(c.fs1_prefix)) << fs1.toStdString();
        EXPECT_EQ(fs1.mid(int(strlen(c.fs1_prefix))), w.text(c.two ? "efsA" : "efs"));
        // A full scale typed in shows at the next polls, though nothing the
        // instrument says has changed.
        auto* fs_edit = w.get<QLineEdit>(c.two ? "efsA" : "efs");
        const QString typed = QStringLiteral("1") + fs_edit->text();
        fs_edit->setText(typed);
        ASSERT_TRUE(wait_until([&] { return w.text("lbFS1A") == c.fs1_prefix + typed; }, 10000))
            << w.text("lbFS1A").toStdString();

        if (c.two) {
            // The second channel's points are its own, not a copy of the first's.
            EXPECT_NE(w.text("lbpointsB"), w.text("lbpointsA"));
            EXPECT_FALSE(w.get("lbpointsB")->isHidden());
            EXPECT_EQ(w.text("lbFS1B"), "Full Scale ch 2: " + w.text("efsB"));
        } else {
            EXPECT_TRUE(w.get("lbpointsB")->isHidden());
            EXPECT_TRUE(w.get("lbFS1B")->isHidden());
            EXPECT_EQ(w.text("lbpuntiB"), ""); // a second channel's copies stay empty
            EXPECT_EQ(w.text("lbtestpunti2"), "");
        }
    }
}

// Every page's copy of a live reading, in its own group under its own name:
// shown with its page, it follows the instrument as the load changes.
TEST(LiveCopies, EachPageShowsTheLiveReadingsAsTheLoadChanges)
{
    struct Copy {
        const char* name;
        int page;           // as the bar asks for it
        const char* group;  // the group or tab holding it
        const char* source; // the information panel's label it equals; nullptr: the selected cell's own
        bool follows_load;
    };
    struct Case {
        Build build;
        const char* family;
        int program, release;
        QStringList settings;
        const char* load;
        std::vector<Copy> copies;
    };
    const std::vector<Copy> a_one = {
        {"Epunti", 1, "GB_WeightData", "lbpointsA", true},          {"esignal", 1, "GB_WeightData", "lbsignalA", true},
        {"lbpuntiA", 13, "GB_FactoryData", "lbpointsA", true},      {"lbsegnaleA", 13, "GB_FactoryData", "lbsignalA", true},
        {"esupply", 13, "GB_FactoryData", "lbSupply", false},       {"lbtestpunti1", 11, "GBsensors", "lbpointsA", true},
        {"lbtestsegnale1", 11, "GBsensors", "lbsignalA", true},     {"lbtestsupply", 11, "GBsensors", "lbSupply", false},
    };
    const std::vector<Copy> a_two = {
        {"epuntiA", 1, "TabCell1", "lbpointsA", true},              {"esignalA", 1, "TabCell1", "lbsignalA", true},
        {"epuntiB", 1, "TabCell2", "lbpointsB", true},              {"esignalB", 1, "TabCell2", "lbsignalB", true},
        {"lbpuntiA", 13, "GB_FactoryData", "lbpointsA", true},      {"lbsegnaleA", 13, "GB_FactoryData", "lbsignalA", true},
        {"lbpuntiB", 13, "GB_FactoryData", "lbpointsB", true},      {"lbsegnaleB", 13, "GB_FactoryData", "lbsignalB", true},
        {"esupply", 13, "GB_FactoryData", "lbSupply", false},       {"lbtestpunti1", 11, "GBsensors", "lbpointsA", true},
        {"lbtestsegnale1", 11, "GBsensors", "lbsignalA", true},     {"lbtestpunti2", 11, "GBsensors", "lbpointsB", true},
        {"lbtestsegnale2", 11, "GBsensors", "lbsignalB", true},     {"lbtestsupply", 11, "GBsensors", "lbSupply", false},
    };
    auto renamed = [](std::vector<Copy> copies, const char* from, const char* to) {
        for (Copy& k : copies)
            if (k.source && QLatin1String(k.source) == QLatin1String(from))
                k.source = to;
        return copies;
    };
    const std::vector<Copy> b_one = renamed(a_one, "lbsignalA", "lbsignal1A");
    const std::vector<Copy> b_two = renamed(renamed(a_two, "lbsignalA", "lbsignal1A"), "lbsignalB", "lbsignal1B");
    const std::vector<Copy> c_cells = {
        {"Epunti", 1, "GB_WeightData", "lbpoints", true},           {"esignal", 1, "GB_WeightData", "lbsignal1", true},
        {"lbpunti", 13, "GB_FactoryData", nullptr, true},           {"lbsegnale", 13, "GB_FactoryData", nullptr, true},
        {"esupply", 13, "GB_FactoryData", "lbSupply", false},       {"lbtestpunti1", 11, "GBsensors", "lbpoints", true},
        {"lbtestsegnale1", 11, "GBsensors", "lbsignal1", true},     {"lbtestsupply", 11, "GBsensors", "lbSupply", false},
    };
    const QStringList cells = {"CAL_CAPAC 10000", "CAL_SENSIT1 20000", "CAL_SENSIT2 20000", "CAL_SENSIT3 20000",
                               "CAL_SENSIT4 20000", "CAL_DECIMAL 1", "CAL_VALDIV 1", "CAL_NCELLS 4",
                               "PAR_FULLSCALE 1000", "PAR_UNIT 0", "CFG_NCELLS 0"};
    const Case cases[] = {
        {Build::A, "KRV", 1, 12, {}, "load", a_one},
        {Build::A, "KRV", 8, 10, {}, "load", a_two},
        {Build::B, "RBQ", 3, 10, {}, "load", b_one},
        {Build::B, "RBQ", 6, 8, {}, "load", b_two},
        {Build::C, "HZL", 1, 6, cells, "load", c_cells},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.program));
        LiveWindow w(c.family, c.program, c.release, c.build);
        for (const QString& s : c.settings)
            w.sim->control("set " + s);
        ASSERT_TRUE(w.start());
        w.sim->control("noise 0");
        TForm1& form = *w.configurator->form;
        for (const Copy& k : c.copies) {
            QWidget* copy = w.get(k.name);
            ASSERT_TRUE(copy) << k.name;
            QWidget* group = w.get(k.group);
            ASSERT_TRUE(group && group->isAncestorOf(copy)) << k.name << " outside " << k.group;
            // Shown with its page (and its tab).
            form.form_style(k.page == 13 ? 2 : 1);
            form.AbilPannel(k.page);
            if (auto* tabs = w.get<QTabWidget>("Page_cella"); tabs && tabs->isAncestorOf(copy))
                tabs->setCurrentWidget(group);
            EXPECT_TRUE(copy->isVisible()) << k.name << " on page " << k.page;
        }
        // Each copy says what its panel label says, and follows the load.
        auto all_agree = [&] {
            for (const Copy& k : c.copies)
                if (w.text(k.name).isEmpty() || (k.source && w.text(k.name) != w.text(k.source)))
                    return false;
            return true;
        };
        std::map<std::string, QString> before;
        for (const char* load : {"400", "800"}) {
            w.sim->control(QStringLiteral("%1 %2").arg(c.load, load));
            if (c.build != Build::C)
                w.sim->control(QStringLiteral("load2 %1").arg(load));
            ASSERT_TRUE(wait_until([&] {
                if (!all_agree())
                    return false;
                for (const Copy& k : c.copies)
                    if (k.follows_load && before.count(k.name) && w.text(k.name) == before[k.name])
                        return false;
                return true;
            }, 10000)) << "load " << load;
            for (const Copy& k : c.copies)
                before[k.name] = w.text(k.name);
        }
    }
}

QLineSeries* first_weight_series(QChartView* view)
{
    for (QAbstractSeries* s : view->chart()->series())
        if (s->objectName() == "Serie1")
            return qobject_cast<QLineSeries*>(s);
    return nullptr;
}

TEST(LivePanelA, WeightGraphHoldsAtMost301PointsDroppingTheOldest)
{
    LiveWindow w("KRV", 1, 12, Build::A);
    ASSERT_TRUE(w.start());
    w.configurator->form->AbilPannel(8); // the graph draws what it holds while it is seen
    LivePanel* panel = w.configurator->data->view()->live_panel();
    auto* view = w.get<QChartView>("Chart1");
    ASSERT_TRUE(panel && view);
    QLineSeries* series = first_weight_series(view);
    ASSERT_TRUE(series);
    // Refreshes beyond the polls' own, as many as a long session brings.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const LiveData live = w.configurator->form->live_data(); // the last poll's
    for (int i = 0; i < 320; ++i)
        panel->update_live_panel(live, now + i);
    EXPECT_EQ(panel->weight_points(0), 301);
    EXPECT_EQ(series->count(), 301);
    const QPointF second = series->at(1);
    panel->update_live_panel(live, now + 400);
    EXPECT_EQ(series->count(), 301);
    EXPECT_EQ(series->at(0), second); // the oldest went, the rest moved up
    EXPECT_GE(series->at(300).x(), second.x());
}

// Out of sight the graph keeps its points without drawing them; shown, it
// holds at once every point that came, the last poll's among them, and the
// range they reached.
TEST(LivePanelA, TheWeightGraphShownAgainHoldsEveryPointThatCame)
{
    LiveWindow w("KRV", 1, 12, Build::A);
    ASSERT_TRUE(w.start());
    LivePanel* panel = w.configurator->data->view()->live_panel();
    auto* view = w.get<QChartView>("Chart1");
    ASSERT_TRUE(panel && view);
    QLineSeries* series = first_weight_series(view);
    ASSERT_TRUE(series);
    auto* axis = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).first());
    ASSERT_TRUE(axis);
    ASSERT_TRUE(wait_until([&] { return panel->weight_points(0) > 0; }, 10000));
    w.configurator->form->AbilPannel(0);
    ASSERT_FALSE(view->isVisible());
    LiveData live = w.configurator->form->live_data();
    ASSERT_TRUE(live.net[0]);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 top = *live.net[0] + 5000;
    for (int i = 0; i < 40; ++i) {
        live.net[0] = top - 40 + i + 1; // rising to the top at the last refresh
        panel->update_live_panel(live, now + i);
    }
    const int held = panel->weight_points(0);
    w.configurator->form->AbilPannel(8);
    ASSERT_TRUE(view->isVisible());
    // No poll needed: what came while it was out of sight is there as it shows.
    EXPECT_EQ(series->count(), held);
    const double last = double(top) / std::pow(10.0, live.decimals[0]);
    EXPECT_DOUBLE_EQ(series->at(series->count() - 1).y(), last);
    EXPECT_GE(axis->max(), last);
}

// A weight that rises (a filling hopper) or falls, on one channel or two: the
// weight axis widens to the highest and lowest weight shown, never less, its
// labels say so, and every point stays on its line in order.
TEST(LivePanelA, WeightAxisReachesTheExtremesAndEveryPointIsHeld)
{
    struct Case {
        const char* what;
        int program, release;
        qint64 first[2], step[2]; // converter counts of each channel
    };
    const Case cases[] = {
        {"one channel rising", 1, 12, {400000, 0}, {731, 0}},
        {"one channel falling", 1, 12, {-400000, 0}, {-977, 0}},
        {"two channels, the second rising past the first falling", 8, 10, {300000, -300000}, {-500, 17000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveWindow w("KRV", c.program, c.release, Build::A);
        ASSERT_TRUE(w.start());
        LivePanel* panel = w.configurator->data->view()->live_panel();
        auto* view = w.get<QChartView>("Chart1");
        ASSERT_TRUE(panel && view);
        auto* axis = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).value(0));
        ASSERT_TRUE(axis);
        const int channels = c.step[1] ? 2 : 1;
        std::array<QLineSeries*, 2> series {};
        for (QAbstractSeries* s : view->chart()->series())
            for (int ch = 0; ch < channels; ++ch)
                if (s->objectName() == QStringLiteral("Serie%1").arg(ch + 1))
                    series[size_t(ch)] = qobject_cast<QLineSeries*>(s);
        ASSERT_TRUE(series[0] && (channels == 1 || series[1]));
        w.configurator->form->AbilPannel(8); // the graph's page, laid out
        ASSERT_TRUE(wait_until([&] { return panel->weight_points(0) > 0; }, 10000)); // the axis has started
        LiveData live = w.configurator->form->live_data(); // the last poll's
        double lo = axis->min(), hi = axis->max();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const int refreshes = 60;
        std::array<QList<double>, 2> fed;
        for (int i = 0; i < refreshes; ++i) {
            for (int ch = 0; ch < channels; ++ch) {
                const qint64 net = c.first[ch] + i * c.step[ch];
                live.net[size_t(ch)] = net;
                const double weight = double(net) / std::pow(10.0, live.decimals[size_t(ch)]);
                fed[size_t(ch)].append(weight);
                lo = std::min(lo, weight);
                hi = std::max(hi, weight);
            }
            panel->update_live_panel(live, now + i);
            ASSERT_DOUBLE_EQ(axis->max(), hi) << "refresh " << i;
            ASSERT_DOUBLE_EQ(axis->min(), lo) << "refresh " << i;
        }
        // The labels beside the plot say the axis's range at its ticks, bottom
        // to top, right-aligned and centred on them.
        const int ticks = axis->tickCount();
        QRectF plot;
        std::vector<QGraphicsTextItem*> labels;
        auto labels_say_range = [&] {
            plot = view->chart()->plotArea();
            labels.clear();
            for (QGraphicsItem* item : view->scene()->items())
                if (auto* t = qgraphicsitem_cast<QGraphicsTextItem*>(item); t && t->isVisible() &&
                    t->defaultTextColor().alpha() > 0 && !t->toPlainText().isEmpty() &&
                    t->sceneBoundingRect().right() <= plot.left())
                    labels.push_back(t);
            std::sort(labels.begin(), labels.end(), [](auto* a, auto* b) { return a->scenePos().y() > b->scenePos().y(); });
            if (int(labels.size()) != ticks)
                return false;
            for (int i = 0; i < ticks; ++i)
                if (labels[size_t(i)]->toPlainText() !=
                    QString::asprintf(axis->labelFormat().toLatin1().constData(), lo + i * (hi - lo) / (ticks - 1)))
                    return false;
            return true;
        };
        ASSERT_TRUE(wait_until(labels_say_range, 10000)) << labels.size() << " labels";
        for (int i = 0; i < ticks; ++i) {
            const QRectF r = labels[size_t(i)]->sceneBoundingRect();
            EXPECT_NEAR(r.center().y(), plot.bottom() - i * plot.height() / (ticks - 1), 1.0) << "tick " << i;
            EXPECT_NEAR(r.right(), labels[0]->sceneBoundingRect().right(), 1.0) << "tick " << i;
        }
        for (int ch = 0; ch < channels; ++ch) {
            QLineSeries* s = series[size_t(ch)];
            ASSERT_GE(s->count(), refreshes);
            for (int i = 0; i < refreshes; ++i)
                EXPECT_DOUBLE_EQ(s->at(s->count() - refreshes + i).y(), fed[size_t(ch)].at(i)) << "channel " << ch;
        }
    }
}

} // namespace
} // namespace qv
