/*
 * Finds the language of the newest readable settings among the installed builds, then loads the
 * Launcher's few texts from that language's file. configurators_language() turns the installation
 * folder into a name and a file path; launcher_texts() takes that pair, starts from the English
 * texts and replaces those the file offers. A missing or unreadable file is no error: the English
 * texts stay.
 */
#include "launcher/launcher_texts.h"

#include "builds/profile.h"
#include "model/language_file.h"
#include "model/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

#include <unistd.h>

namespace qv {

namespace {

// Where a build keeps its settings: beside itself when the user may write
// there, else in the user's data folder (as the configurator decides).
QString settings_file(const QString& build_folder)
{
    if (::access(QFile::encodeName(build_folder).constData(), W_OK) == 0)
        return build_folder + QStringLiteral("/QSetup.dat");
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // Only the build folder's own name is kept: a read-only /opt/q/X leads to
    // Quantivera/X/QSetup.dat under the data folder.
    return base + QStringLiteral("/Quantivera/") + QFileInfo(build_folder).fileName() + QStringLiteral("/QSetup.dat");
}

// The language line (the third) of a settings file; empty when unreadable.
QString language_line(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A settings file is a few hundred bytes; the language is near its start.
    const QList<QByteArray> lines = f.read(4096).split('\n');
    if (lines.size() < 3)
        return {};
    // Trimming also drops the carriage return that a CR LF line keeps after the split.
    return QString::fromLatin1(lines[2]).trimmed();
}

LauncherLanguage in_folder(const QString& build_folder, const QString& name)
{
    const QString file = build_folder + u'/' + name + QStringLiteral(".lng");
    if (name.isEmpty() || !QFileInfo(file).isFile())
        return {};
    return {name, file};
}

} // namespace

LauncherLanguage configurators_language(const QString& folder)
{
    const QDir dir(folder);
    std::optional<LauncherLanguage> chosen;
    QDateTime newest;
    QStringList installed;
    for (Build b : {Build::A, Build::B, Build::C}) {
        const QString build_folder = dir.filePath(QLatin1String(profile(b).folder));
        if (!QFileInfo(build_folder).isDir())
            continue;
        installed << build_folder;
        const QFileInfo settings(settings_file(build_folder));
        // Equal times keep the earlier build in the order A, B, C. The time is noted only after a
        // language was read, so a newer file without one doesn't shut out an older good one.
        if (!settings.isFile() || (newest.isValid() && settings.lastModified() <= newest))
            continue;
        const QString line = language_line(settings.filePath());
        if (line.isEmpty())
            continue;
        // Set even when the language file is missing: the result is then the built-in English, and
        // the search for the default language below is skipped.
        chosen = in_folder(build_folder, line);
        newest = settings.lastModified();
    }
    if (chosen)
        return *chosen;
    for (const QString& build_folder : installed)
        if (const LauncherLanguage l = in_folder(build_folder, Impostazioni {}.lingua); !l.file.isEmpty())
            return l;
    return {};
}

LauncherTexts launcher_texts(const LauncherLanguage& language)
{
    LauncherTexts texts {QStringLiteral("Quantivera Launcher"), QStringLiteral("Not Installed"), QStringLiteral("Close")};
    QFile f(language.file);
    if (language.file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return texts;
    // The shipped files are some tens of kilobytes.
    const auto file = parse_language_file(f.read(4 * 1024 * 1024));
    if (!file)
        return texts;
    // The English text serves as both the key and the fallback.
    for (QString* t : {&texts.not_installed, &texts.close})
        *t = file->resources.value(*t, *t);
    // An empty control name means the form itself. If several captions match, the last one counts.
    for (const ControlText& c : file->controls)
        if (c.form == QLatin1String("TSplitForm") && c.control.isEmpty() && c.property == TextProperty::Caption)
            texts.title = c.text;
    return texts;
}

} // namespace qv
