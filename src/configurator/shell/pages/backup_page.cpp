/*
 * Builds the backup and factory-reset controls and runs their work as Procedure objects, keeping
 * the widgets in step with it. A click asks the user what is needed, creates a BackupRead, Restore
 * or FactoryReset, connects to its finished signal and only then calls start(); the finished
 * handler tidies up and emits the page's own signal. BackupRead and Restore also get the page
 * itself as their BackupView, the interface for questions and page refreshes. The connection, page
 * set and live panel come later through attach(), so code that uses them tests for null first.
 */
#include "shell/pages/backup_page.h"

#include "link/connection.h"
#include "link/link.h"
#include "model/parameter_model.h"
#include "shell/live/live_panel.h"
#include "shell/kit/page_host.h"
#include "shell/pages/layout_kit.h"
#include "shell/kit/page_set.h"
#include "shell/kit/widget_registry.h"
#include "shell/dialogs/compare_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace qv {

namespace {

QString qv_tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

// Replaces the widget's whole style sheet, so any other style set on it before is lost. Null is
// accepted, which lets callers pass a lookup by name straight in.
void paint(QWidget* w, const QColor& c)
{
    if (w)
        w->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

} // namespace

BackupPage::BackupPage(PageHost& host, ConfiguratorState& state, Impostazioni& settings, ParameterModel& model,
                       Link& link, QObject* parent)
    : QObject(parent), host_(host), state_(state), settings_(settings), model_(model), link_(link)
{
    build();
    build_load_button();
    // A command queued ends whatever the bar showed.
    connect(&link_, &Link::commandQueued, this, [this] {
        if (barg_)
            barg_->hide();
    });
}

BackupPage::~BackupPage() = default;

template <class T> T* BackupPage::w(const char* name) const
{
    return host_.widgets().get<T>(name);
}

void BackupPage::attach(Connection* connection, PageSet* pages, LivePanel* live)
{
    connection_ = connection;
    pages_ = pages;
    live_ = live;
}

void BackupPage::build()
{
    // Without this page nothing is built and barg_ stays null, which is why later code tests it
    // before use.
    QWidget* page = host_.page(9);
    if (!page)
        return;
    using namespace kit;
    auto* file = group(page, "GB_File", "Data File", QRect(16, 24, 430, 150));
    connect(button(file, "BtBackup", "Backup", QRect(20, 34, 130, 40)), &QPushButton::clicked, this,
            &BackupPage::BtBackupClick);
    connect(button(file, "btRestore", "Restore", QRect(170, 34, 130, 40)), &QPushButton::clicked, this,
            &BackupPage::btRestoreClick);
    connect(button(file, "btCompare", "Compare", QRect(320, 34, 90, 40)), &QPushButton::clicked, this,
            &BackupPage::btCompareClick);
    auto* name = new QLineEdit(file);
    name->setObjectName("Efilename");
    name->setReadOnly(true);
    name->setAlignment(Qt::AlignCenter);
    name->setGeometry(20, 94, 390, 28);

    auto* reset = group(page, "GB_Reset", "FACTORY RESET", QRect(462, 24, 430, 150));
    const char* warnings[] = {"WARNING!!! This function will permanently delete your data!!",
                              "Make sure you have a Backup before press it!!"};
    for (int i = 0; i < 2; ++i) {
        // The labels meet without overlapping: the first covers y 24 to 62, the second 62 to 86,
        // and the button starts at 98.
        auto* l = label(reset, warnings[i], 10, 0, 410, i == 0 ? "lbwarning1" : "lbwarning2");
        // The first warning may take two lines where Arial is wider.
        l->setGeometry(10, i == 0 ? 24 : 62, 410, i == 0 ? 38 : 24);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        f.setPixelSize(13);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: red;"));
    }
    connect(button(reset, "btReset", "Reset", QRect(150, 98, 130, 40)), &QPushButton::clicked, this,
            &BackupPage::btResetClick);

    // The bar of the backup's record reads and of the setup write lives here.
    auto* progress = group(page, "GB_Write_all", "Progress", QRect(16, 190, 876, 70));
    // The group box owns the bar and barg_ only points to it. It stays hidden until a procedure
    // reports progress.
    barg_ = new QProgressBar(progress);
    barg_->setObjectName("Barg");
    barg_->setTextVisible(false);
    barg_->setGeometry(16, 32, 844, 22);
    barg_->hide();
    host_.widgets().collect(page);
}

void BackupPage::build_load_button()
{
    QWidget* page = host_.page(13);
    // If bt_Load is already there, no second button of that name is made and no second click
    // handler is connected.
    if (!page || w("bt_Load"))
        return;
    auto* config = w<QGroupBox>("GB_Config");
    if (!config)
        config = kit::group(page, "GB_Config", "CONFIG", QRect(16, 280, 300, 70));
    auto* load = kit::button(config, "bt_Load", "Load", QRect(190, 30, 96, 30));
    connect(load, &QPushButton::clicked, this, &BackupPage::bt_LoadClick);
    host_.widgets().collect(page);
}

void BackupPage::follow_progress(Procedure& p)
{
    connect(&p, &Procedure::progress, this, [this](int done, int total) {
        // A total of 0 would give the range 0 to 0, which QProgressBar shows as an endless busy
        // animation.
        if (!barg_ || total <= 0)
            return;
        // The range goes first because QProgressBar ignores a value outside it: with the default
        // range of 0 to 100, a first report of 120 out of 200 would otherwise be lost.
        barg_->setRange(0, total);
        barg_->setValue(done);
        barg_->show();
    });
}

// Returns the chosen path, or an empty string when the user cancels; in that case the remembered
// directory and the shown file name stay as they were.
QString BackupPage::choose(bool save)
{
    const BackupRules& rules = state_.profile().backup;
    // Link traffic is held only while the file dialog is open and released before the path is
    // used.
    TrafficHold hold = link_.hold_traffic();
    const QString path = host_.choose_file(save, settings_.directory, QLatin1String(rules.filter), QLatin1String(rules.extension));
    hold.release();
    if (!path.isEmpty()) {
        settings_.directory = QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QDir::separator();
        if (auto* e = w<QLineEdit>("Efilename"))
            e->setText(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    }
    return path;
}

// ---- backup ---------------------------------------------------------------------------

void BackupPage::BtBackupClick()
{
    // A new BackupRead replaces the one in read_ and destroys it, so a click during a running read
    // must do nothing.
    if (read_ && read_->running())
        return;
    auto* button = w("BtBackup");
    if (button)
        button->setEnabled(false);
    read_ = std::make_unique<BackupRead>(link_, model_, state_, *this);
    follow_progress(*read_);
    // After a failed read, or one that ends with the link down, the bar stays where it stopped
    // until the next queued command hides it. The button is enabled again whatever the result, but
    // only after the save dialogs are done.
    connect(read_.get(), &Procedure::finished, this, [this, button](const Procedure::Result& r) {
        if (r.state == Procedure::State::Succeeded && link_.connected() && barg_)
            barg_->hide();
        if (r.state == Procedure::State::Succeeded && !state_.backup_interrotto)
            save_chosen_file();
        if (button)
            button->setEnabled(true);
        emit backupFinished();
    });
    // Started last, so that a read which ends at once still finds its finished handler connected.
    read_->start();
}

void BackupPage::save_chosen_file()
{
    // A cancelled dialog or a "no" to either question ends the save without touching the file. The
    // overwrite question comes only for a path that exists. Questions are asked with kind 0, whose
    // answer counts; the answer to the failure message is ignored.
    const QString path = choose(true);
    if (path.isEmpty())
        return;
    if (!ask(qv_tr("Are you sure to save the file:") + QStringLiteral("\r\n") + path + QStringLiteral(" ?"), 0))
        return;
    if (QFileInfo::exists(path) && !ask(qv_tr("File exist, overwrite it?"), 0))
        return;
    if (!scrivi_backup(path, model_, state_))
        ask(qv_tr("File not saved!"), 1);
}

void BackupPage::abort_backup_read()
{
    // The flag is set before abort() so that a finished signal raised during the abort already
    // sees it and does not open the save dialog.
    state_.backup_interrotto = true;
    if (read_ && read_->running())
        read_->abort();
}

// ---- restore --------------------------------------------------------------------------

void BackupPage::bt_LoadClick()
{
    // Marks this restore as one begun by "Load". The mark is cleared when the file dialog is
    // cancelled, or else when the restore finishes.
    state_.factory_load = true;
    btRestoreClick();
}

void BackupPage::btRestoreClick()
{
    if (restore_ && restore_->running())
        return;
    host_.busy(true);
    const QString path = choose(false);
    if (path.isEmpty()) {
        // On cancel no Restore is created, so no finished handler will run: the mark and the busy
        // state must be undone here.
        state_.factory_load = false;
        host_.busy(false);
        return;
    }
    restore_file(path);
}

void BackupPage::btCompareClick()
{
    const QString path = choose(false);
    if (path.isEmpty())
        return;
    QWidget* page = host_.page(9);
    // The window deletes itself when closed, so no pointer to it is kept. A restore begun from it
    // comes back through restore_file(), the same path as the Restore button after its dialog.
    auto* window = new TFcompare(page ? page->window() : nullptr, host_, link_, model_, state_, *this, path,
                                 [this](const QString& p) { restore_file(p); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->start();
}

void BackupPage::restore_file(const QString& path)
{
    if (restore_ && restore_->running())
        return;
    // Needed here too, since a restore from the compare window does not pass through
    // btRestoreClick().
    host_.busy(true);
    restore_ = std::make_unique<Restore>(link_, model_, state_, *this, path);
    follow_progress(*restore_);
    connect(restore_.get(), &Procedure::finished, this, [this](const Procedure::Result& r) {
        const bool ok = r.state == Procedure::State::Succeeded;
        // "Load" turns green only for a restore that went through.
        if (ok && state_.factory_load && state_.profile().backup.paints_load_green)
            paint(w("bt_Load"), QColor(0, 128, 0));
        // Cleared only after the colour test above, and on failure as well; otherwise a later
        // plain restore would turn "Load" green.
        state_.factory_load = false;
        if (barg_)
            barg_->hide();
        if (live_)
            live_->clear_graphs();
        host_.busy(false);
        if (connection_)
            connection_->SB1Click();
        emit restoreFinished(ok);
    });
    restore_->start();
}

// ---- factory reset ----------------------------------------------------------------------

void BackupPage::btResetClick()
{
    if (!ask(qv_tr("Are you sure to reset the instrument?"), 0))
        return;
    // Back when the connection shows the instrument online again.
    for (const char* name : {"btReset", "btRestore", "BtBackup"})
        if (auto* b = w(name))
            b->setEnabled(false);
    reset_ = std::make_unique<FactoryReset>(link_, state_);
    connect(reset_.get(), &Procedure::finished, this, [this](const Procedure::Result& r) {
        const bool ok = r.state == Procedure::State::Succeeded;
        if (ok) {
            ask(qv_tr("Instrument have been Reset successfully!"), 2);
            // Both callbacks are optional, and calling an empty std::function throws, hence the
            // tests.
            if (restart_calibration)
                restart_calibration();
            if (clear_table)
                clear_table();
            if (auto* pager = w<QTabWidget>("Tab_Cal"))
                pager->setCurrentIndex(0);
        } else {
            start_recover();
            ask(qv_tr("Error!!"), 2);
        }
        emit resetFinished(ok);
    });
    reset_->start();
}

// ---- what the procedures ask of the window ---------------------------------------------------

bool BackupPage::ask(const QString& text, int kind)
{
    return host_.ask(text, kind);
}

void BackupPage::show_setup()
{
    if (!pages_)
        return;
    // Applies every SETUP entry by its index; setup_read_done() must follow the last one.
    for (int e = 0; e < model_.fine_voci(SETUP); ++e)
        pages_->applica_voce(e);
    pages_->setup_read_done();
}

void BackupPage::refill_pages()
{
    if (!pages_)
        return;
    // The flag is off only while the pages are refilled and on again before aggiorna_virgole(),
    // which then works on the new contents.
    state_.decimal_update_on = false;
    pages_->aggiorna_pagine();
    state_.decimal_update_on = true;
    pages_->aggiorna_virgole();
    if (state_.profile().backup.restore_reformats_second_channel)
        pages_->aggiorna_virgole_B();
}

void BackupPage::restored()
{
    if (auto* b = w("BtBackup"))
        b->setEnabled(true);
    if (restart_calibration)
        restart_calibration();
    if (auto* pager = w<QTabWidget>("Tab_Cal"))
        pager->setCurrentIndex(0);
    // The fields now match the instrument.
    paint(w("btsend"), QColor(255, 128, 0));
    if (pages_)
        pages_->prepara_pagine_modello();
}

void BackupPage::stop_recover()
{
    if (connection_)
        connection_->TRecover().stop();
}

void BackupPage::start_recover()
{
    // Starting a timer that is already active would begin its interval anew, so repeated calls
    // could keep putting the recovery off.
    if (connection_ && !connection_->recovering() && !connection_->TRecover().isActive())
        connection_->TRecover().start();
}

} // namespace qv
