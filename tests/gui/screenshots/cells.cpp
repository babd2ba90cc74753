// Pictures of build C's cells while connected to the simulated instrument:
// the home page in each of the three views, the information panel over a
// setup page, and both tabs of the balancing window. Run under xvfb-run:
//   qv_cells_screenshots <output folder>

#include "builds/c/codes_c.h"
#include "link/link.h"
#include "link/pump.h"
#include "platform/program_folder.h"
#include "shell/dialogs/balancing_window.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/pages/c/pages_c.h"
#include "shell/kit/widget_registry.h"
#include "support/sim_factory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    qv::GuardedApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    QTemporaryDir folder;
    QDir().mkpath(folder.filePath("Config"));
    for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/Config")).entryInfoList({"*.def"}))
        QFile::copy(f.absoluteFilePath(), folder.filePath("Config/" + f.fileName()));
    qv::set_program_folder(folder.path());
    const QString link = folder.filePath("ttyQV0");
    auto sim = qv::test::start_simulator("HZL", 1, 6, 1, link);
    if (!sim)
        return 1;
    for (const char* s : {"set CAL_CAPAC 10000", "set CAL_SENSIT1 20000", "set CAL_SENSIT2 20000", "set CAL_SENSIT3 20000",
                          "set CAL_SENSIT4 20000", "set CAL_DECIMAL 1", "set PAR_FULLSCALE 1000", "set CAL_NCELLS 4",
                          "noise 0", "imbalance 2 0.08", "imbalance 4 -0.05", "load 600", "cellload 3 50"})
        sim->control(s);
    QFile settings(folder.filePath("QSetup.dat"));
    settings.open(QIODevice::WriteOnly);
    settings.write((link + "\r\n115200\r\nEnglish\r\n20\r\n20\r\n0\r\n1\r\n\r\n\r\n/home/tech/weights.csv\r\n15389113\r\n1.0\r\n1\r\n1000\r\n1\r\n").toLocal8Bit());
    settings.close();

    qv::Configurator c(qv::Build::C, false);
    if (!c.start())
        return 1;
    qv::TForm1& f = *c.form;
    qv::pump_until([] { return false; }, 3000);

    // The home page in each view: weights, shares, signals.
    f.form_style(0);
    f.AbilPannel(0);
    f.hide_nav_bar(false);
    auto* view = f.widgets().get<QPushButton>("Bt_ViewCells");
    for (int v = 1; v <= 3; ++v) {
        qv::pump_until([] { return false; }, 1200);
        f.grab().save(QStringLiteral("%1/c-cells-home-view%2.png").arg(out).arg(v));
        if (view)
            view->click();
    }
    // A setup page under the information panel with the cells.
    f.form_style(1);
    f.AbilPannel(1);
    f.hide_nav_bar(false);
    qv::pump_until([] { return false; }, 1200);
    f.grab().save(out + "/c-cells-setup.png");
    if (QWidget* info = f.widgets().get("Pan_infoB"))
        info->grab().save(out + "/c-cells-Pan_infoB.png");

    // The balancing window, both tabs.
    if (auto* start = f.widgets().get<QPushButton>("BtStart")) {
        qv::pump_until([start] { return start->isEnabled(); }, 5000);
        start->click();
    }
    qv::TForm_balancing* win = c.data->pages_c()->balancing_window();
    if (!win)
        return 1;
    qv::pump_until([] { return false; }, 800);
    win->grab().save(out + "/c-balancing-automatic.png");
    win->Tab_Cal->setCurrentIndex(1);
    qv::pump_until([] { return false; }, 1500);
    win->grab().save(out + "/c-balancing-manual.png");
    win->close();
    qv::pump_until([] { return false; }, 500);

    // Eight cells: the second column of cells between the texts and the LEDs.
    for (int cell = 5; cell <= 8; ++cell)
        sim->control(QStringLiteral("set CAL_SENSIT%1 20000").arg(cell));
    sim->control("set CAL_NCELLS 8");
    c.data->link().read(qv::codes_c::CAL_NCELLS);
    f.form_style(1);
    f.AbilPannel(1);
    f.hide_nav_bar(false);
    qv::pump_until([&f] {
        auto* eighth = f.widgets().get<QWidget>("LbCell8");
        return eighth && eighth->isVisible();
    }, 5000);
    qv::pump_until([] { return false; }, 1200);
    f.grab().save(out + "/c-cells-setup-8.png");
    if (QWidget* info = f.widgets().get("Pan_infoB"))
        info->grab().save(out + "/c-cells-Pan_infoB-8.png");
    c.finish();
    return 0;
}
