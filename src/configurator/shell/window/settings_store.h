#pragma once
// The technician's settings as the main window keeps them: read at start-up
// into the settings object and shown on the window (place, style, colour,
// language, address), and written back with the window's place, style and
// colour at the end.

namespace qv {

struct Branding;
struct ConfiguratorState;
struct Impostazioni;
class TForm1;

class SettingsStore {
public:
    SettingsStore(TForm1& form, ConfiguratorState& state, Impostazioni& settings, const Branding& branding);

    // Without a settings file: the defaults at the window's place, in the branding's colour.
    void load();
    // Rewrites the file whole; false (and a log line) when it could not.
    bool save();

private:
    void select_language();

    TForm1& form_;
    ConfiguratorState& state_;
    Impostazioni& fdati_;
    const Branding& branding_;
};

} // namespace qv
