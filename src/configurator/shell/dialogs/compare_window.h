#pragma once
// TFcompare: what restoring a settings file would change, before anything
// is written. The compare itself is weighing/settings_compare.h; this window
// only shows it, with each parameter's caption and page as the pages show
// them, and offers the ordinary restore of the same file.

#include "weighing/settings_compare.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace qv {

class BackupView;
class Link;
class PageHost;

class TFcompare : public QDialog {
    Q_OBJECT
public:
    // `restore` runs the ordinary restore of the file, with its questions.
    TFcompare(QWidget* owner, PageHost& host, Link& link, ParameterModel& model, ConfiguratorState& state,
              BackupView& view, QString path, std::function<void(const QString&)> restore);
    ~TFcompare() override;

    // Starts reading; the rows follow when it is over.
    void start();
    const CompareRead* compare() const { return compare_.get(); }

    QLabel* lbFile;
    QLabel* lbStatus;
    QProgressBar* PBcompare;
    QTableWidget* Grid;
    QPushButton* btRestoreFile;
    QPushButton* btSaveList;
    QPushButton* btClose;

    // Where a parameter is shown: the caption beside its control, and its page.
    struct Place {
        QString caption;
        QString page;
    };
    static Place place_of(PageHost& host, Build build, const compare::Difference& d);

    // The list as CSV lines, header first.
    QStringList csv_lines() const;

signals:
    void compared(bool ok);

private:
    void finished(const Procedure::Result& r);
    void save_list();

    PageHost& host_;
    Link& link_;
    ParameterModel& model_;
    ConfiguratorState& state_;
    BackupView& view_;
    QString path_;
    std::function<void(const QString&)> restore_;
    std::unique_ptr<CompareRead> compare_;
};

} // namespace qv
