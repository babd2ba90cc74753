/*
 * Arranges the fieldbus controls for the selected hardware and keeps the RS485 and fieldbus
 * address fields in step. lay_out() takes a row from the build's layouts and sets visibility, baud
 * rates, the address limit and which address field is live. An edit in the live field is brought
 * into range, written to the instrument and copied to the other address controls. The two live
 * flags also act as a lock while the code itself changes those fields.
 */
#include "shell/pages/fieldbus.h"

#include "builds/fieldbus_layouts.h"
#include "shell/kit/page_values.h"
#include "shell/pages/pages_base.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qv {

FieldbusControls::FieldbusControls(PagesBase& pages)
    : pages_(pages), layouts_(fieldbus_layouts(pages.state_.build))
{
}

int FieldbusControls::lay_out()
{
    PagesBase& p = pages_;
    const auto* hw = p.w<QComboBox>("cbhardware");
    const int type = hw ? hw->currentIndex() : 0;
    // The limit that holds when no row matches the hardware type and model prefix; the live flags
    // then keep their earlier state.
    max_address_ = 32;
    if (const FieldbusRow* row = fieldbus_row(layouts_, type, p.state_.model_prefix)) {
        // The hidden names come second, so a control in both lists ends up hidden.
        for (const auto& [names, on] : {std::pair {&row->shown, true}, std::pair {&row->hidden, false}})
            for (const char* n : *names)
                if (n)
                    if (QWidget* x = p.any(QLatin1String(n)))
                        x->setVisible(on);
        if (row->bauds.front()) {
            QStringList bauds;
            for (const char* b : row->bauds)
                if (b)
                    bauds << QLatin1String(b);
            p.refill("CBBaudField", bauds, layouts_.baud_code);
        }
        max_address_ = row->max_address;
        rs485_live_ = row->address == AddressPort::Rs485;
        fieldbus_live_ = row->address == AddressPort::Fieldbus;
    }
    name_ = hw ? hw->currentText() : QString();
    // Without a value of its own to show, the baud list starts at its first rate.
    if (layouts_.baud_code < 0)
        if (auto* f = p.w<QComboBox>("CBBaudField")) {
            // Selecting the first rate is only a display default, so it must not be signalled as a
            // user's choice. An empty list gets -1, no selection.
            const QSignalBlocker quiet(f);
            f->setCurrentIndex(f->count() > 0 ? 0 : -1);
        }
    return type;
}

void FieldbusControls::show_address(const QString& v)
{
    for (const char* n : {"Eaddress", "EAddress2", "Echannel", "lbaddress"})
        pages_.set_text(n, v);
    attach_address_events();
}

// Hardware index 0 makes the RS485 field live, any other index the fieldbus one. A missing
// hardware box counts as RS485.
void FieldbusControls::attach_address_events()
{
    const auto* hw = pages_.w<QComboBox>("cbhardware");
    const bool fieldbus = hw && hw->currentIndex() != 0;
    fieldbus_live_ = fieldbus;
    rs485_live_ = !fieldbus;
}

void FieldbusControls::wire_address_fields()
{
    for (const char* a : {"EAddress2", "Echannel"})
        if (auto* e = pages_.w<QLineEdit>(QLatin1String(a)))
            QObject::connect(e, &QLineEdit::textChanged, &pages_, [this, e] { on_address(e); });
}

void FieldbusControls::on_address(QLineEdit* field)
{
    PagesBase& p = pages_;
    const bool rs485 = field->objectName() == QLatin1String("EAddress2");
    if (!(rs485 ? rs485_live_ : fieldbus_live_))
        return;
    // The field's own restatement below comes back here: it must not write again.
    rs485_live_ = fieldbus_live_ = false;
    const auto n = as_integer(field->text());
    if (!n) {
        attach_address_events();
        return; // nothing to take yet (a field being typed in)
    }
    qlonglong a = *n;
    // With a limit of 32, 40 becomes 1. An RS485 address of 0 becomes 32, while a fieldbus 0 stays
    // 0.
    if (a > max_address_)
        a = 1;
    if (rs485 && a == 0)
        a = max_address_;
    field->setText(QString::number(a));
    QString& snapshot = p.host_.address_snapshot();
    // The snapshot is used up by the first match, so entering the same address again later does
    // write it.
    if (!snapshot.isEmpty() && field->text() == snapshot) {
        // Opening the page fires these events; they change nothing.
        snapshot.clear();
        attach_address_events();
        return;
    }
    p.aggiorna_valore(p.state_.profile().address_code, field->text(), 1);
    // Both flags are still off, so the copy into the other field returns early in its own handler
    // and causes no second write. They come back on only after the last text is set.
    if (auto* other = p.w<QLineEdit>(rs485 ? "Echannel" : "EAddress2"))
        other->setText(field->text());
    p.set_text("Eaddress", field->text());
    p.set_text("lbaddress", field->text());
    attach_address_events();
}

} // namespace qv
