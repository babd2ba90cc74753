/*
 * Carries the settings between the file, the shared settings object and the window. Loading fills
 * the object, lays the line overrides over it and then pushes the values out to the window and the
 * state; saving collects position, style and colour back from the window before writing. Loading
 * has to come first, because it records the file's own port and speed, which saving may put back.
 */
#include "shell/window/settings_store.h"

#include "model/app_log.h"
#include "shell/window/main_window.h"
#include "shell/window/settings_file.h"

#include <QAction>
#include <QLineEdit>

namespace qv {

SettingsStore::SettingsStore(TForm1& form, ConfiguratorState& state, Impostazioni& settings, const Branding& branding)
    : form_(form), state_(state), fdati_(settings), branding_(branding)
{
}

void SettingsStore::load()
{
    if (auto s = read_settings(settings_path())) {
        fdati_ = *s;
    } else {
        fdati_ = Impostazioni{};
        fdati_.formcolor = branding_.formcolor.value_or(QString::number(kDefaultFormColour));
        // Taking the present position as the default makes the move below leave the window where
        // it is, unless a coordinate is negative.
        fdati_.f_top = QString::number(form_.y());
        fdati_.f_left = QString::number(form_.x());
    }
    Impostazioni& fd = fdati_;
    LineOverride& line = state_.line_override;
    // Recorded before the overrides replace them, since save() needs the file's own values.
    line.file_porta = fd.porta;
    line.file_velocita = fd.velocita;
    if (line.porta)
        fd.porta = *line.porta;
    if (line.velocita)
        fd.velocita = *line.velocita;
    state_.set_porta(fdati_, fd.porta);
    select_language();

    clamp_position(fd);
    // Text that is not a number passes the clamp unchanged and turns into 0 here.
    form_.move(fd.f_left.trimmed().toInt(), fd.f_top.trimmed().toInt());
    form_.current_style = fd.f_style.trimmed().toInt();

    if (auto c = colour_from_text(fd.formcolor))
        form_.set_window_colour(*c);

    if (auto* e = form_.widgets().get<QLineEdit>("Eaddress"))
        e->setText(fd.address);
    bool ok = false;
    const int address = fd.address.trimmed().toInt(&ok);
    // An address that does not parse still shows in the edit field, but the state keeps the
    // address it had.
    if (ok)
        state_.set_device_address(address);
}

void SettingsStore::select_language()
{
    bool found = false;
    // The first match ignoring case wins; without one, no item is checked and only the log tells.
    for (QAction* a : form_.language_actions())
        if (!found && a->text().compare(fdati_.lingua, Qt::CaseInsensitive) == 0) {
            a->setChecked(true);
            found = true;
        }
    if (!found)
        scrivi_log(QStringLiteral("Errore: Selezione della lingua"));
}

bool SettingsStore::save()
{
    Impostazioni& fd = fdati_;
    fd.f_top = QString::number(form_.y());
    fd.f_left = QString::number(form_.x());
    fd.f_style = QString::number(form_.current_style);
    fd.formcolor = QString::number(to_colour_value(form_.window_colour()));
    // A copy, so the running program keeps the overridden values. With COM3 in the file and COM5
    // as override, COM3 is written back unless picked is set.
    Impostazioni written = fd;
    if (const LineOverride& line = state_.line_override; !line.picked) {
        if (line.porta)
            written.porta = line.file_porta;
        if (line.velocita)
            written.velocita = line.file_velocita;
    }
    if (!write_settings(settings_path(), written)) {
        scrivi_log(QStringLiteral("Errore: Salvataggio impostazioni (") + settings_path() + QLatin1Char(')'));
        return false;
    }
    return true;
}

} // namespace qv
