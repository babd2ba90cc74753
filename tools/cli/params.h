#pragma once
// The instrument's parameters as a script sees them: by the name of the
// definition file (the catalogue's name in builds A and B), with a weight
// shown in its channel's decimals as the pages show it, and a typed value
// checked and stored the way a page's edit is before it is written.

#include "builds/bindings.h"
#include "link/configurator_state.h"
#include "model/parameter_model.h"
#include "weighing/settings_compare.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv::cli {

// The listing and its comparison are the windows' own (weighing/settings_compare.h).
using compare::apply_channel_decimals;
using compare::differences;
using compare::Difference;
using compare::entry_named;
using compare::listed_entries;
using compare::Section;
using compare::section_name;
using compare::section_of;
using compare::Shown;
using compare::shown_parameters;
using compare::shown_value;
using compare::without_unsaved;

// A typed value made ready the way the page's control makes it, then
// checked, stored in the image, and found changed or not. Nothing is sent.
struct Prepared {
    int entry = -1;
    bool send = false;          // differs from the value held: to be written
    std::optional<codec::Value> value; // what the text was read as, to be written
    bool marks_unsaved = false; // its acknowledgement marks its group not saved
    QString refusal;            // why it was refused (shown to the user); empty when good
};
Prepared prepare_value(ParameterModel& model, const ConfiguratorState& state, int entry, const QString& typed);

// One line each: name, left value, right value ("-" where a side has none).
QStringList difference_lines(const std::vector<Difference>& list);

// Listings for scripts and spreadsheets.
QStringList as_text(const std::vector<Shown>& list);
QStringList as_csv(const std::vector<Shown>& list);
QString as_json(const std::vector<Shown>& list, const QString& header_fields);
QString json_string(const QString& s);
QString csv_field(const QString& s);

} // namespace qv::cli
