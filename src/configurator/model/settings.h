#pragma once
// The technician's settings, persisted line by line in "QSetup.dat": the
// port and its speed, the window's place, style and colour, the language,
// the folders and the PC log. One object per configurator, owned beside the
// state; the connection reads the port from it and writes back an adapter
// that came by itself.

#include <QString>

#include <optional>

namespace qv {

struct Impostazioni {
    QString porta = QStringLiteral("NO");
    QString velocita = QStringLiteral("115200");
    QString lingua = QStringLiteral("Italiano");
    QString f_top;
    QString f_left;
    QString f_style = QStringLiteral("0");
    QString address = QStringLiteral("1");
    QString directory;
    QString firmwaredir;
    QString logfilename;
    QString formcolor = QStringLiteral("15389113");
    QString loginterval = QStringLiteral("1.0");
    QString logmode = QStringLiteral("0");
    QString lognum = QStringLiteral("1000");
    QString logactive = QStringLiteral("0");
    // Where calibration reports go; a line after the others, written once set.
    QString reportdir;
};

// --port / --baud of one run. They stand in for the file's port and rate
// while the program runs; at the end the file gets its own back, unless the
// technician picked a port meanwhile, which is then saved as usual.
struct LineOverride {
    std::optional<QString> porta;
    std::optional<QString> velocita;
    bool picked = false;
    QString file_porta;
    QString file_velocita;
};

} // namespace qv
