/*
 * Shows a datalogger download while it runs. Received characters enter through ricevi(), which
 * hands them to the MemoryDownload and restarts a quiet timer whenever a line comes in. While
 * lines keep coming EXIT is locked and the bar runs as a marquee; half a second without one
 * unlocks EXIT, fills the bar and pauses the download. Each window enters itself in a shared list
 * when made and leaves it when destroyed, so that an owner can find its own.
 */
#include "shell/dialogs/logrx_window.h"

#include <QCoreApplication>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace qv {

namespace {

// Made and destroyed on the window thread only.
QList<TFlogrx*>& made_windows()
{
    static QList<TFlogrx*> windows;
    return windows;
}

} // namespace

QList<TFlogrx*> TFlogrx::open_windows(const QObject* owner)
{
    QList<TFlogrx*> held;
    // The search climbs from each window's parent, so an owner several levels up is found too. A
    // null owner matches nothing.
    for (TFlogrx* w : made_windows())
        for (const QObject* o = w->parent(); o; o = o->parent())
            if (o == owner) {
                held << w;
                break;
            }
    return held;
}

TFlogrx::TFlogrx(std::unique_ptr<MemoryDownload> download, QWidget* owner)
    : QDialog(owner), download_(std::move(download))
{
    made_windows() << this;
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

    auto* caption = new QLabel(QCoreApplication::translate("qv", "Received Line: "), this);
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
    // The timer would repeat, so Texit_timeout() stops it itself.
    Texit->setSingleShot(false);
    connect(Texit, &QTimer::timeout, this, &TFlogrx::Texit_timeout);
    connect(download_.get(), &MemoryDownload::lineWritten, this,
            [this](int n) { lbnline->setText(QString::number(n)); });
}

TFlogrx::~TFlogrx()
{
    made_windows().removeOne(this);
    // done() finishes the download as well; this call covers a window destroyed without being
    // closed.
    download_->finish();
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
    emit stopRecoverTimer();
    // Lines may have been taken before the window was shown, so the count starts from the
    // download's own figure.
    lbnline->setText(QString::number(download_->lines()));
}

void TFlogrx::ricevi(const QByteArray& chars)
{
    const int before = download_->lines();
    download_->take(chars);
    // A piece such as "12;3" that completes no line and holds no line feed leaves timer and button
    // alone. A line feed counts as activity even if no line was written for it.
    if (download_->lines() == before && !chars.contains('\n'))
        return;
    btExitlog->setEnabled(false);
    // Starting a running timer begins its 500 ms anew, so it fires only after a pause that long
    // since the last line.
    Texit->start();
    if (PB1->maximum() != 0)
        PB1->setRange(0, 0); // marquee while lines keep coming
}

void TFlogrx::Texit_timeout()
{
    btExitlog->setEnabled(true);
    // A real range ends the marquee, and the value of 100 then shows the bar full. The next line
    // turns it back into a marquee.
    PB1->setRange(0, 100);
    PB1->setValue(100);
    download_->pause();
    Texit->stop();
}

// accept() and reject() both end here, so the timer is stopped and the download finished whichever
// way the dialog closes.
void TFlogrx::done(int r)
{
    Texit->stop();
    download_->finish();
    QDialog::done(r);
}

} // namespace qv
