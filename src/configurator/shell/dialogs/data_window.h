#pragma once
// The diagnostic view of the parameter image as a hex dump. It belongs to
// the data form and lives as long as it; "Close" only hides it. While
// hidden it does no work at all.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace qv {

class Link;
class ParameterModel;

class DataWindow : public QDialog {
    Q_OBJECT
public:
    DataWindow(const ParameterModel& model, Link& link);

    QPlainTextEdit* Memo;
    QPushButton* BtClose;

    void show_window();
    // Lays the image out again now.
    void refresh();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void answer_stored();

    const ParameterModel& model_;
    bool refresh_pending_ = false;
};

} // namespace qv
