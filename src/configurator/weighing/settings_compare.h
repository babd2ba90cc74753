#pragma once
// What a settings file would change: the parameters of a file and of the
// instrument (or the pages) as the pages show them, compared as values, and
// the compare itself, which reads the instrument without touching the image.
// The command-line tool and the Compare window both list through here, and
// the restore's question counts through here, so the three cannot disagree.

#include "builds/bindings.h"
#include "link/configurator_state.h"
#include "model/backup_file.h"
#include "model/parameter_model.h"
#include "weighing/procedure.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qv {

class BackupView;

namespace compare {

enum class Section { Setup, Configuration, Data, Other };
const char* section_name(Section s);
Section section_of(const ParameterModel& model, int entry);

// Each channel's decimals from its Decimals parameter, as the pages set them
// once the setup is read (the live data and the weights shown depend on them).
void apply_channel_decimals(ParameterModel& model, const ConfiguratorState& state);

// The binding that shows the entry as a weight, and the channel whose
// decimals it takes (channel 2's own only on a two-channel model, as the
// pages do; a capacity always its own channel's). `binding` is null for the
// live net weights, which no edit writes.
struct WeightBinding {
    const bind::Binding* binding = nullptr;
    int channel = 0;
};
std::optional<WeightBinding> weight_binding(const ParameterModel& model, const ConfiguratorState& state, int entry);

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
    int code = -1; // the parameter's code; -1 for a name without one
};
std::vector<Shown> shown_parameters(const ParameterModel& model, const ConfiguratorState& state,
                                    Section last = Section::Data);

// Leaves out what a backup file does not hold: the configuration's first
// entries (firmware and command), which are never saved.
std::vector<Shown> without_unsaved(const ParameterModel& model, std::vector<Shown> list);

// Differences between two listings of the same kind of parameters, by name.
struct Difference {
    QString name;
    QString left, right; // empty where a side has no such parameter
    int code = -1;
};
std::vector<Difference> differences(const std::vector<Shown>& left, const std::vector<Shown>& right);

// How many setup parameters a restore would change on the instrument: the
// image before the file came in against the image holding it. None when the
// image before held no setup to count against.
std::optional<int> setup_changes(const ParameterModel::Snapshot& before, const ParameterModel& after,
                                 const ConfiguratorState& state);

} // namespace compare

// The checks of a file before anything is read or written: the restore and
// the compare both make them here, so they refuse the same files with the
// same words.
struct SettingsFile {
    backup::Header header;
    QByteArray bytes;
    QString family;   // whose definition describes the file
    QString def_path; // that definition
};
struct SettingsFileCheck {
    std::optional<SettingsFile> file;
    QString shown; // the restore's message; empty for none
    QString why;   // for the log
};
SettingsFileCheck check_settings_file(const QString& path, const ParameterModel& model, const ConfiguratorState& state,
                                      bool online);

// Compare: what restoring `path` would change. Online the setup records are
// read afresh, as a backup reads them, and given back to the image as they
// were, so neither the image nor the pages change and nothing is written;
// offline the file is compared with the values on the pages (the setup and
// the saved configuration, which an offline restore replaces). The file is
// refused with the restore's messages before anything is read.
class CompareRead : public Procedure {
    Q_OBJECT
public:
    CompareRead(Link& link, ParameterModel& model, ConfiguratorState& state, BackupView& view, QString path,
                QObject* parent = nullptr);
    ~CompareRead() override;

    // Once it succeeded: each differing parameter with the instrument's value
    // (left) and the file's (right), in the instrument's order.
    const std::vector<compare::Difference>& differences() const { return differences_; }
    // It compared with the pages, no instrument being connected.
    bool offline() const { return offline_; }
    const QString& path() const { return path_; }

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("confronta"); }

private:
    void read_from(int record);
    void give_back();
    void compare_with(const QByteArray& setup);
    bool load_file(const SettingsFile& f);

    ParameterModel& model_;
    ConfiguratorState& state_;
    BackupView& view_;
    QString path_;
    bool offline_ = false;
    QByteArray setup_before_; // the image's setup, given back after the read
    std::unique_ptr<ParameterModel> file_;
    std::vector<compare::Difference> differences_;
};

} // namespace qv
