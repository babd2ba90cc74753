/*
 * Edits a list of tools, each a name and a program, in a table that is itself the working copy: it
 * is filled from Tools.txt when the dialog is built and written back when the dialog closes. The
 * entry fields stay hidden until ADD or EDIT shows them, and OK moves their content into the
 * table, with edit_mode choosing between a new row and the current one. Where the Close COM box
 * exists, a "*" in the program text carries its state. Closing and rejecting both go through
 * finish(), which saves and signals once.
 */
#include "shell/window/tool_box.h"

#include "model/app_log.h"
#include "platform/program_folder.h"
#include "shell/window/message_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

namespace qv {

namespace {

// The user's own list once they saved one; until then the installed one.
QString tools_path_to_read()
{
    return own_or_installed(QStringLiteral("Tools.txt"));
}

QString tools_path_to_write()
{
    // Saving goes to the data folder, whichever file the list was read from.
    return data_folder() + QStringLiteral("Tools.txt");
}

QString tr_qv(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

} // namespace

TToolbox::TToolbox(QWidget* owner, bool close_com, std::function<QString(const QString&)> choose_program)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      close_com_(close_com), choose_program_(std::move(choose_program))
{
    setObjectName("TToolbox");
    setWindowTitle(QStringLiteral("Tool Box Editor"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(624, 283);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(true);
    setFont(f);

    VLtool = new QTableWidget(0, 2, this);
    VLtool->setObjectName("VLtool");
    VLtool->setGeometry(8, 8, 478, 200);
    VLtool->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Program")});
    VLtool->setColumnWidth(0, 154);
    VLtool->setColumnWidth(1, 319);
    VLtool->horizontalHeader()->setStretchLastSection(true);
    VLtool->verticalHeader()->hide();
    VLtool->verticalHeader()->setDefaultSectionSize(25);
    VLtool->setSelectionBehavior(QAbstractItemView::SelectRows);
    VLtool->setSelectionMode(QAbstractItemView::SingleSelection);
    VLtool->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont grid(QStringLiteral("Arial Narrow"));
    grid.setPixelSize(16);
    grid.setBold(true);
    VLtool->setFont(grid);
    connect(VLtool, &QTableWidget::cellClicked, this, [this](int row, int) { VLtoolClick(row); });

    auto button = [this](const char* name, const char* caption, int top) {
        auto* b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(name);
        b->setGeometry(496, top, 120, 34);
        return b;
    };
    BT_add = button("BT_add", "ADD", 8);
    bt_edit = button("bt_edit", "EDIT", 50);
    bt_delete = button("bt_delete", "DELETE", 92);
    connect(BT_add, &QPushButton::clicked, this, &TToolbox::BT_addClick);
    connect(bt_edit, &QPushButton::clicked, this, &TToolbox::bt_editClick);
    connect(bt_delete, &QPushButton::clicked, this, &TToolbox::bt_deleteClick);

    lbname = new QLabel(QStringLiteral("Name:"), this);
    lbname->setObjectName("lbname");
    lbname->setGeometry(8, 216, 112, 26);
    Etoolname = new QLineEdit(this);
    Etoolname->setObjectName("Etoolname");
    Etoolname->setGeometry(122, 214, 150, 28);
    lbprog = new QLabel(QStringLiteral("Program:"), this);
    lbprog->setObjectName("lbprog");
    lbprog->setGeometry(8, 250, 112, 26);
    Etoolprog = new QLineEdit(this);
    Etoolprog->setObjectName("Etoolprog");
    Etoolprog->setGeometry(122, 248, 364, 28);
    // QLineEdit has no click signal; the filter opens the program chooser when the mouse is
    // released in the field.
    Etoolprog->installEventFilter(this);
    // The other methods test cb_closecom before using it, so the pointer has to be null in a build
    // without the box.
    if (close_com_) {
        cb_closecom = new QCheckBox(QStringLiteral("Close COM"), this);
        cb_closecom->setObjectName("cb_closecom");
        cb_closecom->setGeometry(284, 214, 200, 28);
    }
    bt_ok = button("bt_ok", "OK", 244);
    connect(bt_ok, &QPushButton::clicked, this, &TToolbox::bt_okClick);
    // Comes after all entry widgets are made, since it hides them through their pointers.
    disattivaedit();

    if (owner) {
        setPalette(owner->palette());
        setAutoFillBackground(true);
        const QRect g = owner->frameGeometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
    // Comes last because it fills the table, sets which buttons show, and may put up a message
    // with this dialog as parent.
    loadfile();
}

// Gives both cells an item, which the table then owns. rows() and VLtoolClick() read the items
// without a null test, so a row must not be added any other way.
void TToolbox::add_row(const ToolRow& row)
{
    const int r = VLtool->rowCount();
    VLtool->insertRow(r);
    VLtool->setItem(r, 0, new QTableWidgetItem(row.name));
    VLtool->setItem(r, 1, new QTableWidgetItem(row.value));
}

QVector<ToolRow> TToolbox::rows() const
{
    QVector<ToolRow> out;
    for (int r = 0; r < VLtool->rowCount(); ++r)
        out.append({VLtool->item(r, 0)->text(), VLtool->item(r, 1)->text()});
    return out;
}

bool TToolbox::list_empty() const
{
    return VLtool->rowCount() == 0;
}

// Has to run after each change in the number of rows: ADD disappears at kMaxTools rows and DELETE
// when none is left.
void TToolbox::update_buttons()
{
    BT_add->setVisible(VLtool->rowCount() < kMaxTools);
    bt_delete->setVisible(!list_empty());
}

void TToolbox::loadfile()
{
    VLtool->setRowCount(0);
    const ToolFileRead read = read_tool_file(tools_path_to_read());
    if (!read.error.isEmpty()) {
        scrivi_log(QStringLiteral("Errore: Lettura Tools.txt (") + read.error + QLatin1Char(')'));
        domanda(this, tr_qv("The tool list could not be read!"), 1, std::nullopt);
    }
    if (read.rows)
        for (const ToolRow& row : *read.rows)
            add_row(row);
    if (VLtool->rowCount() > 0)
        VLtool->selectRow(0);
    update_buttons();
}

// A failure is logged and shown to the user here, so the caller need not report it again.
bool TToolbox::salvafile()
{
    const QString error = write_tool_file(tools_path_to_write(), rows());
    if (error.isEmpty())
        return true;
    scrivi_log(QStringLiteral("Errore: Scrittura Tools.txt (") + error + QLatin1Char(')'));
    domanda(this, tr_qv("The tool list could not be saved!"), 1, std::nullopt);
    return false;
}

void TToolbox::attivaedit()
{
    // The widgets are of different classes; the casts give the list the single element type that
    // the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(lbname), static_cast<QWidget*>(Etoolname),
                       static_cast<QWidget*>(lbprog), static_cast<QWidget*>(Etoolprog), static_cast<QWidget*>(bt_ok)})
        w->show();
    if (cb_closecom)
        cb_closecom->show();
}

void TToolbox::disattivaedit()
{
    for (QWidget* w : {static_cast<QWidget*>(lbname), static_cast<QWidget*>(Etoolname),
                       static_cast<QWidget*>(lbprog), static_cast<QWidget*>(Etoolprog), static_cast<QWidget*>(bt_ok)})
        w->hide();
    if (cb_closecom)
        cb_closecom->hide();
}

// Copies a row into the entry fields, hidden or not. A click while they are open reloads them, and
// in edit mode OK then writes to the newly clicked row, since it goes by the current one.
void TToolbox::VLtoolClick(int row)
{
    if (row < 0 || row >= VLtool->rowCount())
        return;
    VLtool->selectRow(row);
    QString value = VLtool->item(row, 1)->text();
    Etoolname->setText(VLtool->item(row, 0)->text());
    if (cb_closecom)
        cb_closecom->setChecked(value.contains(u'*'));
    // Comes after the box is set, because remove() changes value in place and the mark would be
    // gone. A stored "calc.exe*" shows as "calc.exe" with the box ticked.
    Etoolprog->setText(value.remove(u'*'));
}

void TToolbox::BT_addClick()
{
    // Makes OK append a row even though another is still selected.
    edit_mode = false;
    Etoolname->clear();
    Etoolprog->clear();
    if (cb_closecom)
        cb_closecom->setChecked(false);
    attivaedit();
}

void TToolbox::bt_editClick()
{
    const int row = VLtool->currentRow();
    if (row < 0)
        return; // nothing to edit
    edit_mode = true;
    VLtoolClick(row);
    attivaedit();
}

// Changes the table only; the file is written when the dialog closes.
void TToolbox::bt_okClick()
{
    // A build without "Close COM" keeps the path as typed; with it every
    // "*" typed would mark the tool, so the mark is the check box alone.
    QString program = Etoolprog->text();
    if (cb_closecom) {
        // With the box ticked, a typed "cal*c.exe" is stored as "calc.exe*"; unticked, as
        // "calc.exe".
        program.remove(u'*');
        if (cb_closecom->isChecked())
            program += u'*';
    }
    const int row = VLtool->currentRow();
    // If the list was emptied while a row was being edited, there is no current row, and the entry
    // is added as a new one instead of being lost.
    if (edit_mode && row >= 0) {
        VLtool->item(row, 0)->setText(Etoolname->text());
        VLtool->item(row, 1)->setText(program);
    } else {
        add_row({Etoolname->text(), program});
        VLtool->selectRow(VLtool->rowCount() - 1);
    }
    disattivaedit();
    update_buttons();
}

void TToolbox::bt_deleteClick()
{
    const int row = VLtool->currentRow();
    if (row >= 0 && row < VLtool->rowCount())
        VLtool->removeRow(row);
    update_buttons();
}

// Opens the chooser in the folder of the program already entered. An empty answer, or no chooser
// given, leaves the field as it was.
void TToolbox::EtoolprogClick()
{
    const QString current = Etoolprog->text();
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen = choose_program_ ? choose_program_(folder) : QString();
    if (!chosen.isEmpty())
        Etoolprog->setText(chosen);
}

bool TToolbox::eventFilter(QObject* o, QEvent* e)
{
    if (o == Etoolprog && e->type() == QEvent::MouseButtonRelease) {
        EtoolprogClick();
        // The release is used up here and does not reach the field; typing with the keyboard still
        // works.
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// Runs its body once per dialog. QDialog's own close handling calls reject() on a visible dialog,
// so one close comes through here twice and would otherwise save and signal twice.
void TToolbox::finish()
{
    if (saved_)
        return;
    // Set before saving, because a failed save puts up a message, and a further close arriving
    // meanwhile must not start over.
    saved_ = true;
    salvafile();
    emit closed();
}

void TToolbox::closeEvent(QCloseEvent* e)
{
    // Saves before the base class closes the dialog, as WA_DeleteOnClose will then delete it and
    // its table.
    finish();
    QDialog::closeEvent(e);
}

void TToolbox::reject()
{
    // Escape closes it too, and writes the list like any other way out.
    finish();
    QDialog::reject();
}

} // namespace qv
