// Every text the windows of each build show, and every message the program
// looks up, has its line in both shipped language files; an Italian line
// that merely repeats the English one is a forgotten translation unless the
// word is the same in both languages.

#include "gui/language_support.h"

#include "model/resource_strings.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::AllWindows;
using test::RecordingTranslator;
using test::shipped_language;

// Words Italian technicians use as they are.
const QSet<QString> kSameInItalian = {
    "OK", "PC", "RS232", "RS485", "Reset", "Backup", "Zero", "STOP", "Multirange", "Home", "Setup",
    "Fieldbus", "Firmware", "Modbus RTU", "Modbus TCP", "Slave", "Standby:", "Password:", "Tx OK", "File:",
    "OFFLINE", "CH1", "CH2", "TOT", "Fdata", "Profibus", "PROFIBUS", "Test", "Logger", "Docu", "Datalogger",
    "DATALOGGER", "Autotare", "Hold", "USB Log", "DATA LOG", "Data Log", "Net", "NET", "Set", "Rip", "------",
    "ZERO", "mV/V", "mV/V:", "Offline", "CANOPEN", "PROFINET", "ETHERCAT", "ETHERNET", "ETHERNET/IP", "DEVICENET",
    "INTEL", "E81", "LED 1:", "LED 2:", "LED 3:", "LED 4:", "CH: 1", "Ita", "ST", "Baud:", "Gateway:", "Trigger",
    "Trigger:", "Touch", "Led", "MIN", "OFF", "ON", "OUT", "Preset:", "Setpoint:", "SETPOINT", "Input", "Password",
    "NO", "Calibra", "In/Out", "TEST HARDWARE", "CONFIG", "File Fieldbus", "STAB", "Fieldbus:", "BIPOL.POS", "X:",
    "Y:", "Zero:", "+", "++", "Offset", "0 mV", "2mV", "TOUCH", "0-20 mA", "Quantivera S.r.l. - www.quantivera.com",
};

QString key_of(const QString& line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\') {
            ++i;
            continue;
        }
        if (line[i] == u'=')
            return line.left(i);
    }
    return line;
}

QHash<QString, QString> control_texts(const LanguageFile& f)
{
    static const char* names[] = {"Caption", "Caption", "Hint", "Caption", "Items[%1]", "Tabs[%1]", "Columns[%1]"};
    QHash<QString, QString> out;
    for (const ControlText& c : f.controls) {
        QString prop = QLatin1String(names[int(c.property)]);
        if (c.index >= 0)
            prop = prop.arg(c.index);
        out.insert((c.control.isEmpty() ? c.form : c.form + u'.' + c.control) + u'.' + prop, c.text);
    }
    return out;
}

// Codes, units and samples the pages look up although no language changes them.
const QSet<QString> kNotLanguage = {"N81", "E72", "O72", "N82", "O81", "CR-LF", "EOT", "kN", "kg", "lb", "t", "g", "N",
                                    "SET1", "SET2", "0-20 mA", "0÷20mA", "4÷20mA", "0.5/sec.", "1/Sec.", "2/Sec.",
                                    "3/Sec.", "Monday 14/12/2014 14:44", "0 %",
                                    // a label of the logger page looked up once more with its count
                                    "Numbers of log: 0"};

// Numbers and units are shown as they are, whatever the language.
bool is_value_text(const QString& s)
{
    if (kNotLanguage.contains(s))
        return true;
    static const QRegularExpression value(QStringLiteral("^[-0-9.,÷ ]*(Hz|V|mV|BIP \\d+V)?$"));
    return value.match(s).hasMatch();
}

std::string listed(const QStringList& l)
{
    return l.join(u'\n').toStdString();
}

// With QV_LANGUAGE_DUMP set, what is missing is also appended to that file
// as language-file lines, ready to be translated.
void dump(const char* what, const QStringList& lines)
{
    const QByteArray path = qgetenv("QV_LANGUAGE_DUMP");
    if (path.isEmpty() || lines.isEmpty())
        return;
    QFile f(QString::fromLocal8Bit(path));
    if (f.open(QIODevice::Append)) {
        f.write(QByteArray("; ") + what + "\n");
        f.write(lines.join(u'\n').toUtf8() + "\n");
    }
}

// Every window of the three builds. A control whose English text differs
// from build to build (page 10 is "Documents" in one, "Files" in the
// others) has no line in English.lng, which would give one build the
// other's text; every load starts from the built-in English anyway.
TEST(LanguageCompleteness, EveryTextAndMessageHasItsLineInBothFiles)
{
    const LanguageFile english = shipped_language("English");
    const LanguageFile italian = shipped_language("Italiano");
    const QHash<QString, QString> en = control_texts(english);
    const QHash<QString, QString> it = control_texts(italian);
    EXPECT_FALSE(en.isEmpty());
    EXPECT_FALSE(it.isEmpty());

    RecordingTranslator asked;
    std::map<QString, std::set<QString>> texts; // key -> the English texts of the builds
    for (Build b : {Build::A, Build::B, Build::C}) {
        AllWindows w(b, "English", false); // no files: the built-in texts
        ASSERT_TRUE(w.started);
        w.open_on_demand();
        const QStringList lines = w.texts();
        w.close_on_demand();
        ASSERT_GT(lines.size(), 50);
        for (const QString& line : lines) {
            const QString key = key_of(line);
            texts[key].insert(unescape_language_text(QStringView(line).mid(key.size() + 1)));
        }
    }

    QStringList not_in_english, wrong_in_english, not_in_italian, untranslated;
    for (const auto& [key, variants] : texts) {
        const QString first = *variants.begin();
        const QString line = key + u'=' + escape_language_text(first);
        if (variants.size() == 1 && !en.contains(key))
            not_in_english << line;
        if (en.contains(key) && (variants.size() > 1 || en.value(key) != first))
            wrong_in_english << key + u'=' + escape_language_text(en.value(key));
        if (!it.contains(key))
            not_in_italian << line;
        else if (variants.count(it.value(key)) && !kSameInItalian.contains(it.value(key)))
            untranslated << line;
    }
    // The program passes over a line whose control its build lacks (the
    // files serve every build), so a misspelt or stale line is caught here.
    // Windows this run cannot open (the Launcher's, balancing without an
    // instrument) are left out.
    QSet<QString> forms;
    for (const auto& entry : texts)
        forms.insert(entry.first.section(u'.', 0, 0));
    QStringList stale;
    for (const auto* file : {&en, &it})
        for (auto line = file->cbegin(); line != file->cend(); ++line)
            if (forms.contains(line.key().section(u'.', 0, 0)) && !texts.count(line.key()))
                stale << (file == &en ? "English: " : "Italiano: ") + line.key();
    stale.sort();
    dump("lines naming no control of any build", stale);
    EXPECT_EQ(listed(stale), "") << "lines naming no control of any build";
    dump("windows: English", not_in_english);
    dump("windows: Italiano", not_in_italian);
    dump("windows: untranslated", untranslated);
    EXPECT_EQ(listed(not_in_english), "") << "window texts English.lng lacks";
    EXPECT_EQ(listed(wrong_in_english), "") << "English.lng lines that change a built-in text";
    EXPECT_EQ(listed(not_in_italian), "") << "window texts Italiano.lng lacks";
    EXPECT_EQ(listed(untranslated), "") << "Italian lines that repeat the English text";

    // Every message the windows asked for is in the table.
    QSet<QString> table;
    for (const char* s : resource_strings())
        table.insert(QString::fromUtf8(s));
    QStringList unlisted;
    for (const QString& k : asked.asked)
        if (!table.contains(k) && !is_value_text(k))
            unlisted << k;
    dump("messages not in the table", unlisted);
    EXPECT_EQ(listed(unlisted), "") << "messages missing from the resource table";
}

TEST(LanguageCompleteness, EveryMessageOfTheTableIsInBothFiles)
{
    const LanguageFile english = shipped_language("English");
    const LanguageFile italian = shipped_language("Italiano");
    QStringList not_in_english, not_in_italian, untranslated;
    for (const char* s : resource_strings()) {
        const QString k = QString::fromUtf8(s);
        if (english.resources.value(k) != k)
            not_in_english << k;
        if (!italian.resources.contains(k))
            not_in_italian << k;
        else if (italian.resources.value(k) == k && !kSameInItalian.contains(k))
            untranslated << k;
    }
    dump("messages: English", not_in_english);
    dump("messages: Italiano", not_in_italian);
    dump("messages: untranslated", untranslated);
    EXPECT_EQ(listed(not_in_english), "");
    EXPECT_EQ(listed(not_in_italian), "");
    EXPECT_EQ(listed(untranslated), "");
    // Nothing the files say is skipped as a bad line.
    EXPECT_EQ(english.skipped, 0) << english.first_skipped;
    EXPECT_EQ(italian.skipped, 0) << italian.first_skipped;
}

// The program's own calls name their texts in the table: a literal handed
// to translate() that the table lacks would never be checked above.
TEST(LanguageCompleteness, TranslatedLiteralsOfTheSourceAreInTheTable)
{
    QSet<QString> table;
    for (const char* s : resource_strings())
        table.insert(QString::fromUtf8(s));
    static const QRegularExpression call(QStringLiteral("translate\\(\"qv\",\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList unlisted;
    QDirIterator files(QStringLiteral(QV_SOURCE_DIR "/src/configurator"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const QString s = m.next().captured(1);
            if (!table.contains(s) && !is_value_text(s))
                unlisted << QFileInfo(f.fileName()).fileName() + ": " + s;
        }
    }
    EXPECT_EQ(listed(unlisted), "");
}

} // namespace
} // namespace qv
