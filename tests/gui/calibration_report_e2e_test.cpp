// The Calibration page's Report against the simulated instrument of each
// build: after a dead-weight calibration of three points the report is
// saved as a PDF whose first page, read back by pdftotext, names the
// instrument, every point's weight and the capacity; the file is whole and
// its folder is remembered for the next report.

#include "gui/pages_window.h"

#include "shell/window/main_window.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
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

QString pdf_text(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-layout", "-enc", "UTF-8", "-f", "1", "-l", "1", path, "-"});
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

} // namespace
} // namespace qv
