#include "shell/app_main.h"

#include "platform/quit_on_signal.h"
#include "qv_version.h"
#include "shell/configurator.h"

namespace qv {

int run_configurator(Build build, int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quantivera"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION_STRING));
    Configurator configurator(build);
    // The unattended end: the link stopped, the settings written, no question asked.
    quit_event_loop_on_termination_signals([&configurator] { configurator.finish(); });
    if (!configurator.start())
        return 0;
    if (termination_requested())
        return 0; // a signal during start-up: the end has already run
    const int rc = app.exec();
    configurator.finish();
    return rc;
}

} // namespace qv
