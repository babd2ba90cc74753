/*
 * Turns key presses and releases on the main window into service actions. The modifier is worked
 * out once, the factory page reacts first, and then presses alone go on, either emitting a signal
 * of the form or showing and hiding widgets looked up by name. The analogue calibration also
 * starts a read over the link, which this object owns.
 */
#include "shell/window/service_keys.h"

#include "weighing/store.h"

#include "link/link.h"
#include "shell/window/main_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QToolButton>

namespace qv {

ServiceKeys::ServiceKeys(TForm1& form, ConfiguratorState& state, Link& link)
    : form_(form), state_(state), link_(link)
{
}

bool ServiceKeys::handle(QKeyEvent* k, bool press)
{
    // The keypad flag is masked out so it cannot spoil the exact comparison below; Ctrl with Shift
    // still fails it.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool service = mods == Qt::ControlModifier; // the service modifier, held alone

    // Ahead of the press test, because a release must get through to bring the load button back.
    // The key is not consumed by this.
    if (form_.current_page == 13)
        factory_reset_button(press, service);
    if (!press)
        return false;

    if (k->key() == Qt::Key_F5) {
        emit form_.searchRequested();
        return true;
    }
    if (!service)
        return false;
    switch (k->key()) {
    case Qt::Key_F6:
        emit form_.dataWindowRequested();
        return true;
    case Qt::Key_F7:
        swap_factory_button();
        return true;
    case Qt::Key_F8:
        open_analog_calibration();
        return true;
    default:
        return false;
    }
}

void ServiceKeys::factory_reset_button(bool press, bool service)
{
    auto* load = form_.widgets().get<QWidget>("bt_Load");
    auto* reset = form_.widgets().get<QWidget>("btresetcal");
    if (!load || !reset)
        return;
    // The reset shows while the modifier goes down; any key let go brings the load button back.
    if (press && service) {
        reset->show();
        load->hide();
    } else if (!press) {
        load->show();
        reset->hide();
    }
}

void ServiceKeys::swap_factory_button()
{
    // The factory page without the marker file.
    auto* b12 = form_.button("Button12");
    auto* b13 = form_.button("Button13");
    if (b12 && b13) {
        // isHidden() reads the button's own flag, so the swap works even while its parent is not
        // on screen.
        const bool to_factory = b13->isHidden();
        b13->setVisible(to_factory);
        b12->setVisible(!to_factory);
    }
}

ServiceKeys::~ServiceKeys() = default;

void ServiceKeys::open_analog_calibration()
{
    auto* group = form_.widgets().get<QWidget>("Gbanacal");
    // A group already showing ends the call, so a repeated F8 does not replace the read in
    // trim_read_.
    if (!group || !group->isHidden())
        return;
    group->show();
    if (auto* set = form_.widgets().get<QWidget>("GB_Set"))
        set->setEnabled(false);
    form_.SP1->setEnabled(false);
    form_.SP2->setEnabled(false);
    // The trims come back onto the pages as they are answered.
    trim_read_ = std::make_unique<TrimRead>(link_, state_.profile());
    trim_read_->start();
}

} // namespace qv
