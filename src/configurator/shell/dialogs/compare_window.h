#pragma once
// TFcompare: what restoring a settings file would change, before anything
// is written. The compare itself is weighing/settings_compare.h; this window
// only shows it, with each parameter's caption and page as the pages show
// them, and offers the ordinary restore of the same file.

#include "weighing/settings_compare.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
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

    QLineEdit* EFile; // a value, not language: read-only, to copy from
    QLabel* lbStatus;
    QProgressBar* PBcompare;
    QTableWidget* Grid;
    QPushButton* btRestoreFile;
    QPushButton* btSaveList;
    QPushButton* btClose;

    // Where a parameter is shown: the caption beside its control, and its
    // page; for a list that shows the value as its item, the list.
    struct Place {
        QString caption;
        QString page;
        const QComboBox* items = nullptr;
        // A value as the control shows it: a list's item, else as it is.
        QString shown(const QString& value) const;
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
