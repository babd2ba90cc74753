#pragma once
// What the language tests share: a configurator of one build in a scratch
// folder with the shipped language files, every window of it opened, and
// the texts those windows show as language-file lines.

#include "gui/shell_support.h"

#include "model/language_file.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/dialogs/compare_window.h"
#include "shell/dialogs/data_window.h"
#include "shell/window/localizer.h"
#include "shell/dialogs/logrx_window.h"
#include "shell/window/main_window.h"
#include "shell/window/message_box.h"
#include "shell/dialogs/search_window.h"
#include "shell/pages/backup_page.h"
#include "shell/window/tool_box.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTranslator>

#include <map>
#include <memory>
#include <set>

namespace qv::test {

// Records every message the program looks up.
class RecordingTranslator : public QTranslator {
public:
    RecordingTranslator() { QCoreApplication::installTranslator(this); }
    ~RecordingTranslator() override { QCoreApplication::removeTranslator(this); }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "qv") == 0 && source)
            asked.insert(QString::fromUtf8(source));
        return {};
    }
    mutable std::set<QString> asked;
};

inline LanguageFile shipped_language(const char* name)
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/data/common/") + QLatin1String(name) + QStringLiteral(".lng"));
    f.open(QIODevice::ReadOnly);
    return parse_language_file(f.readAll()).value_or(LanguageFile {});
}

// A configurator without an instrument, every window of it opened: the
// main window with all its pages, the search and data windows, the About
// box, the tool box editor, the Compare window (before its list) and a
// message box of each kind.
class AllWindows {
public:
    explicit AllWindows(Build build, const QString& language = QStringLiteral("English"), bool with_files = true)
        : folder(with_files)
    {
        folder.write_settings_for(QStringLiteral("NO"), language);
        configurator = std::make_unique<Configurator>(build, false);
        started = configurator->start();
    }
    ~AllWindows()
    {
        if (configurator)
            configurator->finish();
    }
    TForm1& form() { return *configurator->form; }
    QAction* language(const QString& name)
    {
        for (QAction* a : form().language_actions())
            if (a->text() == name)
                return a;
        return nullptr;
    }
    void open_on_demand()
    {
        form().findChild<QAction*>("About1")->trigger();
        form().AddTool1Click();
        configurator->data->window()->show();
        configurator->search->show();
        auto* logger = new TFlogrx(std::make_unique<MemoryDownload>(folder.file("memory.txt"), [](bool) {}), &form());
        logger->setAttribute(Qt::WA_DeleteOnClose);
        logger->show();
        boxes.push_back(logger);
        // The Compare window before it reads: without an instrument there is nothing to compare.
        auto* compare = new TFcompare(&form(), form(), configurator->data->link(), configurator->data->model(),
                                      configurator->state, *configurator->data->backup_page(), folder.file("s1.bak"),
                                      {});
        compare->setAttribute(Qt::WA_DeleteOnClose);
        compare->show();
        boxes.push_back(compare);
        // Build C's balancing window opens from its Start button.
        if (auto* start = form().findChild<QPushButton*>("BtStart")) {
            BoxAnswerer any_box;
            start->click();
            QCoreApplication::processEvents();
        }
        for (int kind : {0, 1, 2}) {
            auto* box = new TFbox(&form());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->prepara(QString(), kind);
            box->show();
            boxes.push_back(box);
        }
        QCoreApplication::processEvents();
    }
    void close_on_demand()
    {
        for (QPointer<QWidget>& b : boxes)
            if (b)
                b->close();
        boxes.clear();
        if (auto* t = form().tool_box())
            t->close();
        if (auto* about = form().findChild<QWidget*>("TFAbout"))
            about->close();
        if (auto* balancing = form().findChild<QWidget*>("TForm_balancing"))
            balancing->close();
        QCoreApplication::processEvents();
    }
    // Every text of every named window, "Form.Control.Property=Text".
    QStringList texts() const
    {
        QStringList out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName().isEmpty() || qobject_cast<QMenu*>(w) || w->objectName() == "TSplashScreen")
                continue;
            if (w->objectName() == "TFbox")
                continue; // its texts are messages; the buttons are checked apart
            out += window_text_lines(w);
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TFbox") {
                out += window_text_lines(w);
                break;
            }
        // The main window's title is composed (product, port, version); a
        // message box's title is a message of its kind.
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [](const QString& l) {
                                     return l.startsWith(QLatin1String("TForm1.Caption=")) ||
                                            l.startsWith(QLatin1String("TFbox.Caption="));
                                 }),
                  out.end());
        out.removeDuplicates();
        out.sort();
        return out;
    }

    ShellFolder folder;
    std::unique_ptr<Configurator> configurator;
    bool started = false;
    std::vector<QPointer<QWidget>> boxes;
};

} // namespace qv::test
