// Pictures of the main window in its three styles, for the documentation
// and for a person to look at: run under a real X server (xvfb-run).
//   qv_shell_screenshots <output folder> [A|B|C]

#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/dialogs/logrx_window.h"
#include "shell/window/message_box.h"
#include "shell/window/small_windows.h"
#include "shell/window/status_line.h"
#include "platform/program_folder.h"

#include "link/port_list.h"
#include "link/pump.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>


int main(int argc, char** argv)
{
    qv::GuardedApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString letter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("A");
    const qv::Build build = letter == "B" ? qv::Build::B : letter == "C" ? qv::Build::C : qv::Build::A;
    QDir().mkpath(out);

    QTemporaryDir folder;
    qv::set_program_folder(folder.path());
    qv::Configurator c(build, false);
    if (!c.start())
        return 1;
    qv::TForm1& f = *c.form;
    f.move(20, 20);
    // Every page button usable, as with an instrument on the line; the
    // pages themselves stay empty here.
    c.state.connected.store(true);
    f.enable_pages();

    struct Shot {
        const char* name;
        int style;
        int page;
    };
    const Shot shots[] = {{"home", 0, 0}, {"setup", 1, 7}, {"tools", 2, 11}};
    for (const Shot& s : shots) {
        f.form_style(s.style);
        f.AbilPannel(s.page);
        f.show_nav_bar(false);
        qv::pump_until([] { return false; }, 300);
        f.grab().save(QStringLiteral("%1/%2-%3.png").arg(out, letter.toLower(), QLatin1String(s.name)));
    }
    // The live panel that the bar uncovers when the pointer leaves it.
    f.form_style(0);
    f.AbilPannel(0);
    f.hide_nav_bar(false);
    qv::pump_until([] { return false; }, 300);
    f.grab().save(QStringLiteral("%1/%2-home-live.png").arg(out, letter.toLower()));

    if (build == qv::Build::A) {
        qv::TSplashScreen splash;
        splash.show();
        qv::pump_until([] { return false; }, 200);
        splash.grab().save(out + "/splash.png");
        splash.hide();

        qv::TFbox box(&f);
        box.prepara(QStringLiteral("Data not saved, do you want to save it?"), qv::kQuestion);
        QPalette p = box.palette();
        p.setColor(QPalette::Window, f.window_colour());
        box.setPalette(p);
        box.show();
        qv::pump_until([] { return false; }, 200);
        box.grab().save(out + "/message-box.png");
        box.hide();

        // A port this user may not open (the group is dialout's when the device is not there).
        qv::TFbox refused(&f);
        refused.prepara(qv::port_permission_message(QStringLiteral("/dev/ttyUSB0")), qv::kError);
        refused.setPalette(p);
        refused.show();
        qv::pump_until([] { return false; }, 200);
        refused.grab().save(out + "/port-not-allowed.png");
        refused.hide();

        qv::TFAbout about(&f);
        about.show();
        qv::pump_until([] { return false; }, 200);
        about.grab().save(out + "/about.png");
        about.hide();

        // As installed: the program folder is root's, the user's own takes the writes.
        QTemporaryDir user_data;
        qputenv("XDG_DATA_HOME", user_data.path().toLocal8Bit());
        QCoreApplication::setApplicationName(QStringLiteral("Quantivera"));
        qv::set_program_folder(QStringLiteral("/opt/quantivera/Krv"), qv::FolderAccess::ReadOnly);
        qv::TFAbout installed(&f);
        installed.show();
        qv::pump_until([] { return false; }, 200);
        installed.grab().save(out + "/about-installed.png");
        installed.hide();
        qv::set_program_folder(folder.path());

        auto download = std::make_unique<qv::MemoryDownload>(folder.filePath("capture.csv"), nullptr);
        download->start();
        auto* logger = new qv::TFlogrx(std::move(download), &f);
        logger->show();
        logger->ricevi("12;34\r\n56;78\r\n");
        qv::pump_until([] { return false; }, 200);
        logger->grab().save(out + "/datalogger.png");
        logger->close();
    }
    f.close();
    c.finish();
    return 0;
}
