/*
 * Walks the technician through balancing: one tab takes a sample weight and loads the cells one
 * after another, the other shows the factors as text to be typed over. The Balancing object does
 * the steps and talks to the instrument; the window turns its outcomes into messages and button
 * states. On the first tab Set must succeed before Load opens. The handlers turn back while
 * Balancing is busy, and so does closing. Typed factors go out through the callbacks in
 * BalancingPages, not through Balancing.
 */
#include "shell/dialogs/balancing_window.h"

#include "shell/kit/page_host.h"
#include "shell/kit/page_values.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace qv {

namespace {

// Four decimals with a point whatever the locale, so 1 reads "1.0000": six characters, just what
// the factor fields accept.
QString factor_text(double f)
{
    return QString::number(f, 'f', 4);
}

} // namespace

TForm_balancing::TForm_balancing(QWidget* owner, PageHost& host, Balancing* balancing, BalancingPages pages)
    : QDialog(owner), host_(host), balancing_(balancing), pages_(std::move(pages))
{
    // The window becomes the owner: the balancing object is freed with it, so a reference got from
    // balancing() must not outlive the window.
    balancing_->setParent(this);
    setObjectName("TForm_balancing");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qv_text("Balancing"));
    setFixedSize(380, 270);

    Tab_Cal = new QTabWidget(this);
    Tab_Cal->setObjectName("Tab_Cal");
    Tab_Cal->setGeometry(8, 8, 364, 254);

    Page1 = new QWidget;
    Page1->setObjectName("Page1");
    Tab_Cal->addTab(Page1, qv_text("Automatic"));
    lbweight1 = new QLabel(qv_text("WEIGHT"), Page1);
    lbweight1->setObjectName("lbweight1");
    lbweight1->setGeometry(20, 14, 140, 22);
    EpesoCamp = new QLineEdit(Page1);
    EpesoCamp->setObjectName("EpesoCamp");
    EpesoCamp->setMaxLength(9);
    EpesoCamp->setGeometry(20, 40, 130, 30);
    EpesoCamp->setText(balancing_->sample_text(QStringLiteral("0.0")).value_or(QStringLiteral("0.0")));
    bt_zero = new QPushButton(qv_text("Zero"), Page1);
    bt_zero->setObjectName("bt_zero");
    bt_zero->setGeometry(164, 40, 82, 30);
    Bt_Set = new QPushButton(qv_text("Set"), Page1);
    Bt_Set->setObjectName("Bt_Set");
    Bt_Set->setGeometry(256, 40, 82, 30);
    GB_celle_eq = new QGroupBox(Page1);
    GB_celle_eq->setObjectName("GB_celle_eq");
    GB_celle_eq->setGeometry(20, 90, 318, 110);
    bt_send = new QPushButton(qv_text("Load"), GB_celle_eq);
    bt_send->setObjectName("bt_send");
    bt_send->setGeometry(104, 44, 110, 34);
    // Load stays shut until Bt_SetClick has an accepted sample weight.
    bt_send->setEnabled(false);
    show_cell();

    Page2 = new QWidget;
    Page2->setObjectName("Page2");
    Tab_Cal->addTab(Page2, qv_text("Manual"));
    Lbalfact = new QLabel(qv_text("Balancing Factor"), Page2);
    Lbalfact->setObjectName("Lbalfact");
    Lbalfact->setGeometry(20, 10, 200, 22);
    // Two rows of four: i = 5 gives x = 20 + 1 * 82 = 102 and y = 40 + 1 * 62 = 102. The captions
    // count from 1, the arrays and callbacks from 0.
    for (int i = 0; i < 8; ++i) {
        const int x = 20 + (i % 4) * 82;
        const int y = 40 + (i / 4) * 62;
        auto* l = new QLabel(QString::number(i + 1), Page2);
        // The eighth label's name has a capital L, unlike the other seven; a lookup by name must
        // spell it so.
        l->setObjectName(i == 7 ? QStringLiteral("Lbcell8") : QStringLiteral("lbcell%1").arg(i + 1));
        l->setGeometry(x, y, 70, 20);
        l->setAlignment(Qt::AlignCenter);
        // Label and field stay hidden until Page2Show knows how many cells there are; e_factExit
        // ignores a hidden field.
        l->hide();
        lbcell[std::size_t(i)] = l;
        auto* e = new QLineEdit(QStringLiteral("0.0000"), Page2);
        e->setObjectName(QStringLiteral("e_fact%1").arg(i + 1));
        e->setMaxLength(6);
        e->setGeometry(x, y + 22, 70, 28);
        e->hide();
        e_fact[std::size_t(i)] = e;
        connect(e, &QLineEdit::editingFinished, this, [this, i] { e_factExit(i); });
    }
    // Kept as the instrument's own window has it: the factors go out as each field is left.
    btcalibrate = new QPushButton(qv_text("Set"), Page2);
    btcalibrate->setObjectName("btcalibrate");
    btcalibrate->setGeometry(256, 180, 82, 30);

    connect(bt_zero, &QPushButton::clicked, this, [this] { bt_zeroClick(); });
    connect(Bt_Set, &QPushButton::clicked, this, [this] { Bt_SetClick(); });
    connect(bt_send, &QPushButton::clicked, this, [this] { bt_sendClick(); });
    // The factors are read each time the second tab comes to the front, not when the window is
    // made.
    connect(Tab_Cal, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            Page2Show();
    });

    // Centre on centre: rect().center() of a 380 by 270 window is (189, 134), taken off the
    // owner's centre. Without an owner the place is left to the window system.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void TForm_balancing::show_cell()
{
    GB_celle_eq->setTitle(qv_text("Cell %1").arg(balancing_->cell()));
}

void TForm_balancing::hold(bool on)
{
    // Every input sits inside the tab control, so disabling it shuts them all at once. The title
    // bar still works, which is why closeEvent and reject look at busy() themselves.
    Tab_Cal->setEnabled(!on);
}

void TForm_balancing::bt_zeroClick()
{
    if (balancing_->busy())
        return;
    if (!balancing_->zero())
        host_.ask(qv_text("Weight is not stable!"), 1);
}

void TForm_balancing::Bt_SetClick()
{
    if (balancing_->busy())
        return;
    // Answering no closes the whole window, it does not just cancel this step.
    if (!host_.ask(qv_text("This will eliminate the previous balancing.") + u'\n' + qv_text("Are you sure to continue?"), 0)) {
        close();
        return;
    }
    // A refused text changes nothing here: the field and the buttons stay open for another try.
    const auto sample = balancing_->set(EpesoCamp->text(), pages_.full_scale());
    if (!sample) {
        host_.ask(qv_text("Invalid number!"), 1);
        return;
    }
    // From here the weight is fixed for all the cells: the field shows the text set() returned,
    // and weight, Set and Zero stay locked for as long as this window lives.
    EpesoCamp->setText(*sample);
    EpesoCamp->setEnabled(false);
    Bt_Set->setEnabled(false);
    bt_zero->setEnabled(false);
    bt_send->setEnabled(true);
    show_cell();
}

void TForm_balancing::bt_sendClick()
{
    if (balancing_->busy())
        return;
    hold(true);
    const Balancing::Load load = balancing_->load();
    // Released before any message is shown, so that no outcome can leave the window disabled.
    hold(false);
    using O = Balancing::LoadOutcome;
    // Outcomes that return leave the group title as it was; those that break go on to show_cell(),
    // since the cell in turn may have changed.
    switch (load.outcome) {
    case O::Ended: return;
    case O::NotStable: host_.ask(qv_text("Weight is not stable!"), 1); return;
    case O::NoAnswer:
        host_.ask(qv_text("Cell %1 Not loaded!").arg(load.cell) + u'\n' + qv_text("No answer from the instrument!"), 1);
        return;
    case O::Loaded:
        host_.ask(qv_text("Cell %1 loaded!").arg(load.cell), 2);
        // After the last cell there is nothing more to load, so the button goes away.
        if (balancing_->phase() == Balancing::Phase::Finished) {
            bt_send->setEnabled(false);
            bt_send->hide();
        }
        break;
    case O::Failed: host_.ask(qv_text("Balancing error! Restart the procedure!"), 1); break;
    case O::NotLoaded: host_.ask(qv_text("Cell %1 Not loaded!").arg(load.cell), 2); break;
    }
    show_cell();
}

void TForm_balancing::Page2Show()
{
    if (balancing_->busy())
        return;
    hold(true);
    const auto factors = balancing_->read_factors();
    hold(false);
    const int cells = pages_.cells();
    for (int i = 0; i < 8; ++i) {
        const auto k = std::size_t(i);
        const bool fitted = i < cells;
        lbcell[k]->setVisible(fitted);
        e_fact[k]->setVisible(fitted);
        // A factor that was not read leaves the field's earlier text. Fields beyond the fitted
        // cells are hidden and not filled.
        if (fitted && factors[k])
            e_fact[k]->setText(factor_text(*factors[k]));
    }
}

void TForm_balancing::e_factExit(int i)
{
    QLineEdit* e = e_fact[std::size_t(i)];
    // isHidden() is true only for a field hidden itself, not for one whose tab is at the back. An
    // edit that ends because the user changes tab therefore passes this test.
    if (balancing_->busy() || e->isHidden())
        return;
    const FactorEntry entry = Balancing::factor_entry(e->text());
    // The held factor goes back into the field before the message: a message that takes the focus
    // can end the edit a second time, and the refused text must be gone by then.
    if (!entry.factor) {
        // The factor held stays: a value one register cannot carry is never sent.
        e->setText(factor_text(pages_.factor(i)));
        host_.ask(qv_text("Invalid number!") + QStringLiteral(" :") + entry.refused, 1);
        return;
    }
    e->setText(entry.shown);
    pages_.write_factor(i, entry.shown);
}

void TForm_balancing::closeEvent(QCloseEvent* e)
{
    if (balancing_->busy()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e); // through reject()
}

void TForm_balancing::reject()
{
    if (balancing_->busy())
        return;
    // Closing by the title bar, by close() or by Escape comes through here, and the flag lets
    // balancing_->close() run only once.
    if (!closing_) {
        closing_ = true;
        balancing_->close();
    }
    QDialog::reject();
    // Escape hides the window without a close event: it goes all the same.
    deleteLater();
}

} // namespace qv
