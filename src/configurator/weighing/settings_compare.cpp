/*
 * Works out how a settings file differs from the instrument's parameters. check_settings_file()
 * turns a path into header, bytes and definition path, or into a refusal. CompareRead loads those
 * bytes into a model of their own, reads the setup records over the link (offline it takes the
 * image as it stands), gives the image its old setup back and lists both models through the same
 * functions. Entries are matched by name and judged by their raw text; the shown text, which
 * depends on the channel decimals, is only for display.
 */
#include "weighing/settings_compare.h"

#include "model/app_log.h"
#include "model/numbers.h"
#include "weighing/backup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

namespace qv {

namespace {

QString qv_tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

const QString kFiller = QStringLiteral("SPACE");
constexpr int kRecord = 32;

// Files of these three families are accepted for one another offline. Online, an instrument of the
// group takes only files of its own family.
bool family_of_a(const QString& f)
{
    return f == QLatin1String("KRV") || f == QLatin1String("626") || f == QLatin1String("410");
}

// The definition's own messages (a missing file) reach the user as the
// restore's do, through the window's error box.
class ViewSink : public MessageSink {
public:
    explicit ViewSink(BackupView& view) : view_(view) {}
    void show_error(const QString& text) override { view_.ask(text, 1); }
    void show_plain(const QString& text) override { view_.ask(text, 2); }

private:
    BackupView& view_;
};

// A model of its own holding what `from` holds: the compare reads into it,
// never into the pages' image.
std::unique_ptr<ParameterModel> copy_of(const ParameterModel::Snapshot& from, Build build)
{
    auto m = std::make_unique<ParameterModel>(build, nullptr);
    m->ripristina(from);
    return m;
}

// One held setup entry is enough; false means there is nothing to compare against.
bool holds_setup(const ParameterModel& m)
{
    for (int e = 0; e < m.fine_voci(SETUP); ++e)
        if (const VoceDef* v = m.entry(e); v && v->held)
            return true;
    return false;
}

} // namespace

namespace compare {

const char* section_name(Section s)
{
    switch (s) {
    case Section::Setup: return "setup";
    case Section::Configuration: return "configuration";
    case Section::Data: return "data";
    case Section::Other: return "other";
    }
    return "";
}

Section section_of(const ParameterModel& model, int entry)
{
    // fine_voci() gives the index just past a section. With ends at 100 and 150, entry 99 is
    // setup, 100 to 149 are configuration and 150 falls to a later section.
    if (entry < model.fine_voci(SETUP))
        return Section::Setup;
    if (entry < model.fine_voci(CONFIG))
        return Section::Configuration;
    if (entry < model.fine_voci(DATA))
        return Section::Data;
    return Section::Other;
}

void apply_channel_decimals(ParameterModel& model, const ConfiguratorState& state)
{
    const bind::BindingTable& table = bind::binding_table(state.build);
    for (int c = 0; c < 2; ++c) {
        // A channel without a Decimals binding, without an entry for its code or without a held
        // integer keeps the decimals the model already has.
        const bind::Bound* b = table.find(bind::Kind::Decimals, c == 0 ? bind::C1 : bind::C2);
        const auto e = b ? model.voce_di_codice(b->code) : std::nullopt;
        if (const auto d = e ? model.held_integer(*e) : std::nullopt)
            model.set_decimali(c, int(*d));
    }
}

std::optional<WeightBinding> weight_binding(const ParameterModel& model, const ConfiguratorState& state, int entry)
{
    const VoceDef* v = model.entry(entry);
    if (!v || !v->def_codice)
        return std::nullopt;
    const bool two = state.profile().two_channel(state.model_prefix, state.version.program_number);
    // The live net weights, as the weight display shows them.
    const LiveCodes& live = state.profile().live.codes;
    for (int c = 0; c < 2; ++c)
        if (live.net[c] >= 0 && *v->def_codice == live.net[c])
            return WeightBinding {nullptr, c};
    // The first binding of a weight kind decides; other kinds are passed over. A weight bound to
    // channel 2 gives channel 1 on a two-channel model and 0 on any other, while a capacity keeps
    // its own channel either way.
    for (const bind::Bound* b : bind::binding_table(state.build).showing(*v->def_codice)) {
        switch (b->binding->kind) {
        case bind::Kind::Capacity: return WeightBinding {b->binding, int(b->binding->channel)};
        case bind::Kind::Weight:
        case bind::Kind::PointWeight:
        case bind::Kind::FullScale:
            return WeightBinding {b->binding, (b->binding->channel == bind::C2 && two) ? 1 : 0};
        default: break;
        }
    }
    return std::nullopt;
}

std::optional<int> entry_named(const ParameterModel& model, const QString& name)
{
    if (name.isEmpty() || name == kFiller)
        return std::nullopt;
    for (int e = 0; e < model.entry_count(); ++e) {
        const VoceDef* v = model.entry(e);
        if (!v || v->def_nome != name)
            continue;
        // A repeated name: the entry its code is bound to is the one written.
        if (v->def_codice)
            if (const auto bound = model.voce_di_codice(*v->def_codice))
                return bound;
        return e;
    }
    return std::nullopt;
}

std::vector<int> listed_entries(const ParameterModel& model, Section last)
{
    std::vector<int> out;
    for (int e = 0; e < model.entry_count(); ++e) {
        const VoceDef* v = model.entry(e);
        if (!v || v->def_nome == kFiller || v->def_nome.isEmpty() || model.type_size(v->def_tipo) == 0)
            continue;
        // Stopping here relies on the entries lying in section order: the first listable one past
        // `last` ends the list.
        if (int(section_of(model, e)) > int(last))
            break;
        out.push_back(e);
    }
    return out;
}

QString shown_value(const ParameterModel& model, const ConfiguratorState& state, int entry)
{
    const VoceDef* v = model.entry(entry);
    if (!v)
        return {};
    // Decimals are applied only where an integer is held; any other content is shown as it is.
    if (const auto w = weight_binding(model, state, entry); w && model.held_integer(entry))
        return model.formatta_decimali(w->channel, model.text(entry));
    return model.text(entry);
}

std::vector<Shown> shown_parameters(const ParameterModel& model, const ConfiguratorState& state, Section last)
{
    std::vector<Shown> out;
    for (const int e : listed_entries(model, last)) {
        // No null check is needed, as listed_entries() leaves out entries without a definition.
        const VoceDef* v = model.entry(e);
        out.push_back({v->def_nome, shown_value(model, state, e), model.text(e), section_of(model, e),
                       v->def_codice ? int(*v->def_codice) : -1});
    }
    return out;
}

std::vector<Shown> without_unsaved(const ParameterModel& model, std::vector<Shown> list)
{
    // Offsets count bytes from the start of the image, where the configuration follows the setup.
    // If the setup ended at 200 and 4 bytes were skipped, configuration entries with an offset
    // below 204 would be left out. Setup entries stay because the section is tested too.
    const int first_saved = model.fine_byte(SETUP) + backup::kConfigSkipped;
    std::erase_if(list, [&](const Shown& s) {
        const auto e = entry_named(model, s.name);
        const VoceDef* v = e ? model.entry(*e) : nullptr;
        return s.section == Section::Configuration && v && v->def_offset < first_saved;
    });
    return list;
}

std::vector<Difference> differences(const std::vector<Shown>& left, const std::vector<Shown>& right)
{
    // The maps point into the two lists, which must stay unchanged until the function returns. For
    // a repeated name the first entry counts, and the pointer tests below skip the others.
    QHash<QString, const Shown*> l, r;
    for (const Shown& s : left)
        if (!l.contains(s.name))
            l.insert(s.name, &s);
    for (const Shown& s : right)
        if (!r.contains(s.name))
            r.insert(s.name, &s);
    // The same number in another spelling is no difference.
    const auto same = [](const Shown& a, const Shown& b) {
        // Equal text settles it first, so values that are not numbers can match as well. After
        // that "1.0" and "1" are the same, while a text that does not parse differs from any other
        // text.
        if (a.raw == b.raw)
            return true;
        const auto x = parse_real(a.raw);
        const auto y = parse_real(b.raw);
        return x && y && *x == *y;
    };
    std::vector<Difference> out;
    for (const Shown& s : left) {
        if (l.value(s.name) != &s)
            continue;
        const Shown* other = r.value(s.name);
        if (!other)
            out.push_back({s.name, s.value, {}, s.code});
        else if (!same(s, *other))
            out.push_back({s.name, s.value, other->value, s.code >= 0 ? s.code : other->code});
    }
    // Names found only on the right come last, after everything in the left list's order.
    for (const Shown& s : right)
        if (r.value(s.name) == &s && !l.contains(s.name))
            out.push_back({s.name, {}, s.value, s.code});
    return out;
}

std::optional<int> setup_changes(const ParameterModel::Snapshot& before, const ParameterModel& after,
                                 const ConfiguratorState& state)
{
    // The snapshot is unpacked into a model of its own, so both sides go through the same listing
    // and neither argument is changed.
    const auto was = copy_of(before, after.build());
    if (!holds_setup(*was))
        return std::nullopt;
    return int(differences(shown_parameters(*was, state, Section::Setup), shown_parameters(after, state, Section::Setup))
                   .size());
}

} // namespace compare

// ---- the file's checks ----------------------------------------------------------------

SettingsFileCheck check_settings_file(const QString& path, const ParameterModel& model, const ConfiguratorState& state,
                                      bool online)
{
    const BuildProfile& p = state.profile();
    const QString not_compatible = Restore::not_compatible();
    SettingsFileCheck out;
    if (!QFileInfo(path).isFile()) {
        out.shown = qv_tr("File not Found!") + QStringLiteral("\r\n") + QFileInfo(path).fileName();
        out.why = QStringLiteral("not found");
        return out;
    }
    QString why;
    const auto bytes = backup::read_whole(path, &why);
    if (!bytes) {
        out.shown = not_compatible;
        out.why = why;
        return out;
    }
    const backup::HeaderRead head = backup::read_header(*bytes, p);
    if (!head.header) {
        out.shown = head.wrong_family ? not_compatible + QStringLiteral(" ") + head.family : not_compatible;
        out.why = head.refusal;
        return out;
    }
    const backup::Header& h = *head.header;
    // The family and lowest release as the restore takes them.
    int r_min = 0;
    QString family = p.backup.family ? QString::fromLatin1(p.backup.family) : state.model_prefix;
    // A profile with a fixed family takes the whole register as the lowest release. Otherwise only
    // a KRV file has a minimum, the register's low byte: 0x0312 gives 0x12, so release 17 is
    // refused online and 18 passes. For the rest it stays 0.
    if (p.backup.family) {
        r_min = model.reg_altro();
    } else if (family_of_a(h.family)) {
        if (online && family_of_a(state.model_prefix) && state.model_prefix != h.family) {
            out.shown = not_compatible + QStringLiteral(" ") + h.family;
            out.why = QStringLiteral("family ") + h.family;
            return out;
        }
        if (h.family == QLatin1String("KRV"))
            r_min = model.reg_altro() & 0xFF;
        family = h.family;
    }
    // Offline there is no instrument to match, so neither the program nor the release is checked.
    if (online) {
        const bool other_program = p.backup.compares_program_text
            ? h.program != state.version.firmware_code.left(2)
            : h.program_number != state.version.program_number;
        if (h.release_number < r_min || other_program) {
            out.shown = not_compatible + QStringLiteral(" Rel.") + h.program + u'.' + h.release;
            out.why = QStringLiteral("release ") + h.program + u'.' + h.release;
            return out;
        }
    }
    // The definition follows the file's own program and release, not the instrument's, because it
    // has to describe the file's bytes.
    out.file = SettingsFile {h, *bytes, family, ParameterModel::definition_path(family, h.program_number, h.release_number)};
    return out;
}

// ---- compare ----------------------------------------------------------------------------

CompareRead::CompareRead(Link& link, ParameterModel& model, ConfiguratorState& state, BackupView& view, QString path,
                         QObject* parent)
    : Procedure(link, parent), model_(model), state_(state), view_(view), path_(std::move(path))
{
    // However it ends (cancelled half-way included), the image gets its setup back.
    connect(this, &Procedure::finished, this, [this] { give_back(); });
}

CompareRead::~CompareRead()
{
    // Destroying a compare that is still reading emits no finished, so the setup is given back
    // here as well.
    give_back();
}

bool CompareRead::load_file(const SettingsFile& f)
{
    ViewSink sink(view_);
    file_ = std::make_unique<ParameterModel>(state_.build, &sink);
    file_->version() = VersionState {f.header.program_number, f.header.release_number, f.header.program + f.header.release};
    const bool loaded = file_->carica_config(f.def_path) && file_->entry_count() > 0;
    // The sink lives only in this function while the model lives on, so it is detached before any
    // return.
    file_->set_sink(nullptr);
    if (!loaded) {
        fail(QStringLiteral("definition ") + QFileInfo(f.def_path).fileName());
        return false;
    }
    const int setup = file_->fine_byte(SETUP);
    const int config = file_->fine_byte(CONFIG) - setup;
    const backup::SlicesRead slices = backup::read_slices(f.bytes, f.header, setup, config);
    if (!slices.slices) {
        view_.ask(Restore::not_compatible(), 1);
        fail(slices.refusal);
        return false;
    }
    bool fits = true;
    // The write stands before `&& fits`, so every byte is still tried after a failure and an
    // earlier failure is not forgotten.
    for (int i = 0; i < slices.slices->setup.size(); ++i)
        fits = file_->scrivi_byte(i, quint8(slices.slices->setup[i])) && fits;
    // The file's configuration starts after the skipped bytes: its byte 0 belongs at setup +
    // kConfigSkipped, not at setup.
    for (int i = 0; i < slices.slices->config.size(); ++i)
        fits = file_->scrivi_byte(setup + backup::kConfigSkipped + i, quint8(slices.slices->config[i])) && fits;
    if (!fits) {
        view_.ask(Restore::not_compatible(), 1);
        fail(QStringLiteral("image shorter than the definition"));
        return false;
    }
    // A wrong checksum is a question, not a refusal: the user may go on, and declining cancels the
    // compare instead of failing it.
    if (!slices.slices->checksum_ok && !view_.ask(Restore::checksum_question(), 0)) {
        cancel();
        return false;
    }
    // The last index is included, hence the -1 on the section's end.
    file_->converti_voci(0, file_->fine_voci(CONFIG) - 1);
    compare::apply_channel_decimals(*file_, state_);
    return true;
}

void CompareRead::begin()
{
    differences_.clear();
    setup_before_.clear();
    // Settled once per run: the file checks, the source of the setup, the conversion and the
    // sections compared all follow this one value.
    offline_ = state_.offline_mode.load() || !link().connected();
    const SettingsFileCheck check = check_settings_file(path_, model_, state_, !offline_);
    if (!check.file) {
        if (!check.shown.isEmpty())
            view_.ask(check.shown, 1);
        fail(check.why);
        return;
    }
    // load_file() has already ended the procedure when it returns false, by fail() or by cancel().
    if (!load_file(*check.file))
        return;
    if (offline_) {
        compare_with(model_.image().left(model_.fine_byte(SETUP)));
        return;
    }
    // The records land in the image as they come; what it held goes back after.
    setup_before_ = model_.image().left(model_.fine_byte(SETUP));
    // Progress counts bytes, not records, to match the advance(bytes) of each answer.
    set_total(model_.fine_byte(SETUP));
    read_from(0);
}

// Reads one record, then calls itself for the next from the answer's continuation, so a single
// request is out at a time and a cancel stops the chain.
void CompareRead::read_from(int record)
{
    const int size = model_.fine_byte(SETUP);
    if (kRecord * record >= size) {
        // The fresh bytes must be copied before give_back() overwrites them with the old setup.
        const QByteArray read = model_.image().left(size);
        give_back();
        compare_with(read);
        return;
    }
    // The last record may be short: a setup of 70 bytes is read as 32, 32 and 6.
    const int bytes = std::min(kRecord, size - kRecord * record);
    expect(link().read_record(record, bytes), [this, record, bytes](const Answer& a) {
        if (!a.ok()) {
            // Done before the message is shown, so the image does not hold a half-read setup while
            // the user reads it.
            give_back();
            view_.ask(qv_tr("Error in RX data"), 1);
            fail(QStringLiteral("record %1: %2").arg(record).arg(outcome_text(a)), a);
            return;
        }
        advance(bytes);
        read_from(record + 1);
    });
}

void CompareRead::give_back()
{
    // Only the setup's bytes: what the polls brought meanwhile stays.
    for (int i = 0; i < setup_before_.size(); ++i)
        (void)model_.scrivi_byte(i, quint8(setup_before_[i]));
    // Emptying the copy makes further calls do nothing. That matters because the read's end, the
    // finished signal and the destructor all come here, and a second write could undo newer
    // values.
    setup_before_.clear();
}

void CompareRead::compare_with(const QByteArray& setup)
{
    using namespace compare;
    // The image has its old setup back by now, so the bytes read are laid over a copy of it.
    auto instrument = copy_of(model_.snapshot(), state_.build);
    for (int i = 0; i < setup.size(); ++i)
        (void)instrument->scrivi_byte(i, quint8(setup[i]));
    // Offline the bytes are the image's own and the copied entries keep their values. Online the
    // fresh setup bytes still have to be converted into entries.
    if (!offline_)
        instrument->converti_voci(0, instrument->fine_voci(SETUP) - 1);
    apply_channel_decimals(*instrument, state_);
    // Online only the setup is written; offline the saved configuration is replaced too.
    const Section last = offline_ ? Section::Configuration : Section::Setup;
    // Both sides are filtered alike; otherwise the entries a file never holds would be listed as
    // differences.
    differences_ = compare::differences(without_unsaved(*instrument, shown_parameters(*instrument, state_, last)),
                                        without_unsaved(*file_, shown_parameters(*file_, state_, last)));
    // The differences hold their own strings, so the file's model can go before the result is
    // announced.
    file_.reset();
    succeed(QString::number(differences_.size()));
}

} // namespace qv
