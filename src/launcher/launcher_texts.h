#pragma once
// The Launcher speaks the language the configurators of its installation
// show: the language of the settings file saved last by any build, read from
// that build's language file, as the configurator itself does (without the
// file the configurator shows its built-in English, and so does the
// Launcher). No settings yet: the configurators' default language, from the
// first installed build that carries its file.

#include <QString>

namespace qv {

struct LauncherLanguage {
    QString name = QStringLiteral("English"); // "English", "Italiano", ...
    QString file;                             // its language file; empty: the built-in texts
};

struct LauncherTexts {
    QString title;         // the window's caption
    QString not_installed; // a tile whose program is missing
    QString close;         // the close button's name and hint
};

// The language the configurators under `folder` use now.
LauncherLanguage configurators_language(const QString& folder);

// The texts in `language`; a text its file lacks stays English.
LauncherTexts launcher_texts(const LauncherLanguage& language);

} // namespace qv
