// The start screen: six model tiles, each starting the program that serves it.
#include "desktop/desktop_identity.h"
#include "launcher/launcher_window.h"
#include "platform/command_line.h"
#include "platform/quit_on_signal.h"

#include <QApplication>
#include <QStyleFactory>

#include <algorithm>

namespace {
const char* const kDescription = "Quantivera start screen: one tile per instrument model.";

int answer_command_line()
{
    qv::CommandLine line;
    qv::parse_command_line(line, QStringLiteral("Launcher"), QString::fromLatin1(kDescription), {});
    return line.exit_code.value_or(-1);
}
} // namespace

int main(int argc, char** argv)
{
    qv::desktop::set_identity("quantivera-launcher");
    // Help and version need no display.
    if (qv::asks_for_text_only(argc, argv)) {
        QCoreApplication app(argc, argv);
        return std::max(answer_command_line(), 0);
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quantivera"));
    if (const int rc = answer_command_line(); rc >= 0)
        return rc;
    qv::quit_event_loop_on_termination_signals();
    // Its own dark flat look, whatever the desktop's theme.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qv::TSplitForm window(QCoreApplication::applicationDirPath());
    window.FormCreate();
    window.show();
    return app.exec();
}
