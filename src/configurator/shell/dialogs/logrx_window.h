#pragma once
// The "DATALOGGER" window: while it is open the serial line carries text
// lines from the instrument, which it writes to the chosen file.

#include "weighing/memory_download.h"

#include <memory>

#include <QDialog>
#include <QList>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qv {

class TFlogrx : public QDialog {
    Q_OBJECT
public:
    // Shows a started download; the window owns it and ends it (the port
    // given back) however the window goes.
    TFlogrx(std::unique_ptr<MemoryDownload> download, QWidget* owner);
    ~TFlogrx() override;

    // A batch of characters taken from the receive buffer.
    void ricevi(const QByteArray& chars);

    int righe() const { return download_->lines(); }
    const QByteArray& in_sospeso() const { return download_->pending(); }
    MemoryDownload& download() { return *download_; }

    // The download windows not yet destroyed that `owner` holds: the
    // program's close ends them. Each window enters the list when made.
    static QList<TFlogrx*> open_windows(const QObject* owner);

    QProgressBar* PB1;
    QLabel* lbnline;
    QPushButton* btExitlog;
    QTimer* Texit;

signals:
    // The connection-recovery timer must not reopen the port meanwhile.
    void stopRecoverTimer();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void Texit_timeout();

    std::unique_ptr<MemoryDownload> download_;
};

} // namespace qv
