/*
 * Shows the parameter image as text and keeps it current while the window is visible. Each stored
 * answer from the link asks for a new layout, and requests that come close together are merged
 * into one. Answers that arrive while it is hidden are ignored, so showing it always lays the
 * image out afresh.
 */
#include "shell/dialogs/data_window.h"

#include "link/link.h"
#include "model/parameter_model.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

DataWindow::DataWindow(const ParameterModel& model, Link& link) : model_(model)
{
    setObjectName(QStringLiteral("Fdata"));
    setWindowTitle(QStringLiteral("Fdata"));
    resize(560, 420);
    auto* column = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    // Unwrapped lines in a fixed-width font keep the columns of the dump under each other.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    BtClose = new QPushButton(QCoreApplication::translate("qv", "Close"), this);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    column->addWidget(Memo, 1);
    column->addWidget(BtClose, 0, Qt::AlignRight);
    connect(BtClose, &QPushButton::clicked, this, &QWidget::hide);
    connect(&link, &Link::answerStored, this, &DataWindow::answer_stored);
}

void DataWindow::show_window()
{
    show();
    // An already open window may lie behind others, and show() alone would not bring it forward.
    raise();
    activateWindow();
}

void DataWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    refresh();
}

void DataWindow::answer_stored()
{
    // Polls come faster than anyone reads: one layout per turn of the event loop.
    if (!isVisible() || refresh_pending_)
        return;
    refresh_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the visibility test: a window hidden in the meantime would otherwise keep
        // the flag set and never refresh on an answer again. Five answers in one turn thus cost
        // one layout.
        refresh_pending_ = false;
        if (isVisible())
            refresh();
    });
}

void DataWindow::refresh()
{
    // The technician may be looking at a line further down: keep it in view.
    const int top = Memo->verticalScrollBar()->value();
    // Replacing the text loses the scroll position, hence the save before and the restore after.
    // If the dump has become shorter, the scroll bar limits the old value to its new range.
    Memo->setPlainText(model_.image_lines().join(u'\n'));
    Memo->verticalScrollBar()->setValue(top);
}

} // namespace qv
