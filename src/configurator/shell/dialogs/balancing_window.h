#pragma once
// TForm_balancing: the cells balanced with a sample weight put on each in
// turn, or their factors typed. The window only shows and starts the
// balancing steps (weighing/balancing.h). It is made afresh on every
// opening and freed when closed; it does not close while a step waits for
// the instrument.

#include "weighing/balancing.h"

#include <QDialog>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qv {

class PageHost;

// What the window needs of the pages besides the link.
struct BalancingPages {
    std::function<int()> cells;
    std::function<double()> full_scale;     // display units
    std::function<double(int)> factor;      // held factor of cell 0..7
    std::function<void(int, QString)> write_factor; // cell 0..7, "0.0000" text
};

class TForm_balancing : public QDialog {
    Q_OBJECT
public:
    TForm_balancing(QWidget* owner, PageHost& host, Balancing* balancing, BalancingPages pages);

    Balancing& balancing() { return *balancing_; }

    QTabWidget* Tab_Cal;
    QWidget* Page1;
    QWidget* Page2;
    QLabel* lbweight1;
    QLineEdit* EpesoCamp;
    QPushButton* bt_zero;
    QPushButton* Bt_Set;
    QGroupBox* GB_celle_eq;
    QPushButton* bt_send;
    QLabel* Lbalfact;
    std::array<QLabel*, 8> lbcell {};
    std::array<QLineEdit*, 8> e_fact {};
    QPushButton* btcalibrate;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void bt_zeroClick();
    void Bt_SetClick();
    void bt_sendClick();
    void Page2Show();
    void e_factExit(int i);
    void show_cell();
    // The window takes nothing while a step waits for the instrument.
    void hold(bool on);

    PageHost& host_;
    Balancing* balancing_;
    BalancingPages pages_;
    bool closing_ = false;
};

} // namespace qv
