// The start screen: six model tiles, each starting the program that serves it.
#include "launcher/launcher_window.h"
#include "platform/quit_on_signal.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::quit_event_loop_on_termination_signals();
    // Its own dark flat look, whatever the desktop's theme.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qv::TSplitForm window(QCoreApplication::applicationDirPath());
    window.FormCreate();
    window.show();
    return app.exec();
}
