// Pictures of the main window in its three styles, for the documentation
// and for a person to look at: run under a real X server (xvfb-run).
//   qv_shell_screenshots <output folder> [A|B|C]

#include "shell/configurator.h"
#include "shell/data_form.h"
#include "shell/main_window.h"
#include "shell/status_line.h"
#include "platform/program_folder.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

void settle(int ms)
{
    QDeadlineTimer d(ms);
    while (!d.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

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
    // As offline: the pages usable, the instrument-only buttons off.
    c.state.offline_mode.store(true);
    f.enable_pages();
    f.SB1->set_text(1, QStringLiteral("Offline: no instrument on the line"));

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
        settle(300);
        f.grab().save(QStringLiteral("%1/%2-%3.png").arg(out, letter.toLower(), QLatin1String(s.name)));
    }
    // The live panel that the bar uncovers when the pointer leaves it.
    f.form_style(0);
    f.AbilPannel(0);
    f.hide_nav_bar(false);
    settle(300);
    f.grab().save(QStringLiteral("%1/%2-home-live.png").arg(out, letter.toLower()));
    f.close();
    c.finish();
    return 0;
}
