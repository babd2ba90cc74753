// Pictures of the windows in English and in Italian: home, a setup page,
// the Language and Tools menus, the tool box editor, the documents page, the
// About box and a message box.
// Run under a real X server (xvfb-run), once per build:
//   qv_language_screenshots <output folder> <A|B|C>

#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/pages/a/pages_a.h"
#include "shell/pages/b/pages_b.h"
#include "shell/pages/c/pages_c.h"
#include "shell/window/message_box.h"
#include "shell/window/tool_box.h"
#include "platform/program_folder.h"

#include "link/port_list.h"
#include "link/pump.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

void settle()
{
    qv::pump_until([] { return false; }, 300);
}

// The window with an open menu drawn over it where it drops down.
QImage with_menu(qv::TForm1& f, QMenu* menu)
{
    QAction* title = menu->menuAction();
    const QRect r = f.menuBar()->actionGeometry(title);
    menu->popup(f.menuBar()->mapToGlobal(r.bottomLeft()));
    settle();
    QImage img = f.grab().toImage();
    QPainter p(&img);
    const QPoint at = f.mapFromGlobal(menu->pos()) + QPoint(0, 0);
    p.drawPixmap(at, menu->grab());
    p.end();
    menu->hide();
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    qv::GuardedApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);

    QTemporaryDir folder;
    for (const QString& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/common")).entryList(QDir::Files))
        QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/common/") + f, folder.filePath(f));
    {
        QFile tools(folder.filePath("Tools.txt"));
        tools.open(QIODevice::WriteOnly);
        tools.write("Calculator=/usr/bin/gnome-calculator\r\nTerminal=/usr/bin/xterm*\r\nNotes=/usr/bin/gedit\r\n");
    }
    qv::set_program_folder(folder.path());
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]).toUpper() : QStringLiteral("B");
    const qv::Build build = which == QLatin1String("A") ? qv::Build::A : which == QLatin1String("C") ? qv::Build::C : qv::Build::B;
    const QString prefix = which.left(1).toLower();
    qv::Configurator c(build, false);
    if (!c.start())
        return 1;
    qv::TForm1& f = *c.form;
    f.move(20, 20);
    c.form->findChild<QAction*>("Offline1")->setChecked(true);
    // PROFIBUS chosen, so that the fieldbus files show on the documents page.
    if (auto* hw = f.findChild<QComboBox*>("cbhardware")) {
        const QSignalBlocker quiet(hw);
        hw->setCurrentIndex(hw->findText("PROFIBUS"));
        if (c.data->pages())
            c.data->pages()->prepara_fieldbus();
        else if (c.data->pages_b())
            c.data->pages_b()->prepara_fieldbus();
        else
            c.data->pages_c()->prepara_fieldbus();
    }

    for (const char* language : {"English", "Italiano"}) {
        for (QAction* a : f.language_actions())
            if (a->text() == QLatin1String(language))
                f.langClick(a);
        const QString tag = QLatin1String(language) == QLatin1String("English") ? "en" : "it";
        auto save = [&](const QImage& img, const char* name) {
            img.save(QStringLiteral("%1/%2-language-%3-%4.png").arg(out, prefix, tag, QLatin1String(name)));
        };
        f.form_style(0);
        f.AbilPannel(0);
        f.show_nav_bar(false);
        settle();
        save(f.grab().toImage(), "home");
        f.form_style(1);
        f.AbilPannel(3);
        f.show_nav_bar(false);
        settle();
        save(f.grab().toImage(), "setup");
        f.form_style(0);
        f.AbilPannel(10);
        f.show_nav_bar(false);
        settle();
        save(f.grab().toImage(), "documents");
        f.AbilPannel(0);
        settle();
        save(with_menu(f, f.findChild<QMenu*>("Language1")), "menu-language");
        save(with_menu(f, f.findChild<QMenu*>("Tools1")), "menu-tools");

        f.AddTool1Click();
        qv::TToolbox* ed = f.tool_box();
        ed->VLtoolClick(1);
        ed->bt_editClick();
        settle();
        save(ed->grab().toImage(), "editor");
        ed->close();
        qv::pump_until([&f] { return !f.tool_box(); }, 2000);

        // The About box with the version, and a message longer than a line of
        // the screen: the same in every build, taken with the first.
        if (build != qv::Build::A)
            continue;
        f.findChild<QAction*>("About1")->trigger();
        settle();
        if (auto* about = f.findChild<QDialog*>("TFAbout")) {
            save(about->grab().toImage(), "about");
            about->close();
        }
        qv::TFbox box(&f);
        box.prepara(qv::port_permission_message(QStringLiteral("/dev/ttyUSB0")), qv::kError);
        box.show();
        settle();
        save(box.grab().toImage(), "message");
        box.hide();
    }
    f.close();
    c.finish();
    return 0;
}
