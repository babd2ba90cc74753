/*
 * Chooses a build's layout table, then the row for a fieldbus type and model; callers do the two
 * steps in that order.
 */
#include "builds/fieldbus_layouts.h"

namespace qv {

const FieldbusLayouts& fieldbus_layouts_a();
const FieldbusLayouts& fieldbus_layouts_b();
const FieldbusLayouts& fieldbus_layouts_c();

const FieldbusLayouts& fieldbus_layouts(Build build)
{
    switch (build) {
    case Build::A: return fieldbus_layouts_a();
    case Build::B: return fieldbus_layouts_b();
    case Build::C: return fieldbus_layouts_c();
    }
    return fieldbus_layouts_a();
}

const FieldbusRow* fieldbus_row(const FieldbusLayouts& layouts, int type, const QString& model_prefix)
{
    const FieldbusRow* general = nullptr;
    for (const FieldbusRow& row : layouts.rows) {
        if (row.type != type)
            continue;
        // The first general row is only remembered and the scan goes on, because the model's own
        // row may come later and must win.
        if (!row.model)
            general = general ? general : &row;
        else if (model_prefix == QLatin1String(row.model))
            return &row;
    }
    return general;
}

} // namespace qv
