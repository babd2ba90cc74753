#pragma once
// The instrument's parameters as a script sees them: by the name of the
// definition file (the catalogue's name in builds A and B), with a weight
// shown in its channel's decimals as the pages show it, and a typed value
// checked and stored the way a page's edit is before it is written.

#include "builds/bindings.h"
#include "link/configurator_state.h"
#include "model/parameter_model.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv::cli {

enum class Section { Setup, Configuration, Data, Other };
const char* section_name(Section s);
Section section_of(const ParameterModel& model, int entry);

// Each channel's decimals from its Decimals parameter, as the pages set them
// once the setup is read (the live data and the weights shown depend on them).
void apply_channel_decimals(ParameterModel& model, const ConfiguratorState& state);

// The entry a name stands for: the one its code is bound to, else the first
// entry of that name. None for an unknown name and for the fillers.
std::optional<int> entry_named(const ParameterModel& model, const QString& name);

// Entries a listing shows: every named entry that holds a value, in file
// order, up to the end of `last` (the block sections by default).
std::vector<int> listed_entries(const ParameterModel& model, Section last = Section::Data);

// How the pages show the entry's value: a weight with its channel's
// decimals, anything else as the instrument holds it.
QString shown_value(const ParameterModel& model, const ConfiguratorState& state, int entry);

struct Shown {
    QString name;
    QString value; // as shown
    QString raw;   // as the instrument holds it: differences are found by it
    Section section;
};
std::vector<Shown> shown_parameters(const ParameterModel& model, const ConfiguratorState& state,
                                    Section last = Section::Data);

// A typed value made ready the way the page's control makes it, then
// checked, stored in the image, and found changed or not. Nothing is sent.
struct Prepared {
    int entry = -1;
    bool send = false;          // differs from the value held: to be written
    bool marks_unsaved = false; // its acknowledgement marks its group not saved
    QString refusal;            // why it was refused (shown to the user); empty when good
};
Prepared prepare_value(ParameterModel& model, const ConfiguratorState& state, int entry, const QString& typed);

// Leaves out what a backup file does not hold: the configuration's first
// entries (firmware and command), which are never saved.
std::vector<Shown> without_unsaved(const ParameterModel& model, std::vector<Shown> list);

// Differences between two listings of the same kind of parameters, by name.
struct Difference {
    QString name;
    QString left, right; // empty where a side has no such parameter
};
std::vector<Difference> differences(const std::vector<Shown>& left, const std::vector<Shown>& right);
// One line each: name, left value, right value ("-" where a side has none).
QStringList difference_lines(const std::vector<Difference>& list);

// Listings for scripts and spreadsheets.
QStringList as_text(const std::vector<Shown>& list);
QStringList as_csv(const std::vector<Shown>& list);
QString as_json(const std::vector<Shown>& list, const QString& header_fields);
QString json_string(const QString& s);
QString csv_field(const QString& s);

} // namespace qv::cli
