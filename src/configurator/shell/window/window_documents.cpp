/*
 * Builds the documents page and opens manuals and folders through the open_url callback. Each
 * click first checks that its target exists and reports a missing one itself; open_document then
 * logs and shows a failure to open. So the two kinds of message tell an absent document from one
 * the system could not open.
 */
#include "shell/window/main_window.h"

#include "model/app_log.h"
#include "platform/program_folder.h"
#include "shell/window/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QUrl>

// The documents: the manual of the chosen language, the manuals' and the
// fieldbus files' folders. Every one opens through open_document.

namespace qv {

void TForm1::build_documents_page()
{
    QGroupBox* page10 = page(10);
    if (!page10)
        return;
    // Returns the group with its button, so that the caller can connect the button and hide the
    // group. Each is 90 high: the first ends at 126, the second starts at 140.
    auto group = [page10](const char* name, const char* caption, int top, const char* button) {
        auto* g = new QGroupBox(QLatin1String(caption), page10);
        g->setObjectName(name);
        g->setGeometry(16, top, 300, 90);
        auto* b = new QPushButton(QStringLiteral("Open"), g);
        b->setObjectName(button);
        b->setGeometry(16, 38, 120, 36);
        return std::pair {g, b};
    };
    auto [manuals, btManual] = group("GB_Manual", "Manuals", 36, "btManual");
    connect(btManual, &QPushButton::clicked, this, &TForm1::btManualClick);
    auto [profi, btGSD] = group("GB_Profi", "File Fieldbus", 140, "btGSD");
    connect(btGSD, &QPushButton::clicked, this, &TForm1::btGSDClick);
    // Shown only while the hardware list selects PROFIBUS.
    profi->hide();
}

bool TForm1::open_document(const QString& path)
{
    // An unset open_url counts as a failure, just like one that returns false. fromLocalFile takes
    // care of spaces and drive letters in the path.
    if (open_url && open_url(QUrl::fromLocalFile(path)))
        return true;
    scrivi_log(QStringLiteral("Errore: Apertura documento (") + path + QLatin1Char(')'));
    domanda(QCoreApplication::translate("qv", "The document could not be opened:") + QLatin1Char(' ') + path, kError);
    return false;
}

// Tries the manual of the chosen language first and the Italian one next. Only when both are
// missing does the user get a message.
void TForm1::Help1Click()
{
    // The name comes from the menu's own list, so it is a file name, never a path.
    QString path = program_folder() + QStringLiteral("Manual/") + fdati_.lingua + QStringLiteral(".pdf");
    if (fdati_.lingua.contains(u'/') || !QFileInfo(path).isFile())
        path = program_folder() + QStringLiteral("Manual/Italiano.pdf");
    if (!QFileInfo(path).isFile()) {
        domanda(QCoreApplication::translate("qv", "Help file was not found!"), kError);
        return;
    }
    open_document(path);
}

void TForm1::btManualClick()
{
    const QString folder = program_folder() + QStringLiteral("Manual");
    // isDir() is also false for a plain file of that name, so only a real folder is handed on.
    if (!QFileInfo(folder).isDir()) {
        domanda(QCoreApplication::translate("qv", "File not Found!"), kError);
        return;
    }
    open_document(folder);
}

void TForm1::btGSDClick()
{
    const QString folder = program_folder() + QStringLiteral("Fieldbus");
    if (!QFileInfo(folder).isDir()) {
        domanda(QCoreApplication::translate("qv", "File not Found!"), kError);
        return;
    }
    open_document(folder);
}

} // namespace qv
