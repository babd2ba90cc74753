#pragma once
// What the communication page shows for each fieldbus the factory options can
// fit: which controls appear and which go, the fieldbus's own baud rates, its
// address range and which address field takes the technician's edits. The
// pages read the row of the fitted fieldbus; the rows only name controls.

#include "builds/variant.h"

#include <QString>

#include <array>
#include <span>

namespace qv {

// The address field a fieldbus type writes the instrument's address from.
enum class AddressPort {
    None,     // neither: the address is not the fieldbus's business
    Rs485,    // the RS485 group's field
    Fieldbus, // the network group's field
};

struct FieldbusRow {
    int type;          // the fieldbus box's index
    const char* model; // the only model prefix the row is for; nullptr: every model without a row of its own
    // Unused slots stay null; a control in neither list keeps its state.
    std::array<const char*, 20> shown {};
    std::array<const char*, 20> hidden {};
    int max_address = 32;
    // Build C leaves it None: its two address fields write parameters of
    // their own and are always live.
    AddressPort address = AddressPort::None;
    // The fieldbus's baud rates, as the list shows them; none: the list stays as it is.
    std::array<const char*, 8> bauds {};
};

struct FieldbusLayouts {
    std::span<const FieldbusRow> rows;
    // The code whose value the refilled baud list shows; -1: the list starts
    // at its first item each time the page is laid out.
    int baud_code = -1;
};

const FieldbusLayouts& fieldbus_layouts(Build build);
// The row of `type` for the model: the model's own row first; null when the
// table has none for it.
const FieldbusRow* fieldbus_row(const FieldbusLayouts& layouts, int type, const QString& model_prefix);

} // namespace qv
