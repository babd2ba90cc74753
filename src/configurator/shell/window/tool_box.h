#pragma once
// The "Tool Box Editor": the list of "Tools.txt" as a grid of name and
// program, with ADD, EDIT, DELETE and an edit area. It is written back and
// the menu rebuilt when the window closes, whichever way.

#include "model/tool_list.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qv {

class TToolbox : public QDialog {
    Q_OBJECT
public:
    // `close_com`: the build offers "Close COM". `choose_program` runs the
    // file dialog in a folder and answers the chosen path (empty: none).
    TToolbox(QWidget* owner, bool close_com, std::function<QString(const QString&)> choose_program);

    void loadfile();
    // Writes "Tools.txt"; false (logged and shown) when it could not.
    bool salvafile();
    void attivaedit();
    void disattivaedit();
    bool edit_mode = false;

    void BT_addClick();
    void bt_editClick();
    void bt_deleteClick();
    void bt_okClick();
    void EtoolprogClick();
    void VLtoolClick(int row);

    QVector<ToolRow> rows() const;

    QTableWidget* VLtool;
    QPushButton* BT_add;
    QPushButton* bt_delete;
    QPushButton* bt_edit;
    QLabel* lbname;
    QLineEdit* Etoolname;
    QLabel* lbprog;
    QLineEdit* Etoolprog;
    QCheckBox* cb_closecom = nullptr;
    QPushButton* bt_ok;

signals:
    // The file was written (or could not be): the owner rebuilds its menu.
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void reject() override;

private:
    void finish();
    void add_row(const ToolRow& row);
    void update_buttons();
    bool list_empty() const;

    bool close_com_;
    std::function<QString(const QString&)> choose_program_;
    bool saved_ = false;
};

} // namespace qv
