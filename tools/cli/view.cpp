#include "view.h"

#include "console.h"

namespace qv::cli {

namespace {
QString one_line(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.simplified();
}
} // namespace

Question question_kind(const QString& text)
{
    // Confirmations of what the command line already asked for.
    for (const char* confirms : {"Are you sure to restore the file:", "Are you sure to save the file:"})
        if (text.startsWith(tr(confirms)))
            return Question::ConfirmsCommand;
    if (text == tr("Are you sure to write data on instrument?"))
        return Question::WritesInstrument;
    // The same question naming how many parameters will change.
    const QString counted = tr("%1 parameters will change. Are you sure to write data on instrument?");
    if (const qsizetype at = counted.indexOf(QStringLiteral("%1"));
        at >= 0 && text.size() > counted.size() - 2 && text.startsWith(counted.left(at)) && text.endsWith(counted.mid(at + 2)))
        return Question::WritesInstrument;
    if (text == tr("Communication error, retry?"))
        return Question::Retries;
    // "File checksum error! Restore anyway?", "Please Insert metric Jumper!
    // Continue?", "File exist, overwrite it?" and any other: a person must agree.
    return Question::Warns;
}

CliView::CliView(ConfiguratorState& state, Progress& progress) : state_(state), progress_(progress) {}

void CliView::update_live_panel(const LiveData& live)
{
    if (on_live)
        on_live(live);
}

void CliView::enable_pages()
{
    // Called once the identification was answered: from here on the
    // requests go to the instrument's own address.
    if (address_)
        state_.set_device_address(*address_);
}

void CliView::stop_recover_timer()
{
    if (connection_)
        connection_->TRecover().stop();
}

void CliView::stop_recover()
{
    stop_recover_timer();
}

void CliView::progress_show(int maximum)
{
    progress_.begin(QStringLiteral("Reading the setup"), maximum);
}

void CliView::err_box(const QString& text)
{
    progress_.end();
    errors_ << one_line(text);
    err_line(one_line(text));
}

bool CliView::ask(const QString& text, int kind)
{
    if (kind != 0) {
        err_box(text);
        return false;
    }
    switch (question_kind(text)) {
    case Question::ConfirmsCommand: return true;
    case Question::WritesInstrument:
        if (!answers_.dry_run)
            return true;
        if (on_write_question)
            on_write_question();
        return false;
    case Question::Retries: return false;
    case Question::Warns:
        if (answers_.yes) {
            err_line(one_line(text) + QStringLiteral(" YES"));
            return true;
        }
        refused_ = true;
        err_box(one_line(text) + QStringLiteral(" Refused: give --yes to answer YES."));
        return false;
    }
    return false;
}

void CliSink::show_error(const QString& text)
{
    err_line(one_line(text));
}

void CliSink::show_plain(const QString& text)
{
    err_line(one_line(text));
}

} // namespace qv::cli
