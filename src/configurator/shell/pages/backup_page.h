#pragma once
// The Backup / Restore page GB_9 and the factory page's "Load": they show
// the backup, restore and factory-reset procedures and start them; the
// work itself is in weighing/backup.h.

#include "link/configurator_state.h"
#include "weighing/backup.h"

#include <QObject>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;

namespace qv {

class Connection;
class Link;
class LivePanel;
class PageHost;
class PageSet;
class ParameterModel;

class BackupPage : public QObject, public BackupView {
    Q_OBJECT
public:
    BackupPage(PageHost& host, ConfiguratorState& state, Impostazioni& settings, ParameterModel& model, Link& link,
               QObject* parent = nullptr);
    ~BackupPage() override;

    // What the page needs besides the window, once it exists.
    void attach(Connection* connection, PageSet* pages, LivePanel* live);

    void BtBackupClick();
    void btRestoreClick();
    // Compare: what the chosen file would change (TFcompare), before any restore.
    void btCompareClick();
    // The restore of a file already chosen, with its questions.
    void restore_file(const QString& path);
    void bt_LoadClick();
    void btResetClick();
    // Shutdown: a backup reading records gives up.
    void abort_backup_read();
    // The calibration page's "Restart Calibration" and its table clearing.
    std::function<void()> restart_calibration;
    std::function<void()> clear_table;

    // BackupView
    bool ask(const QString& text, int kind) override;
    void show_setup() override;
    void refill_pages() override;
    void restored() override;
    void stop_recover() override;
    void start_recover() override;

signals:
    // The three procedures are over (tests and the screenshots wait for it).
    void backupFinished();
    void restoreFinished(bool ok);
    void resetFinished(bool ok);

private:
    void build();
    void build_load_button();
    void save_chosen_file();
    QString choose(bool save);
    void follow_progress(Procedure& p);
    template <class T = QWidget> T* w(const char* name) const;

    PageHost& host_;
    ConfiguratorState& state_;
    Impostazioni& settings_;
    ParameterModel& model_;
    Link& link_;
    Connection* connection_ = nullptr;
    PageSet* pages_ = nullptr;
    LivePanel* live_ = nullptr;
    QProgressBar* barg_ = nullptr;
    std::unique_ptr<BackupRead> read_;
    std::unique_ptr<Restore> restore_;
    std::unique_ptr<FactoryReset> reset_;
};

} // namespace qv
