// The start screen. Until its tiles are built it only names the suite and the
// configurator builds installed beside it.
#include "platform/quit_on_signal.h"
#include "qv_version.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::quit_event_loop_on_termination_signals();

    QWidget window;
    window.setObjectName("Launcher");
    window.setWindowTitle("Quantivera Launcher " QV_VERSION_STRING);
    auto* layout = new QVBoxLayout(&window);
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const char* folder : {"Krv", "Rbq", "Hzl"}) {
        const bool present = QFileInfo::exists(dir.filePath(QString(folder) + "/Quantivera"));
        layout->addWidget(new QLabel(QString("%1: %2").arg(folder, present ? "installed" : "missing")));
    }
    window.resize(480, 240);
    window.show();
    return app.exec();
}
