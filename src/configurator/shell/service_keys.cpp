/*
 * Turns key events into service actions on the main form: a search, the data window, a swap of two
 * buttons and the analog calibration group. handle() takes both presses and releases and returns
 * true only for a key it has used, so the caller can pass the others on. F5 works with any
 * modifiers, while F6 to F8 need Control held alone.
 */
#include "shell/service_keys.h"

#include "shell/link_control.h"
#include "shell/main_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QToolButton>

namespace qv {

ServiceKeys::ServiceKeys(TForm1& form, ConfiguratorState& state, LinkControl& link)
    : form_(form), state_(state), link_(link)
{
}

bool ServiceKeys::handle(QKeyEvent* k, bool press)
{
    // Keypad keys carry an extra flag that would make the exact comparison with Control fail.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool service = mods == Qt::ControlModifier; // the service modifier, held alone

    // Comes before the press test because a release must restore the load button. It never marks
    // the event as used.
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
    auto* load = form_.findChild<QWidget*>("bt_Load");
    auto* reset = form_.findChild<QWidget*>("btresetcal");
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
        // isHidden() reports the button's own state, even while its parent isn't on screen.
        const bool to_factory = b13->isHidden();
        b13->setVisible(to_factory);
        b12->setVisible(!to_factory);
    }
}

void ServiceKeys::open_analog_calibration()
{
    auto* group = form_.findChild<QWidget*>("Gbanacal");
    // A group already open is left alone, so the trim values aren't read again.
    if (!group || !group->isHidden())
        return;
    group->show();
    if (auto* set = form_.findChild<QWidget*>("GB_Set"))
        set->setEnabled(false);
    form_.SP1->setEnabled(false);
    form_.SP2->setEnabled(false);
    for (int code : {state_.profile().trim.offset, state_.profile().trim.full_scale}) {
        QCoreApplication::processEvents();
        link_.read_parameter(code);
    }
}

} // namespace qv
