#pragma once
// The communication page as the fitted fieldbus has it, laid out from the
// build's table, and the two address fields (builds A and B): both show the
// instrument's address, and only the one of the port that carries it writes.

#include <QString>

class QLineEdit;

namespace qv {

struct FieldbusLayouts;
class PagesBase;

class FieldbusControls {
public:
    explicit FieldbusControls(PagesBase& pages);

    // Lays the page out for the fieldbus box's type; that type.
    int lay_out();
    int max_address() const { return max_address_; }
    // The fitted fieldbus as the box names it.
    const QString& name() const { return name_; }

    // The address on every field that shows it.
    void show_address(const QString& v);
    // Edits of the address field the fitted fieldbus uses are written.
    void wire_address_fields();

private:
    void attach_address_events();
    void on_address(QLineEdit* field);

    PagesBase& pages_;
    const FieldbusLayouts& layouts_;
    int max_address_ = 32;
    QString name_;
    bool rs485_live_ = true;
    bool fieldbus_live_ = false;
};

} // namespace qv
