/*
 * Reads the instrument's setup into the pages, writes backup files, restores them and resets the
 * instrument. The transfers run record by record: an answer's handler starts the next record, so
 * nothing blocks between them. Restore first loads the file's definition and bytes into the shared
 * model and state, keeping a snapshot in before_, and only then asks, writes and stores. Until the
 * write starts, a refusal or a "no" to the file goes through give_back(), which returns model,
 * prefix and definition path to that snapshot.
 */
#include "weighing/backup.h"

#include "link/configurator_state.h"
#include "model/app_log.h"
#include "weighing/settings_compare.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qv {

namespace {

// Not `tr`: inside the procedures' members that name is QObject's, whose
// context the language files do not use.
QString qv_tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

// Bytes in a full record; record n starts at image byte 32 * n, and the last one may be shorter.
constexpr int kRecord = 32;

} // namespace

// ---- backup read --------------------------------------------------------------------

BackupRead::BackupRead(Link& link, ParameterModel& model, ConfiguratorState& state, BackupView& view, QObject* parent)
    : Procedure(link, parent), model_(model), state_(state), view_(view)
{
}

// The flag is raised before cancel(), so code that runs on the cancel already sees the read as
// interrupted.
void BackupRead::abort()
{
    state_.backup_interrotto = true;
    cancel();
}

void BackupRead::begin()
{
    // Without a connection there is nothing to read, and this counts as success; the view and the
    // flag stay as they were.
    if (!link().connected()) {
        succeed();
        return;
    }
    view_.stop_recover();
    state_.backup_interrotto = false;
    set_total(model_.fine_byte(SETUP));
    read_from(0);
}

void BackupRead::read_from(int record)
{
    const int size = model_.fine_byte(SETUP);
    // With a setup of 100 bytes, records 0 to 2 carry 32 bytes and record 3 carries 4; record 4
    // would start at 128, so the read is complete. Entries are converted only here, once the whole
    // setup has arrived.
    if (kRecord * record >= size) {
        model_.converti_voci(0, model_.fine_voci(SETUP) - 1);
        view_.show_setup();
        succeed();
        return;
    }
    const int bytes = std::min(kRecord, size - kRecord * record);
    expect(link().read_record(record, bytes), [this, record, bytes](const Answer& a) {
        if (!a.ok()) {
            state_.backup_interrotto = true;
            view_.ask(qv_tr("Error in RX data"), 1);
            fail(QStringLiteral("record %1: %2").arg(record).arg(outcome_text(a)), a);
            return;
        }
        advance(bytes);
        read_from(record + 1);
    });
}

// ---- the file ---------------------------------------------------------------------------

bool scrivi_backup(const QString& path, const ParameterModel& model, ConfiguratorState& state, QString* why)
{
    const BuildProfile& p = state.profile();
    // With no firmware code known, the profile's defaults are put into the shared state and stay
    // there after the call. Program 1 and release 6 give "0106", two digits each.
    if (state.version.firmware_code.isEmpty()) {
        state.version.program_number = p.backup.default_program;
        state.version.firmware_minor = p.backup.default_release;
        state.version.firmware_code = QStringLiteral("%1%2")
                                           .arg(p.backup.default_program, 2, 10, QLatin1Char('0'))
                                           .arg(p.backup.default_release, 2, 10, QLatin1Char('0'));
    }
    backup::WriteInput in;
    in.image = model.image();
    in.setup = model.entry_count() > 0 ? model.fine_byte(SETUP) : 0;
    // fine_byte() gives the end of a section, so the configuration's length is the difference of
    // two ends. Without a loaded definition both lengths are 0.
    in.config = model.entry_count() > 0 ? model.fine_byte(CONFIG) - model.fine_byte(SETUP) : 0;
    in.family = p.backup.family ? QString::fromLatin1(p.backup.family) : state.model_prefix;
    in.firmware_code = state.version.firmware_code;
    in.long_file = p.long_backup(state.model_prefix, state.version.program_number);
    const backup::Written w = backup::make_file(in);
    // An empty reason is the only sign of success. A refusal by make_file() skips the writing, so
    // the target file is not touched then.
    QString reason = w.refusal;
    if (w.ok())
        backup::write_whole(path, w.bytes, &reason);
    if (!reason.isEmpty()) {
        scrivi_log(QStringLiteral("Errore: scrittura file (") + reason + u')');
        if (why)
            *why = reason;
        return false;
    }
    return true;
}

// ---- restore ----------------------------------------------------------------------------

Restore::Restore(Link& link, ParameterModel& model, ConfiguratorState& state, BackupView& view, QString path,
                 QObject* parent)
    : Procedure(link, parent), model_(model), state_(state), view_(view), path_(std::move(path))
{
}

QString Restore::not_compatible()
{
    return qv_tr("File version not compatible!");
}

QString Restore::checksum_question()
{
    return qv_tr("File checksum error! Restore anyway?");
}

// The hold is released only after the model and its definition belong together again. The pages
// are refilled last, and only when they already showed the file's values.
void Restore::give_back(bool pages_touched)
{
    model_.ripristina(before_.model);
    state_.model_prefix = before_.model_prefix;
    state_.def_path = before_.def_path;
    hold_.release();
    if (pages_touched)
        view_.refill_pages();
}

// Everything is put back before the message box opens, so the program behind it already works with
// its own data. Ends as a failure, while declined() ends as a cancel.
void Restore::refuse(const QString& shown, const QString& why, bool pages_touched)
{
    give_back(pages_touched);
    if (!shown.isEmpty())
        view_.ask(shown, 1);
    fail(why);
}

void Restore::declined(bool pages_touched)
{
    give_back(pages_touched);
    cancel();
}

// On false the procedure has already ended through declined() or refuse(), so the caller must only
// return. It judges the file, not the instrument: by now the model and the version in the state
// are the file's.
bool Restore::operating_mode_allows()
{
    const BuildProfile& p = state_.profile();
    if (p.backup.operating_mode_code < 0 || state_.offline_mode.load())
        return true;
    // The code is program and release read as one number: "0106" becomes 106. Program 1 with the
    // KRV prefix is therefore checked from release 6 on, and any other prefix at every release.
    const bool applies = (state_.version.firmware_code.toInt() >= 106 && state_.version.program_number == 1)
        || state_.model_prefix != QLatin1String("KRV");
    if (!applies)
        return true;
    const auto e = model_.voce_di_codice(p.backup.operating_mode_code);
    const auto mode = e ? model_.held_integer(*e) : std::nullopt;
    // Mode 1 needs the user's consent and 2 or more is refused; 0, or a mode the model does not
    // hold, passes.
    if (mode == 1) {
        if (view_.ask(qv_tr("Please Insert metric Jumper! Continue?"), 0))
            return true;
        declined(true);
        return false;
    }
    if (mode && *mode >= 2) {
        refuse(not_compatible(), QStringLiteral("operating mode ") + QString::number(*mode), true);
        return false;
    }
    return true;
}

void Restore::begin()
{
    const BuildProfile& p = state_.profile();
    // Taken before anything is loaded, since give_back(), write_question() and after_write() all
    // rely on the old values.
    before_ = {model_.snapshot(), state_.model_prefix, state_.def_path};
    written_ = 0;
    // Remembered because the connection can change while a question is open; the end of begin()
    // tells a restore started offline from an instrument lost on the way.
    const bool began_online = link().connected();

    // The file's own facts are checked where the compare checks them, with the same words.
    hold_ = link().hold_traffic();
    const SettingsFileCheck check = check_settings_file(path_, model_, state_, link().connected());
    if (!check.file) {
        // Nothing has been loaded yet, so releasing the hold is enough.
        hold_.release();
        if (!check.shown.isEmpty())
            view_.ask(check.shown, 1);
        fail(check.why);
        return;
    }
    const backup::Header& h = check.file->header;
    const QByteArray& file = check.file->bytes;

    // A profile with a fixed family keeps its prefix; otherwise the file decides it.
    if (!p.backup.family)
        state_.model_prefix = check.file->family;
    state_.version.firmware_code = h.program + h.release;
    state_.version.program_number = h.program_number;
    state_.version.firmware_minor = h.release_number;
    state_.def_path = check.file->def_path;
    // From here on the offsets are those of the file's definition, so the section sizes below must
    // be read after this load.
    if (!model_.carica_config(state_.def_path) || model_.entry_count() == 0) {
        refuse({}, QStringLiteral("definition ") + QFileInfo(state_.def_path).fileName());
        return;
    }

    const int setup = model_.fine_byte(SETUP);
    const int config = model_.fine_byte(CONFIG) - setup;
    const backup::SlicesRead slices = backup::read_slices(file, h, setup, config);
    if (!slices.slices) {
        refuse(not_compatible(), slices.refusal);
        return;
    }
    bool fits = true;
    for (int i = 0; i < slices.slices->setup.size(); ++i)
        fits = model_.scrivi_byte(i, quint8(slices.slices->setup[i])) && fits;
    // The file's configuration is taken only without an instrument; with one connected, just the
    // setup comes from the file. The first kConfigSkipped bytes of the section are left alone.
    if (!link().connected())
        for (int i = 0; i < slices.slices->config.size(); ++i)
            fits = model_.scrivi_byte(setup + backup::kConfigSkipped + i, quint8(slices.slices->config[i])) && fits;
    if (!fits) {
        refuse(not_compatible(), QStringLiteral("image shorter than the definition"));
        return;
    }
    // A wrong checksum is the user's decision, asked even during a factory load, which skips the
    // two confirmations further down.
    if (!slices.slices->checksum_ok && !view_.ask(checksum_question(), 0)) {
        declined(false);
        return;
    }
    if (!state_.offline_mode.load() && !state_.factory_load
        && !view_.ask(qv_tr("Are you sure to restore the file:") + QStringLiteral("\r\n") + path_ + QStringLiteral(" ?"), 0)) {
        declined(false);
        return;
    }

    model_.converti_voci(0, model_.fine_voci(CONFIG) - 1);
    view_.refill_pages();
    // Runs after the refill, which is why its refusals refill the pages again.
    if (!operating_mode_allows())
        return;
    model_.salva_config_load();
    hold_.release();

    // Ends with the file in the pages only. A restore that began offline but finds a connection by
    // now goes on to the write question.
    if (state_.offline_mode.load() || (!began_online && !link().connected())) {
        finish();
        return;
    }
    if (!link().connected()) {
        // The instrument went while a question was open: the file is in the
        // pages but nothing of it reached the instrument.
        if (!view_.ask(qv_tr("Communication error, retry?"), 0)) {
            view_.start_recover();
            fail(QStringLiteral("instrument lost before the write"), Answer {0, Outcome::Offline});
            return;
        }
    } else if (!state_.factory_load && !view_.ask(write_question(), 0)) {
        declined(true);
        return;
    }
    // Rounded up: 100 bytes make (100 + 31) / 32 = 4 records. The store command is not counted.
    set_total((setup + kRecord - 1) / kRecord);
    write_record_at(0);
}

// When the changes cannot be counted, the question is asked without a number.
QString Restore::write_question() const
{
    // Counted as the Compare window counts: the setup the pages held against the file's.
    if (const auto n = compare::setup_changes(before_.model, model_, state_))
        return qv_tr("%1 parameters will change. Are you sure to write data on instrument?").arg(*n);
    return qv_tr("Are you sure to write data on instrument?");
}

// Writes the setup only; the configuration section is never sent. Past the last record it hands
// over to store().
void Restore::write_record_at(int record)
{
    const int size = model_.fine_byte(SETUP);
    if (kRecord * record >= size) {
        store();
        return;
    }
    const QByteArray data = model_.image().mid(kRecord * record, std::min(kRecord, size - kRecord * record));
    expect(link().write_record(record, data), [this, record](const Answer& a) {
        if (!a.ok()) {
            if (view_.ask(qv_tr("Communication error, retry?"), 0)) {
                // A retry starts again from the first record, not from the one that failed.
                write_record_at(0);
                return;
            }
            // The pages keep the file's values here, and records already accepted stay in the
            // instrument, not stored.
            view_.start_recover();
            fail(QStringLiteral("record %1: %2").arg(record).arg(outcome_text(a)), a);
            return;
        }
        // The instrument now holds what it has not stored.
        state_.mark_setup_changed();
        ++written_;
        advance();
        write_record_at(record + 1);
    });
}

void Restore::store()
{
    // The flag is cleared by the store's own acknowledgement, nowhere else.
    expect(link().command(0, state_.profile().store_setup_command), [this](const Answer& a) {
        if (!a.ok()) {
            // The records were written, but the instrument did not confirm storing them.
            fail(QStringLiteral("store: ") + outcome_text(a), a);
            return;
        }
        after_write();
    });
}

// With the same firmware code and prefix, the definition in use still fits the instrument, and the
// pages keep the file's values.
void Restore::after_write()
{
    const VersionState& own = before_.model.version;
    if (own.firmware_code == state_.version.firmware_code && before_.model_prefix == state_.model_prefix) {
        finish();
        return;
    }
    // Another release was written: the pages go back to describing the
    // instrument that is connected, with its own definition and its setup
    // as it now holds it.
    model_.ripristina(before_.model);
    state_.model_prefix = before_.model_prefix;
    state_.def_path = before_.def_path;
    read_own_setup(0);
}

// The bytes are counted by the instrument's own definition, put back just before. A failure here
// comes after the file was written and stored, so it does not mean the restore left the instrument
// unchanged.
void Restore::read_own_setup(int record)
{
    const int size = model_.fine_byte(SETUP);
    if (kRecord * record >= size) {
        model_.converti_voci(0, model_.fine_voci(CONFIG) - 1);
        view_.refill_pages();
        finish();
        return;
    }
    const int bytes = std::min(kRecord, size - kRecord * record);
    expect(link().read_record(record, bytes), [this, record](const Answer& a) {
        if (!a.ok()) {
            fail(QStringLiteral("setup read back, record %1: %2").arg(record).arg(outcome_text(a)), a);
            return;
        }
        read_own_setup(record + 1);
    });
}

void Restore::finish()
{
    view_.restored();
    succeed();
}

// ---- factory reset ----------------------------------------------------------------------

FactoryReset::FactoryReset(Link& link, ConfiguratorState& state, QObject* parent) : Procedure(link, parent), state_(state)
{
}

void FactoryReset::begin()
{
    const BackupRules& rules = state_.profile().backup;
    set_total(1);
    expect(link().config_command(rules.reset_code, rules.reset_wait_ms), [this](const Answer& a) {
        // Asked for whatever the outcome, since a lost answer does not show whether the reset took
        // place.
        link().read_configuration_again();
        if (!a.ok()) {
            fail(QStringLiteral("Error!!"), a);
            return;
        }
        advance();
        succeed(QStringLiteral("Instrument have been Reset successfully!"));
    });
}

} // namespace qv
