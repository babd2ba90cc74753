#include "shell/app_main.h"

#include "model/app_log.h"
#include "platform/quit_on_signal.h"
#include "qv_version.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

namespace qv {

int run_configurator(Build build, int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quantivera");
    QApplication::setApplicationVersion(QV_VERSION_STRING);
    quit_event_loop_on_termination_signals();

    scrivi_log("Applicazione: Avvio");

    // The main window proper is built by the shell; until then the program
    // only shows which build it is and which version.
    QMainWindow window;
    window.setObjectName("TForm1");
    const QString version = QString("%1.%2.%3").arg(QV_VERSION_MAJOR).arg(QV_VERSION_MINOR).arg(QV_VERSION_PATCH);
    window.setWindowTitle(QString("Quantivera %1 Ver.%2").arg(build_letter(build), version));
    auto* label = new QLabel(QString("Quantivera %1 (%2)").arg(build_letter(build), variant_for(build).folder));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(640, 400);
    window.show();

    const int rc = app.exec();
    scrivi_log("Applicazione: Chiusura");
    return rc;
}

} // namespace qv
