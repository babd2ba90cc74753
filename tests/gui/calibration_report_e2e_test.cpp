// The Calibration page's Report against the simulated instrument of each
// build: after a dead-weight calibration of three points the report is
// saved as a PDF whose first page, read back by pdftotext, names the
// instrument, every point's weight and the capacity; the file is whole and
// its folder is remembered for the next report. The button lies clear of
// every control of its page in each model, the two-channel page has its
// own, and the report speaks the chosen language, numbering its pages.

#include "gui/pages_window.h"

#include "shell/window/main_window.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;

struct ReportCase {
    const char* name;
    Build build;
    const char* family;
    int program, release;
    QStringList settings;
};
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

// A 10000 cell at 2 mV/V with no decimals.
const ReportCase kCases[] = {
    {"A_KRV", Build::A, "KRV", 1, 6, {"CAL_DECIMAL 0", "CAL_VALDIV 1", "CAL_CAPAC 10000", "CAL_SENSIT 20000"}},
    {"B_RBQ", Build::B, "RBQ", 3, 10, {"CAL_DECIMAL1 0", "CAL_VALDIV1 1", "CAL_CAPAC1 10000", "CAL_SENSIT1 20000"}},
    {"C_HZL", Build::C, "HZL", 1, 6, {"CAL_DECIMAL 0", "CAL_VALDIV 1", "CAL_CAPAC 10000", "CAL_NCELLS 1"}},
};

struct Window : test::PagesWindow {
    explicit Window(const ReportCase& c) : PagesWindow(c.build, c.family, c.program, c.release, c.settings) {}
    bool begin()
    {
        if (!start())
            return false;
        sim->control("noise 0");
        sim->control("cell 1 10000 2");
        return true;
    }
    // The load on and a stable poll after it, answered after the last step.
    bool load(int weight)
    {
        sim->control(QStringLiteral("load %1").arg(weight));
        const quint64 at = configurator->data->link().poll_serial();
        return wait_until(
            [&] {
                const LiveData& d = configurator->form->live_data();
                const auto& s = d.status[0];
                return s && (*s & 2) && configurator->data->link().poll_serial() > at + 2;
            },
            10000);
    }
    void click(const char* name) { get<QPushButton>(name)->click(); }
};

// The first page's text, or every page's (separated by form feeds) with `all`.
QString pdf_text(const QString& path, bool all = false)
{
    QProcess p;
    QStringList args {"-layout", "-enc", "UTF-8"};
    if (!all)
        args << "-f" << "1" << "-l" << "1";
    p.start(QStringLiteral("pdftotext"), args << path << "-");
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class CalibrationReportPdf : public testing::TestWithParam<ReportCase> {};

TEST_P(CalibrationReportPdf, AfterAThreePointCalibrationTheFirstPageNamesTheInstrumentPointsAndCapacity)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (package poppler-utils) is not installed";
    const ReportCase& c = GetParam();
    Window w(c);
    ASSERT_TRUE(w.begin());
    BoxAnswerer boxes;
    ASSERT_TRUE(w.get<QPushButton>("btReport"));

    ASSERT_TRUE(w.load(0));
    w.click("bt_zero");
    const char* weights[] = {"2500", "5000", "7500"};
    for (int p = 1; p <= 3; ++p) {
        ASSERT_TRUE(w.load(QString(weights[p - 1]).toInt())) << p;
        w.get<QLineEdit>(QStringLiteral("Epeso%1").arg(p))->setText(weights[p - 1]);
        w.click(QStringLiteral("bt_acquire%1").arg(p).toLatin1().constData());
        // Taken: the wizard moved on to the next point.
        ASSERT_TRUE(w.get(QStringLiteral("bt_acquire%1").arg(p + 1))->isEnabled())
            << p << " " << boxes.texts.join('|').toStdString();
    }
    // What the wizard wrote is held by the instrument before the report reads it.
    w.settle();

    const QString folder = w.folder.file("reports");
    ASSERT_TRUE(QDir().mkpath(folder));
    QString offered;
    w.configurator->form->file_choice = [&](bool save, const QString& from, const QString&, const QString&) {
        EXPECT_TRUE(save);
        offered = from;
        return folder; // a folder picked: the report names itself
    };
    w.click("btReport");
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join('|').toStdString();
    // Written whole through a temporary file and a rename: nothing else is left.
    EXPECT_TRUE(files[0].endsWith(".pdf")) << files[0].toStdString();
    const QString path = QDir(folder).filePath(files[0]);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));

    const QString text = pdf_text(path);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(c.family)) << text.toStdString();
    for (const char* weight : weights)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(weight)))) << weight << "\n"
                                                                                             << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\\b10000\\b"))) << text.toStdString();
    // In the window's language (the tests' settings name English).
    EXPECT_TRUE(text.contains("Calibration report")) << text.toStdString();
    EXPECT_EQ(w.get<QPushButton>("btReport")->text(), "Report");

    // The next report opens in the folder of this one.
    EXPECT_EQ(QDir::cleanPath(w.configurator->form->settings().reportdir), QDir::cleanPath(folder));
    w.configurator->form->file_choice = [&](bool, const QString& from, const QString&, const QString&) {
        offered = from;
        return QString();
    };
    w.click("btReport");
    EXPECT_EQ(QDir::cleanPath(offered), QDir::cleanPath(folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Builds, CalibrationReportPdf, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.name); });

// The report a click on `button` saves into a folder of the test's own; empty when none was written.
QString save_report(Window& w, const char* button)
{
    const QString folder = w.folder.file("reports");
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return {};
    w.configurator->form->file_choice = [folder](bool, const QString&, const QString&, const QString&) {
        return folder;
    };
    BoxAnswerer boxes;
    w.click(button);
    const QStringList files = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    return files.size() == 1 ? QDir(folder).filePath(files[0]) : QString();
}

// The pages of pdftotext's text, as the form feeds part them.
QStringList pages_of(const QString& text)
{
    QStringList pages = text.split(u'\f');
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

struct Model {
    const char* name;
    Build build;
    const char* family;
    int program, release;
    bool two_channel;
};
void PrintTo(const Model& m, std::ostream* os)
{
    *os << m.name;
}
// Every model the shipped definition files describe.
const Model kModels[] = {
    {"A_KRV01_06", Build::A, "KRV", 1, 6, false},   {"A_KRV01_12", Build::A, "KRV", 1, 12, false},
    {"A_KRV03_06", Build::A, "KRV", 3, 6, false},   {"A_KRV08_10", Build::A, "KRV", 8, 10, true},
    {"A_KRV08_12", Build::A, "KRV", 8, 12, true},   {"A_KRV09_10", Build::A, "KRV", 9, 10, false},
    {"A_KRV12_10", Build::A, "KRV", 12, 10, false}, {"A_KRV14_10", Build::A, "KRV", 14, 10, false},
    {"A_41005_10", Build::A, "410", 5, 10, false},  {"A_62601_06", Build::A, "626", 1, 6, false},
    {"B_RBQ03_10", Build::B, "RBQ", 3, 10, false},  {"B_RBQ06_08", Build::B, "RBQ", 6, 8, true},
    {"B_RBQ07_20", Build::B, "RBQ", 7, 20, false},  {"B_RBQ07_24", Build::B, "RBQ", 7, 24, false},
    {"C_HZL01_06", Build::C, "HZL", 1, 6, false},
};

class ReportButtonPlace : public testing::TestWithParam<Model> {};

// The calibration page the model shows (the two-channel one where it has two
// channels) carries a Report that no other shown control covers.
TEST_P(ReportButtonPlace, TheShownCalibrationPagesReportOverlapsNoOtherShownControl)
{
    const Model& m = GetParam();
    Window w({m.name, m.build, m.family, m.program, m.release, {}});
    ASSERT_TRUE(w.start());
    w.configurator->form->AbilPannel(1);
    QWidget* page = w.configurator->form->pages->currentWidget();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), m.two_channel ? "GB_21" : "GB_1");
    auto* report = w.get<QPushButton>(m.two_channel ? "btReportA" : "btReport");
    ASSERT_TRUE(report);
    ASSERT_TRUE(page->isAncestorOf(report));
    ASSERT_TRUE(report->isVisibleTo(page));
    const QRect place(report->mapTo(page, QPoint(0, 0)), report->size());
    EXPECT_TRUE(page->rect().contains(place)) << place.x() << "," << place.y();
    QStringList covered;
    for (QWidget* other : page->findChildren<QWidget*>()) {
        if (other == report || report->isAncestorOf(other) || !other->isVisibleTo(page))
            continue;
        if (QRect(other->mapTo(page, QPoint(0, 0)), other->size()).intersects(place))
            covered << (other->objectName().isEmpty() ? QString::fromLatin1(other->metaObject()->className())
                                                      : other->objectName());
    }
    EXPECT_EQ(covered.join(' ').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Models, ReportButtonPlace, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<Model>& i) { return std::string(i.param.name); });

struct TwoChannelCase {
    const char* name;
    Build build;
    const char* family;
    int program, release;
    QStringList settings; // each channel its own capacity
};
void PrintTo(const TwoChannelCase& c, std::ostream* os)
{
    *os << c.name;
}
const TwoChannelCase kTwoChannel[] = {
    {"A_KRV08", Build::A, "KRV", 8, 10, {"CAL_DECIMAL 0", "CAL_CAPAC 12340", "CAL_CAPAC2 56780"}},
    {"B_RBQ06", Build::B, "RBQ", 6, 8, {"CAL_DECIMAL1 0", "CAL_CAPAC1 12340", "CAL_CAPAC2 56780"}},
};

class TwoChannelReport : public testing::TestWithParam<TwoChannelCase> {};

TEST_P(TwoChannelReport, TheTwoChannelPagesReportNamesBothChannelsOnNumberedPages)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (package poppler-utils) is not installed";
    const TwoChannelCase& c = GetParam();
    Window w({c.name, c.build, c.family, c.program, c.release, c.settings});
    ASSERT_TRUE(w.start());
    w.configurator->form->AbilPannel(1);
    ASSERT_EQ(w.configurator->form->pages->currentWidget(), w.get("GB_21"));
    EXPECT_EQ(w.get<QPushButton>("btReportA")->text(), "Report");
    const QString path = save_report(w, "btReportA");
    ASSERT_FALSE(path.isEmpty());
    const QString text = pdf_text(path, true);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(c.family)) << text.toStdString();
    for (const char* channel : {"Channel 1 - Base Settings", "Channel 2 - Base Settings"})
        EXPECT_TRUE(text.contains(channel)) << channel << "\n" << text.toStdString();
    // Each channel's capacity, as its base settings hold it.
    for (const char* capacity : {"12340", "56780"})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(capacity))))
            << capacity << "\n" << text.toStdString();
    // Two channels take more than a page: each says which of how many it is.
    const QStringList pages = pages_of(text);
    ASSERT_GT(pages.size(), 1) << text.toStdString();
    for (qsizetype i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())))
            << i + 1 << "\n" << pages[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Builds, TwoChannelReport, testing::ValuesIn(kTwoChannel),
                         [](const testing::TestParamInfo<TwoChannelCase>& i) { return std::string(i.param.name); });

struct LanguageCase {
    const char* name;
    ReportCase instrument;
    const char* language; // the menu's entry; null: the English the tests start in
    QStringList titles;   // section titles and field captions the first page shows
    QStringList foreign;  // the other language's, which it must not
    const char* page_one; // the page number as this language writes it
};
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}
const QStringList kEnglishTitles = {"Calibration report", "Instrument", "Program", "Release", "Address", "Date",
                                    "Base Settings", "Maximum weight", "Scale division", "Full Scale", "Pre-Tare",
                                    "Calibration points", "Point", "WEIGHT", "A/D Points", "Signal mV/V",
                                    "Linearisation table"};
const QStringList kItalianTitles = {"Rapporto di calibrazione", "Strumento", "Programma", "Versione", "Indirizzo",
                                    "Data", "Impostazioni base", "Portata massima", "Divisione", "Fondo scala",
                                    "Pre-tara", "Punti di calibrazione", "Punto", "PESO", "Punti A/D",
                                    "Segnale mV/V", "Tabella di linearizzazione"};
const LanguageCase kLanguages[] = {
    {"A_English", kCases[0], nullptr, kEnglishTitles + QStringList {"Sensitivity mV/V"},
     {"Rapporto", "Portata massima", "Tabella"}, "Page 1 of "},
    {"A_Italian", kCases[0], "Italiano", kItalianTitles + QStringList {"Sensibilità mV/V"},
     {"Calibration report", "Maximum weight", "Linearisation table", "Base Settings"}, "Pagina 1 di "},
    {"C_Italian", kCases[2], "Italiano", kItalianTitles,
     {"Calibration report", "Maximum weight", "Linearisation table", "Base Settings"}, "Pagina 1 di "},
};

class ReportLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(ReportLanguage, TheFirstPageSpeaksTheChosenLanguageAndStatesTheInstrumentAndItsNumbers)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (package poppler-utils) is not installed";
    const LanguageCase& c = GetParam();
    Window w(c.instrument);
    ASSERT_TRUE(w.start());
    if (c.language) {
        QAction* chosen = nullptr;
        for (QAction* a : w.configurator->form->language_actions())
            if (a->text() == QLatin1String(c.language))
                chosen = a;
        ASSERT_TRUE(chosen);
        w.configurator->form->langClick(chosen);
    }
    const QString path = save_report(w, "btReport");
    ASSERT_FALSE(path.isEmpty());
    const QString all = pdf_text(path, true);
    const QString text = pdf_text(path);
    ASSERT_FALSE(text.isEmpty());
    for (const QString& title : c.titles)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(title)))))
            << title.toStdString() << "\n" << text.toStdString();
    for (const QString& title : c.foreign)
        EXPECT_FALSE(text.contains(title)) << title.toStdString() << "\n" << text.toStdString();
    // The instrument's identity and the capacity the instrument holds.
    EXPECT_TRUE(text.contains(QStringLiteral("%1 %2").arg(c.instrument.family).arg(c.instrument.program, 2, 10, QLatin1Char('0'))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\\b10000\\b"))) << text.toStdString();
    // A page number only where there is more than one page, in the report's language.
    const QStringList pages = pages_of(all);
    ASSERT_GE(pages.size(), 1);
    EXPECT_EQ(text.contains(QLatin1String(c.page_one) + QString::number(pages.size())), pages.size() > 1)
        << pages.size() << "\n" << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ReportLanguage, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<LanguageCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace qv
