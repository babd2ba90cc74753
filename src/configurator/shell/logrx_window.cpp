/*
 * Writes the text lines arriving on the serial line to a file and shows how many were written.
 * Batches enter through ricevi, which cuts them at each LF and hands the lines to write_line; an
 * unfinished tail waits in pending_. A batch that completes a line restarts the Texit pause timer,
 * and when that runs out the file is closed and EXIT is enabled again. The shared state flags are
 * cleared on the way out, by done or else by the destructor.
 */
#include "shell/logrx_window.h"

#include "model/app_log.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace qv {

// The window deletes itself on close, so it must be created with new and not used afterwards.
TFlogrx::TFlogrx(ConfiguratorState& state, const QString& target_file, QWidget* owner)
    : QDialog(owner), state_(state), file_(target_file)
{
    setObjectName("TFlogrx");
    setWindowTitle(QStringLiteral("DATALOGGER"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(true);
    setFont(f);
    setFixedSize(466, 123);

    PB1 = new QProgressBar(this);
    PB1->setObjectName("PB1");
    PB1->setGeometry(12, 12, 321, 65);
    PB1->setRange(0, 100);
    PB1->setValue(0);
    PB1->setTextVisible(false);

    auto* caption = new QLabel(QStringLiteral("Received Line: "), this);
    caption->setGeometry(12, 88, 150, 24);
    lbnline = new QLabel(QStringLiteral("0"), this);
    lbnline->setObjectName("lbnline");
    lbnline->setGeometry(162, 88, 120, 24);

    btExitlog = new QPushButton(QStringLiteral("EXIT"), this);
    btExitlog->setObjectName("btExitlog");
    btExitlog->setGeometry(346, 12, 108, 65);
    connect(btExitlog, &QPushButton::clicked, this, &QDialog::accept);

    Texit = new QTimer(this);
    Texit->setObjectName("Texit");
    Texit->setInterval(500);
    Texit->setSingleShot(false);
    connect(Texit, &QTimer::timeout, this, &TFlogrx::Texit_timeout);
}

// Covers a window destroyed without passing through done. After done the flags are left alone, as
// they may have been set again by then.
TFlogrx::~TFlogrx()
{
    if (!released_) {
        state_.port_released.store(false);
        state_.logger_window_active = false;
    }
}

void TFlogrx::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (auto* owner = parentWidget()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, owner->palette().color(QPalette::Window));
        setPalette(p);
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    // Emitted while showing, so a receiver must be connected before the window is shown.
    emit stopRecoverTimer();
    pending_.clear();
    lines_ = 0;
    lbnline->setText(QStringLiteral("0"));
    state_.logger_window_active = true;
    if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        scrivi_log(QStringLiteral("Errore: DATALOGGER (") + file_.errorString() + QLatin1Char(')'));
}

void TFlogrx::ricevi(const QByteArray& chars)
{
    pending_ += chars;
    bool found = false;
    qsizetype lf;
    while ((lf = pending_.indexOf('\n')) >= 0) {
        // A received line ends with CR LF: drop both.
        const QByteArray line = pending_.left(std::max<qsizetype>(lf - 1, 0));
        pending_.remove(0, lf + 1);
        found = true;
        if (write_line(line))
            lbnline->setText(QString::number(++lines_));
    }
    // Each completed line starts the 500 ms pause afresh; a batch without LF leaves it running.
    if (found) {
        btExitlog->setEnabled(false);
        Texit->start();
        if (PB1->maximum() != 0)
            PB1->setRange(0, 0); // marquee while lines keep coming
    }
}

bool TFlogrx::write_line(const QByteArray& line)
{
    // A line after the pause closed the file is appended rather than lost.
    if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        scrivi_log(QStringLiteral("Errore: DATALOGGER (") + file_.errorString() + QLatin1Char(')'));
        return false;
    }
    // The flush hands each line to the system at once, so a write error shows up on the line that
    // caused it.
    if (file_.write(line + "\r\n") < 0 || !file_.flush()) {
        scrivi_log(QStringLiteral("Errore: DATALOGGER (") + file_.errorString() + QLatin1Char(')'));
        return false;
    }
    return true;
}

void TFlogrx::Texit_timeout()
{
    btExitlog->setEnabled(true);
    PB1->setRange(0, 100);
    PB1->setValue(100);
    file_.close();
    Texit->stop();
}

// EXIT and Esc both end here. released_ tells the destructor that the flags are already cleared.
void TFlogrx::done(int r)
{
    state_.port_released.store(false);
    state_.logger_window_active = false;
    released_ = true;
    Texit->stop();
    file_.close();
    QDialog::done(r);
}

} // namespace qv
