// Pictures of the Launcher with an info panel shown, and of the home page
// of builds A and C while the programmer has the port (run under xvfb-run).
//   qv_programs_screenshots <output folder>

#include "programs/stubs.h"

#include "engine/simulated_instrument.h"
#include "launcher/launcher_window.h"
#include "link/connection.h"
#include "link/pump.h"
#include "platform/program_folder.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "support/sim_factory.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Runs one configurator against a simulator in a temporary folder, has it start the stub in place
// of the programmer, and grabs the form while that stub is still running. The result is false if
// the simulator, the settings file, start() or the save fails.
bool update_shot(qv::Build build, const char* family, int program, int release, const QString& file)
{
    QTemporaryDir folder;
    qv::set_program_folder(folder.path());
    QDir().mkpath(folder.filePath("Config"));
    for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/Config")).entryInfoList({"*.def"}))
        QFile::copy(f.absoluteFilePath(), folder.filePath("Config/" + f.fileName()));
    const QString link = folder.filePath("ttyQV0");
    auto sim = qv::test::start_simulator(family, program, release, 1, link);
    QFile s(folder.filePath("QSetup.dat"));
    if (!sim || !s.open(QIODevice::WriteOnly))
        return false;
    // The port is the first line and the baud rate the second, so start() finds the simulator
    // through its link.
    s.write((link + "\r\n115200\r\nEnglish\r\n20\r\n20\r\n0\r\n1\r\n\r\n\r\n\r\n15389113\r\n1.0\r\n0\r\n1000\r\n0\r\n").toLocal8Bit());
    s.close();
    const QString programmer = folder.filePath("Programmer");
    qv::test::install_stub(programmer);
    bool ok = false;
    {
        // The inner block destroys the configurator before the program folder is reset and before
        // the simulator and the temporary folder go.
        qv::Configurator c(build, false);
        if (c.start()) {
            qv::pump_until([&] { return c.state.read_complete.load(); }, 15000);
            c.form->findChild<QPushButton*>(QLatin1String(c.state.profile().update_button.name))->click();
            qv::pump_until([&] { return c.data->connection()->wait_state() == 2; }, 15000);
            // The condition is never true, so this handles events for the full 300 ms and the form
            // can repaint before the grab.
            qv::pump_until([] { return false; }, 300);
            ok = c.form->grab().save(file);
            qv::test::stop_stub(programmer);
            // The stub ends on its own once it sees the stop file, so the wait state is given time
            // to return to 0 before finish().
            qv::pump_until([&] { return c.data->connection()->wait_state() == 0; }, 15000);
            c.finish();
        }
    }
    qv::set_program_folder({});
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    // The built installation: the three builds, the pictures, no JQ4.
    qv::TSplitForm launcher(QStringLiteral(QV_DIST_DIR));
    launcher.FormCreate();
    launcher.move(0, 0);
    launcher.show();
    // No real pointer moves here, so the enter events are sent by hand. sendEvent delivers at
    // once, which lets the event live on the stack.
    for (const char* im : {"Im1", "Im6"}) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(launcher.findChild<QLabel*>(im), &enter);
    }
    qv::pump_until([] { return false; }, 600);
    bool ok = launcher.grab().save(out + "/launcher.png");
    launcher.hide();

    // The call stands left of && so that it runs even after an earlier picture failed: with
    // launcher.png unsaved, both home pages are still tried and the exit code is 1.
    ok = update_shot(qv::Build::A, "KRV", 1, 6, out + "/a-home-update.png") && ok;
    ok = update_shot(qv::Build::C, "HZL", 1, 6, out + "/c-home-update.png") && ok;
    return ok ? 0 : 1;
}
