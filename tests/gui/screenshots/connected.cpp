// Pictures of a build's pages while connected to the simulated instrument,
// for a person to check alignment and readability. Run under xvfb-run:
//   qv_connected_screenshots <output folder> [A|A8|B|B6|C] [compare]
// With "compare" only the Compare window is taken, in English and in
// Italian, for a file that differs from the instrument in a few parameters.

#include "platform/program_folder.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/dialogs/data_window.h"
#include "shell/window/main_window.h"
#include "shell/dialogs/compare_window.h"
#include "shell/dialogs/search_window.h"
#include "weighing/backup.h"
#include "weighing/settings_compare.h"
#include "weighing/output_test.h"
#include "shell/kit/widget_registry.h"
#include "support/sim_factory.h"

#include "link/pump.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QSlider>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

namespace {

qv::TFcompare* compare_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<qv::TFcompare*>(w); c && c->isVisible())
            return c;
    return nullptr;
}

// The Compare window for a file that differs from the instrument in a few
// known parameters, in each language; false when a step did not come.
bool compare_pictures(qv::Configurator& c, const QString& out, const QString& prefix, const QString& folder)
{
    qv::TForm1& f = *c.form;
    qv::ParameterModel& model = c.data->model();
    const qv::ParameterModel::Snapshot kept = model.snapshot();
    struct Change {
        const char* name;
        const char* values[2]; // the first the instrument does not hold already
    };
    const Change changes[] = {{"FLT_FACTOR", {"3", "4"}},   {"CAL_CAPAC", {"30000", "20000"}},
                              {"PAR_STABILITY", {"2", "1"}}, {"PAR_AUTOZERO", {"150", "100"}},
                              {"COM_BAUD232", {"3", "2"}}};
    for (const Change& ch : changes) {
        const auto e = qv::compare::entry_named(model, QLatin1String(ch.name));
        if (!e)
            continue;
        const QString now = model.text(*e);
        const QString other = QLatin1String(ch.values[0]) == now ? QLatin1String(ch.values[1]) : QLatin1String(ch.values[0]);
        (void)model.encode_value(*e, other);
    }
    const QString path = folder + "/plant-2.bak";
    const bool written = qv::scrivi_backup(path, model, c.state);
    model.ripristina(kept);
    if (!written)
        return false;
    f.file_choice = [path](bool, const QString&, const QString&, const QString&) { return path; };
    for (const char* language : {"English", "Italiano"}) {
        for (QAction* a : f.language_actions())
            if (a->text() == QLatin1String(language))
                f.langClick(a);
        f.form_style(2);
        f.AbilPannel(9);
        f.show_nav_bar(false);
        qv::pump_until([] { return false; }, 800);
        auto* button = f.widgets().get<QPushButton>("btCompare");
        if (!button)
            return false;
        QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        if (!qv::pump_until([] { return compare_window() && compare_window()->btSaveList->isEnabled(); }, 20000))
            return false;
        qv::pump_until([] { return false; }, 500);
        qv::TFcompare* w = compare_window();
        const QString tag = QLatin1String(language) == QLatin1String("English") ? "" : "-it";
        w->grab().save(QStringLiteral("%1/compare-%2%3.png").arg(out, prefix, tag));
        w->close();
        qv::pump_until([] { return !compare_window(); }, 5000);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qv::GuardedApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    QTemporaryDir folder;
    QDir().mkpath(folder.filePath("Config"));
    for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/Config")).entryInfoList({"*.def"}))
        QFile::copy(f.absoluteFilePath(), folder.filePath("Config/" + f.fileName()));
    const bool compare = argc > 3 && QLatin1String(argv[3]) == QLatin1String("compare");
    if (compare) // both languages
        for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/common")).entryInfoList(QDir::Files))
            QFile::copy(f.absoluteFilePath(), folder.filePath(f.fileName()));
    qv::set_program_folder(folder.path());
    const QString link = folder.filePath("ttyQV0");
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("A");
    const qv::Build build = which == "C" ? qv::Build::C : which.startsWith('B') ? qv::Build::B : qv::Build::A;
    auto sim = build == qv::Build::C   ? qv::test::start_simulator("HZL", 1, 6, 1, link)
               : which == "B6"         ? qv::test::start_simulator("RBQ", 6, 8, 1, link)
               : build == qv::Build::B ? qv::test::start_simulator("RBQ", 3, 10, 1, link)
               : which == "A8"         ? qv::test::start_simulator("KRV", 8, 12, 1, link)
                                       : qv::test::start_simulator("KRV", 1, 12, 1, link);
    if (!sim)
        return 1;
    sim->control("set CAL_CAPAC 25000");
    sim->control(build == qv::Build::B ? "set CAL_DECIMAL1 2" : "set CAL_DECIMAL 2");
    sim->control("load 7345");
    if (which == "B6") {
        // Both channels calibrated at one point, so the filter chart plots their sum.
        sim->control("set CAL_DECIMAL2 2");
        for (const QString ch : {"1", "2"}) {
            sim->control("set CAL_X_LINEAR" + ch + "1 9461760");
            sim->control("set CAL_Y_LINEAR" + ch + "1 1250000");
        }
        sim->control("load2 4210");
    }
    // An alibi memory in free mode: the instrument's own logger shows on its page.
    sim->control("set CFG_MEMORY 1");
    QFile settings(folder.filePath("QSetup.dat"));
    settings.open(QIODevice::WriteOnly);
    settings.write((link + "\r\n115200\r\nEnglish\r\n20\r\n20\r\n0\r\n1\r\n\r\n\r\n/home/tech/weights.csv\r\n15389113\r\n1.0\r\n1\r\n1000\r\n1\r\n").toLocal8Bit());
    settings.close();

    qv::Configurator c(build, false);
    if (!c.start())
        return 1;
    qv::TForm1& f = *c.form;
    qv::pump_until([] { return false; }, 3000);
    if (compare) {
        const bool taken = compare_pictures(c, out, which.toLower(), folder.path());
        c.finish();
        return taken ? 0 : 1;
    }
    struct Shot {
        int style;
        int page;
    };
    const Shot shots[] = {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 8}, {2, 9}, {2, 12}, {2, 13}};
    const QString prefix = which.toLower();
    for (const Shot& s : shots) {
        f.form_style(s.style);
        f.AbilPannel(s.page);
        f.show_nav_bar(false);
        qv::pump_until([] { return false; }, 1500);
        f.grab().save(QStringLiteral("%1/%2-connected-page%3.png").arg(out, prefix).arg(s.page));
    }
    // The hardware test page with output 1 forced; leaving it releases the output.
    f.form_style(2);
    f.AbilPannel(11);
    f.show_nav_bar(false);
    if (build == qv::Build::A)
        f.output_test().send_mask(1);
    else
        f.output_test().toggle(1);
    // The touch keys rise above their resting readings, each to its own height.
    sim->control("keys 100 100 100 100");
    qv::pump_until([] { return false; }, 800);
    sim->control("keys 200 160 130 180");
    qv::pump_until([] { return false; }, 1500);
    f.grab().save(QStringLiteral("%1/%2-connected-page11.png").arg(out, prefix));

    // Each tab of the calibration pager, and both cells of the two-channel page.
    f.form_style(1);
    f.AbilPannel(1);
    for (const char* pager : {"Tab_Cal", "Tab_CalA", "Page_cella"})
        if (auto* tabs = f.widgets().get<QTabWidget>(pager); tabs && tabs->isVisibleTo(&f))
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                qv::pump_until([] { return false; }, 800);
                f.grab().save(QStringLiteral("%1/%2-calibration-%3-tab%4.png").arg(out, prefix, pager).arg(i));
            }
    // The filters page with a ready-made filter, then "Manual".
    f.AbilPannel(2);
    if (auto* filter = f.widgets().get<QComboBox>("CbFilter"))
        for (int i : {1, 0}) {
            filter->setCurrentIndex(i);
            qv::pump_until([] { return false; }, 1500);
            f.grab().save(QStringLiteral("%1/%2-filters-%3.png").arg(out, prefix, i ? "preset" : "manual"));
        }
    // Build C in metric mode: the gravity group shows on the calibration page.
    if (build == qv::Build::C) {
        // A new connection reads the mode like everything else.
        auto reconnect = [&] {
            auto* offline = f.findChild<QAction*>("Offline1");
            offline->setChecked(true);
            offline->setChecked(false);
            qv::pump_until([] { return false; }, 500);
            qv::pump_until([&] { return c.state.connected.load() && c.state.read_complete.load(); }, 10000);
            qv::pump_until([] { return false; }, 1500);
        };
        sim->control("set PAR_OPERATING_MODE 1");
        reconnect();
        f.AbilPannel(1);
        f.show_nav_bar(false);
        qv::pump_until([] { return false; }, 800);
        f.grab().save(out + "/" + prefix + "-calibration-metric.png");
        sim->control("set PAR_OPERATING_MODE 0");
        reconnect();
    }
    f.form_style(0);
    f.AbilPannel(0);
    f.hide_nav_bar(false);
    qv::pump_until([] { return false; }, 800);
    f.grab().save(out + "/" + prefix + "-connected-live.png");

    // The analogue output's trims opened by the service key, the factory page
    // idle and (build A) regulating and testing, and the live bar of the
    // setup windows. The instrument has an analogue board for these.
    sim->control("set CFG_OUTAN 1");
    c.data->connection()->read_configuration();
    qv::pump_until([] { return false; }, 1500);
    const auto shot = [&](const QString& name) {
        qv::pump_until([] { return false; }, 1200);
        f.grab().save(QStringLiteral("%1/%2-%3.png").arg(out, prefix, name));
    };
    const auto click = [&](const char* name) {
        if (auto* b = f.widgets().get<QAbstractButton>(QLatin1String(name)))
            b->click();
    };
    f.form_style(1);
    f.AbilPannel(6);
    f.show_nav_bar(false);
    QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::ControlModifier);
    QCoreApplication::sendEvent(&f, &f8);
    shot("analog-trims");
    click("Bt_exitana");
    f.form_style(2);
    f.AbilPannel(13);
    f.show_nav_bar(false);
    shot("factory-idle");
    if (build == qv::Build::A) {
        click("btRegana");
        shot("factory-regulating");
        click("btExitana");
        if (auto* track = f.widgets().get<QSlider>("TBAnalog"))
            track->setValue(50);
        click("bttestana");
        shot("factory-testing");
        click("btExitana");
    }
    f.form_style(1);
    f.AbilPannel(1);
    sim->control("inputs 1");
    f.hide_nav_bar(false);
    shot("setup-live");

    // The search window over the connected instrument, and the image's hex view.
    c.search->open_centred();
    qv::pump_until([] { return false; }, 800);
    c.search->grab().save(out + "/" + prefix + "-search.png");
    c.search->close();
    qv::DataWindow* data = c.data->window();
    data->show_window();
    qv::pump_until([] { return false; }, 800);
    data->grab().save(out + "/" + prefix + "-data-window.png");
    data->hide();
    c.finish();
    return 0;
}
