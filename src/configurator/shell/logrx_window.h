#pragma once
// The "DATALOGGER" window: while it is open the serial line carries text
// lines from the instrument, which it writes to the chosen file.

#include "link/configurator_state.h"

#include <QDialog>
#include <QFile>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qv {

class TFlogrx : public QDialog {
    Q_OBJECT
public:
    // `state` carries port_released and logger_window_active; the caller set
    // port_released before opening.
    TFlogrx(ConfiguratorState& state, const QString& target_file, QWidget* owner);
    ~TFlogrx() override;

    // A batch of characters taken from the receive buffer.
    void ricevi(const QByteArray& chars);

    int righe() const { return lines_; }
    const QByteArray& in_sospeso() const { return pending_; }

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
    bool write_line(const QByteArray& line);

    ConfiguratorState& state_;
    QFile file_;
    QByteArray pending_;
    int lines_ = 0;
    bool released_ = false;
};

} // namespace qv
