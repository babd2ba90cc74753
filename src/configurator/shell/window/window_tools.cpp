#include "shell/window/main_window.h"

#include "link/link.h"
#include "model/app_log.h"
#include "platform/program_folder.h"
#include "shell/window/message_box.h"
#include "shell/window/tool_box.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

// The "Tools" menu: the programs of "Tools.txt", started from the menu, and
// the editor that writes the list.

namespace qv {

TToolbox* TForm1::tool_box() const
{
    return toolbox_.data();
}

void TForm1::loadtool()
{
    const ToolFileRead read = read_tool_file(own_or_installed(QStringLiteral("Tools.txt")));
    if (!read.error.isEmpty()) {
        scrivi_log(QStringLiteral("Errore: Lettura Tools.txt (") + read.error + QLatin1Char(')'));
        domanda(QCoreApplication::translate("qv", "The tool list could not be read!"), kError);
        return;
    }
    if (!read.rows)
        return; // no file: the menu keeps what it has
    for (QAction* a : Tools1->actions())
        if (a->objectName().startsWith(QLatin1String("mytool")))
            delete a;
    tools_ = tool_entries(*read.rows, state_.profile().tools_close_com);
    // In file order before the separator, each naming its line.
    for (const ToolEntry& t : tools_) {
        auto* a = new QAction(t.name, Tools1);
        a->setObjectName(QStringLiteral("mytool%1").arg(t.line));
        a->setFont(Tools1->font());
        connect(a, &QAction::triggered, this, [this, line = t.line] { Toolclick(line); });
        Tools1->insertAction(N1, a);
    }
}

void TForm1::Toolclick(int line)
{
    const auto it = std::find_if(tools_.cbegin(), tools_.cend(), [line](const ToolEntry& t) { return t.line == line; });
    if (it == tools_.cend() || !QFileInfo(it->program).isFile())
        return; // a tool whose program is gone does nothing
    const ToolEntry tool = *it;
    if (tool.close_com)
        steps_->release_port_for_tool();
    if (QFileInfo(tool.program).isExecutable()) {
        if (!start_program || !start_program(tool.program)) {
            scrivi_log(QStringLiteral("Errore: Avvio strumento (") + tool.program + QLatin1Char(')'));
            domanda(QCoreApplication::translate("qv", "The program could not be started:") + QLatin1Char(' ') +
                        tool.program,
                    kError);
        }
        return;
    }
    open_document(tool.program);
}

void TForm1::AddTool1Click()
{
    if (!toolbox_) {
        // The polls stay away while the list is edited.
        traffic_release_->stop();
        if (!tool_hold_.holding())
            tool_hold_ = link_.hold_traffic();
        toolbox_ = new TToolbox(this, state_.profile().tools_close_com, [this](const QString& folder) {
            return choose_file(false, folder, QString(), QString());
        });
        connect(toolbox_, &TToolbox::closed, this, &TForm1::loadtool);
        // Released a moment after the window went, not by a wait inside it.
        connect(toolbox_, &QObject::destroyed, traffic_release_, qOverload<>(&QTimer::start));
    }
    toolbox_->showNormal();
    toolbox_->raise();
    toolbox_->activateWindow();
}

} // namespace qv
