#include "shell/window/main_window.h"

#include "link/link.h"
#include "model/app_log.h"
#include "platform/program_folder.h"
#include "shell/window/localizer.h"
#include "shell/window/status_line.h"
#include "shell/window/window_chrome.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScopeGuard>

// The "Language" menu: the language files beside the program, their flags,
// and a change of language while the program runs.

namespace qv {

void TForm1::LngSearch()
{
    QStringList names;
    for (const QString& file : QDir(program_folder()).entryList({QStringLiteral("*.lng")}, QDir::Files))
        names << file.chopped(4);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QFont f = Language1->font();
    for (const QString& name : names) {
        QAction* a = Language1->addAction(name);
        // The file found, so that choosing it never builds a path from a text.
        a->setData(name + QStringLiteral(".lng"));
        a->setCheckable(true);
        languages_->addAction(a);
        const int before = int(Imglist1.size());
        Loadlngimg(name);
        if (Imglist1.size() > before)
            a->setIcon(Imglist1.last());
        connect(a, &QAction::triggered, this, [this, a] { langClick(a); });
    }
    if (flag_size_.isValid())
        Language1->setStyleSheet(QStringLiteral("QMenu::icon { width: %1px; height: %2px; }")
                                     .arg(flag_size_.width())
                                     .arg(flag_size_.height()));
    registry_->collect(Language1);
}

void TForm1::Loadlngimg(const QString& name)
{
    QString path = program_folder() + name + QStringLiteral(".bmp");
    if (!QFile::exists(path))
        path = program_folder() + QStringLiteral("noflag.bmp");
    if (!QFile::exists(path))
        return;
    QImage img(path);
    if (img.isNull()) {
        scrivi_log(QStringLiteral("Errore: Bandiera ") + QFileInfo(path).fileName());
        return;
    }
    // Every flag at the size of the first one.
    if (Imglist1.isEmpty())
        flag_size_ = img.size();
    QPixmap pm = QPixmap::fromImage(img.size() == flag_size_ ? img
                                                              : img.scaled(flag_size_, Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation));
    QIcon icon;
    icon.addPixmap(pm, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pm, QIcon::Normal, QIcon::On);
    Imglist1.append(icon);
}

void TForm1::apply_start_language()
{
    QAction* chosen = languages_->checkedAction();
    if (!chosen) {
        localizer_->set_auto_translate(false);
        return;
    }
    const QString path = program_folder() + chosen->data().toString();
    if (QFile::exists(path) && localizer_->load(path))
        return;
    localizer_->set_auto_translate(false);
}

void TForm1::langClick(QAction* item)
{
    // A click while a change is under way (events run during the wait) is ignored.
    if (changing_language_ || !item)
        return;
    changing_language_ = true;
    link_.wait_transaction_over();
    // Released on every way out of here.
    const TrafficHold hold = link_.hold_traffic();
    const auto changed = qScopeGuard([this] { changing_language_ = false; });

    fdati_.lingua = item->text();
    item->setChecked(true);
    const QString path = program_folder() + item->data().toString();
    if (QFile::exists(path))
        localizer_->load(path);
    if (!state_.connected.load())
        steps_->default_option_lists();
    steps_->refresh_pages();
    const QString caption = QCoreApplication::translate("qv", current_page != 0 ? "Home" : "Setup");
    for (const char* name : {"BtSetup", "Bthome"})
        buttons_.at(name)->setText(caption);
    // While connected every poll writes the status line anew; offline it
    // keeps its one text, shown here in the new language.
    if (!state_.connected.load())
        SB1->set_text(0, QCoreApplication::translate("qv", "Status: Offline"));
}

QList<QAction*> TForm1::language_actions() const
{
    return languages_->actions();
}

} // namespace qv
