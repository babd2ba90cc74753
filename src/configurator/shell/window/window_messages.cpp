#include "shell/window/main_window.h"

#include "platform/program_folder.h"
#include "shell/window/message_box.h"
#include "shell/window/small_windows.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>

// What the window tells and asks: its message boxes, its file dialogs and
// the progress window of the full read.

namespace qv {

QString TForm1::choose_file(bool save, const QString& folder, const QString& filter, const QString& extension)
{
    if (file_choice)
        return file_choice(save, folder, filter, extension);
    // "Name(*.ext)|*.ext" names the filter before the bar.
    QFileDialog dialog(this);
    dialog.setObjectName(save ? "Save1" : "Open1");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite question is the program's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter.section(u'|', 0, 0));
    dialog.setDefaultSuffix(extension);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    else if (!writes_beside_program())
        dialog.setDirectory(data_folder()); // installed: the user's own folder, not wherever the menu started us
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool TForm1::domanda(const QString& S1, int tipo)
{
    std::optional<QColor> colour;
    if (state_.profile().message_boxes_in_window_colour)
        colour = window_colour();
    return qv::domanda(this, S1, tipo, colour);
}

void TForm1::show_plain(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, state_.product_name, text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.setObjectName("PlainBox");
    box.exec();
}

// ---- progress window ---------------------------------------------------------------------

void TForm1::progress_show(int maximum)
{
    progress_ = place_progress_window(progress_, this, splash_);
    progress_->PB1->setRange(0, maximum);
    progress_->PB1->setValue(0);
}

void TForm1::progress_set(int value)
{
    if (progress_)
        progress_->PB1->setValue(value);
}

void TForm1::progress_close()
{
    if (progress_) {
        // Freed even when it was never shown (the program was not in front).
        progress_->hide();
        progress_->deleteLater();
    }
}

bool TForm1::message_box_open() const
{
    return qobject_cast<TFbox*>(QApplication::activeModalWidget()) != nullptr;
}

} // namespace qv
