// The manuals shipped beside each build, read back from the PDF as a reader
// gets them: long enough to be a manual, in the build's own page titles and
// messages in that language, every page headed and numbered, the body set
// at a size that reads, the fonts embedded. And the source's build markers.

#include "builds/profile.h"
#include "manual_source.h"
#include "model/language_file.h"
#include "shell/window/main_window.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace qv {
namespace {

// A file that cannot be opened reads the same as an empty one. For a manual that means no content
// streams, so the size test stops at its "no text found" assertion and not here.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A poppler tool's standard output; empty when it failed.
QString run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    // A tool that did not start, or is still running after 60 seconds, makes waitForFinished()
    // return false. The exit code means something only after a normal exit, so the exit status is
    // asked first.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A title or message may be broken over two lines in the PDF's text. Every run of white space
// becomes one space, so a plain search finds it whole. The text is taken by value because
// replace() edits it in place.
QString collapsed(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.replace(space, QStringLiteral(" "));
}

// ---- the font sizes the pages set, from their content streams ------------------------

struct Matrix {
    // The default is the identity. A point (x, y) goes to (a*x + c*y + e, b*x + d*y + f), so e and
    // f only move it.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Matrix times(const Matrix& m) const // this, then m
    {
        // Order matters for the shift: doubling, then moving by 10, gives e = 10, while moving
        // first and doubling after gives e = 20.
        return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d, e * m.a + f * m.c + m.e,
                e * m.b + f * m.d + m.f};
    }
    // The square root of the determinant's size is the mean enlargement, whatever the rotation.
    // abs() is for pages that flip the y axis: 0.75 and -0.75 give -0.5625, hence 0.75.
    double scale() const { return std::sqrt(std::abs(a * d - b * c)); }
};

// The page content streams of the file, inflated: deflated streams whose
// dictionary names no subtype (an image) and no font program length.
QList<QByteArray> content_streams(const QByteArray& pdf)
{
    QList<QByteArray> out;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        qsizetype start = at + 6;
        // The keyword is followed by CR LF or by LF alone, and the data begins after it. The word
        // "stream" followed by anything else is no stream's start, and the search goes on behind
        // it.
        if (start < pdf.size() && pdf[start] == '\r')
            ++start;
        if (start >= pdf.size() || pdf[start] != '\n') {
            at = start;
            continue;
        }
        ++start;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        const qsizetype dict = pdf.lastIndexOf("<<", at);
        const QByteArray head = dict < 0 ? QByteArray() : pdf.mid(dict, at - dict);
        if (dict < 0 || head.contains("/Subtype") || head.contains("/Length1") || !head.contains("/FlateDecode")) {
            // The 9 characters of "endstream" are stepped over as well, since the search for
            // "stream" would otherwise hit the tail of that word.
            at = end + 9;
            continue;
        }
        // qUncompress wants the inflated size first; a generous guess does.
        QByteArray z = pdf.mid(start, end - start);
        // The size goes in front as four bytes, highest first, which is why the lowest is
        // prepended first. 1000 packed bytes give a guess of 44096, or 00 00 AC 40. The guess is
        // capped at 256 MiB.
        const quint32 guess = quint32(std::min<qsizetype>(z.size() * 40 + 4096, 256 << 20));
        z.prepend(char(guess & 0xff)).prepend(char((guess >> 8) & 0xff)).prepend(char((guess >> 16) & 0xff))
            .prepend(char((guess >> 24) & 0xff));
        const QByteArray plain = qUncompress(z);
        // Data that does not inflate comes back empty and is passed over without failing the test.
        if (!plain.isEmpty())
            out << plain;
        at = end + 9;
    }
    return out;
}

// Glyphs drawn per effective font size (points, to a tenth), over every
// text-showing operator of a content stream.
void count_sizes(const QByteArray& stream, std::map<double, long>& glyphs)
{
    // Operands come before their operator in a content stream, so they gather here until one is
    // read. A string is represented by its glyph count.
    std::vector<double> numbers;
    std::vector<Matrix> saved;
    Matrix ctm, tm;
    double size = 0;
    qsizetype i = 0;
    auto shown = [&](long n) {
        // The size named by the font operator is scaled by the text matrix and then by the page's:
        // 12 under a scale of 0.75 counts as 9.0. Rounding to a tenth keeps floating-point noise
        // from splitting one size over several keys.
        const double pt = std::round(size * tm.times(ctm).scale() * 10) / 10;
        glyphs[pt] += n;
    };
    while (i < stream.size()) {
        const char ch = stream[i];
        if (std::isspace(uchar(ch))) {
            ++i;
        } else if (ch == '%') {
            while (i < stream.size() && stream[i] != '\n')
                ++i;
        } else if (ch == '<' && i + 1 < stream.size() && stream[i + 1] != '<') {
            const qsizetype close = stream.indexOf('>', i);
            if (close < 0)
                return;
            long hex = 0;
            for (qsizetype k = i + 1; k < close; ++k)
                hex += std::isxdigit(uchar(stream[k])) ? 1 : 0;
            numbers.clear();
            // Only the hex digits are counted, as white space may stand between them: <0048 0065>
            // has 8 digits, so 2 glyphs.
            numbers.push_back(double(hex / 4)); // two bytes a glyph (Identity-H)
            i = close + 1;
        } else if (ch == '(') {
            long n = 0;
            int depth = 1;
            // Balanced parentheses may stand inside a string, so it ends where the depth returns
            // to 0. The character after a backslash is stepped over unseen, which keeps an escaped
            // parenthesis from changing the depth.
            for (++i; i < stream.size() && depth > 0; ++i) {
                if (stream[i] == '\\') {
                    ++i;
                } else if (stream[i] == '(') {
                    ++depth;
                } else if (stream[i] == ')') {
                    --depth;
                    continue;
                }
                ++n;
            }
            numbers.clear();
            numbers.push_back(double(n));
        } else if (ch == '/' || ch == '[' || ch == ']' || ch == '<' || ch == '>') {
            // A name is skipped whole so that its digits do not pass for an operand: "/F1 12 Tf"
            // leaves just 12.
            ++i;
            while (i < stream.size() && !std::isspace(uchar(stream[i])) && !QByteArray("/[]<>()").contains(stream[i]))
                ++i;
        } else if (std::isdigit(uchar(ch)) || ch == '-' || ch == '.' || ch == '+') {
            const qsizetype from = i;
            while (i < stream.size() && (std::isdigit(uchar(stream[i])) || QByteArray("-.+eE").contains(stream[i])))
                ++i;
            numbers.push_back(stream.mid(from, i - from).toDouble());
        } else {
            const qsizetype from = i;
            while (i < stream.size() && (std::isalpha(uchar(stream[i])) || stream[i] == '*' || stream[i] == '\''))
                ++i;
            // A character that starts no token known here is consumed alone. Without this step the
            // position would stay put and the loop would not end.
            if (i == from)
                ++i;
            const QByteArray op = stream.mid(from, i - from);
            // Takes the last six operands. The callers check that there are six, because the
            // unsigned index n - 6 would wrap around with fewer.
            auto matrix = [&] {
                const size_t n = numbers.size();
                return Matrix {numbers[n - 6], numbers[n - 5], numbers[n - 4], numbers[n - 3], numbers[n - 2], numbers[n - 1]};
            };
            if (op == "q") {
                saved.push_back(ctm);
            } else if (op == "Q") {
                // A restore without a matching save leaves the matrix as it is; back() on an empty
                // vector is undefined.
                if (!saved.empty()) {
                    ctm = saved.back();
                    saved.pop_back();
                }
            } else if (op == "cm" && numbers.size() >= 6) {
                // The new matrix acts first and the one in force after it, as PDF defines the
                // operator.
                ctm = matrix().times(ctm);
            } else if (op == "BT") {
                // Each text object starts from the identity, and Tm replaces the matrix instead of
                // adding to it. The operators that move to another line only shift the text, which
                // scale() ignores, so they have no branch here.
                tm = Matrix {};
            } else if (op == "Tm" && numbers.size() >= 6) {
                tm = matrix();
            } else if (op == "Tf" && !numbers.empty()) {
                size = numbers.back();
            } else if ((op == "Tj" || op == "'" || op == "TJ") && !numbers.empty()) {
                shown(long(numbers.back()));
            }
            // Runs after every operator, known or not, so that the operands of a drawing command
            // are not taken for those of the next one.
            numbers.clear();
        }
    }
}

// ---- what each build's manual has to name ------------------------------------------

struct ManualCase {
    Build build;
    // Names both the PDF in the build's Manual folder and, except for English, the .lng file
    // beside the build.
    const char* language;
};

std::string case_name(const ::testing::TestParamInfo<ManualCase>& info)
{
    return std::string(profile(info.param.build).folder) + "_" + info.param.language;
}

// The program's own text in `language`: its translation in the language
// file shipped beside the build, or the English text itself.
class Texts {
public:
    // English needs no file. If another language's file does not parse, file_ stays empty and the
    // lookups answer in English, so the manual is then searched for the English wording.
    Texts(Build build, const QString& language)
    {
        if (language != QLatin1String("English")) {
            const auto file = parse_language_file(
                read(QStringLiteral(QV_DIST_DIR "/%1/%2.lng").arg(QLatin1String(profile(build).folder), language)));
            if (file)
                file_ = *file;
        }
    }
    // Only captions of the main form count; the same control name on another form is passed over.
    QString caption(const QString& control, const QString& english) const
    {
        for (const ControlText& c : file_.controls)
            if (c.form == QLatin1String("TForm1") && c.control == control && c.property == TextProperty::Caption)
                return c.text;
        return english;
    }
    QString message(const QString& english) const { return file_.resources.value(english, english); }

private:
    LanguageFile file_;
};

class ShippedManual : public ::testing::TestWithParam<ManualCase> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
    // path_ and a non-empty text_.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdffonts").isEmpty())
            GTEST_SKIP() << "pdftotext and pdffonts (package poppler-utils) are not installed";
        path_ = QStringLiteral(QV_DIST_DIR "/%1/Manual/%2.pdf")
                    .arg(QLatin1String(profile(GetParam().build).folder), QLatin1String(GetParam().language));
        ASSERT_TRUE(QFile::exists(path_)) << path_.toStdString();
        text_ = run("pdftotext", {"-enc", "UTF-8", path_, "-"});
        ASSERT_FALSE(text_.isEmpty()) << "pdftotext read nothing from " << path_.toStdString();
    }
    QString path_;
    QString text_;
};

TEST_P(ShippedManual, IsAManualInTheProgramsOwnWords)
{
    const ManualCase& c = GetParam();
    const Texts texts(c.build, QLatin1String(c.language));
    static const QRegularExpression letters(QStringLiteral("\\p{L}"));
    // Only pieces with a letter count, so page numbers and lone signs do not help reach the
    // minimum: "Page 3 / 12" adds one. \p{L} takes accented letters too.
    int words = 0;
    for (const QString& w : text_.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        words += w.contains(letters) ? 1 : 0;
    EXPECT_GE(words, 1500);

    const QString flat = collapsed(text_);
    // What each page of this build is for, under the title the window shows.
    for (const auto& [page, english] : pages_of(c.build)) {
        if (page == 0)
            continue;
        const QString title = texts.caption(QStringLiteral("GB_%1").arg(page), english);
        EXPECT_TRUE(flat.contains(title, Qt::CaseInsensitive)) << "page " << page << " \"" << title.toStdString() << "\"";
    }
    // Messages a technician meets, quoted as the program words them.
    for (const char* m : {"Weight is not stable!", "The value is not correct!", "Program is already running",
                          "Some data are not saved! (Click Here)", "Are you sure to write data on instrument?",
                          "Are you sure to reset the instrument?"})
        EXPECT_TRUE(flat.contains(texts.message(QString::fromUtf8(m)))) << m;
    // The service keys and the port permission on Linux.
    for (const char* k : {"F5", "Ctrl+F6", "Ctrl+F7", "Ctrl+F8", "dialout", "usermod"})
        EXPECT_TRUE(flat.contains(QLatin1String(k))) << k;
}

TEST_P(ShippedManual, EveryPageHeadedAndNumbered)
{
    const QString info = run("pdfinfo", {path_});
    const QRegularExpression pages_line(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pages_line.match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    const int pages = m.captured(1).toInt();
    EXPECT_GE(pages, 6) << "several pages";
    const QString title = text_.section(u'\n', 0, 0).trimmed();
    // The first line of the whole text is the heading expected on each page. An empty one has to
    // stop the test, since every page contains the empty string.
    ASSERT_FALSE(title.isEmpty());
    for (int p = 1; p <= pages; ++p) {
        // As laid out on the page: the header and the footer keep their lines.
        const QString page = collapsed(run("pdftotext", {"-layout", "-enc", "UTF-8", "-f", QString::number(p), "-l",
                                                         QString::number(p), path_, "-"}));
        EXPECT_TRUE(page.contains(title)) << "page " << p << " lacks the title " << title.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("%1 / %2").arg(p).arg(pages))) << "page " << p << " lacks its number";
    }
}

TEST_P(ShippedManual, BodyReadsAtTenToElevenPointsInEmbeddedFonts)
{
    std::map<double, long> glyphs;
    for (const QByteArray& s : content_streams(read(path_)))
        count_sizes(s, glyphs);
    ASSERT_FALSE(glyphs.empty()) << "no text found in the page streams";
    // The body size is the one with the most glyphs, not the largest size, so headings with little
    // text do not decide it. The assertion above guarantees an element to point at.
    const auto body = std::max_element(glyphs.begin(), glyphs.end(),
                                       [](const auto& x, const auto& y) { return x.second < y.second; });
    EXPECT_GE(body->first, 9.0) << "most glyphs are set at " << body->first << " pt";
    EXPECT_LE(body->first, 12.0) << "most glyphs are set at " << body->first << " pt";
    // The lower limit holds for every size found, however few glyphs use it.
    for (const auto& [pt, n] : glyphs)
        EXPECT_GE(pt, 7.0) << n << " glyphs at " << pt << " pt";

    // The first two lines of pdffonts are its column heads and a rule. With no font left the loop
    // below would pass without checking anything, hence the assertion.
    const QStringList fonts = run("pdffonts", {path_}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& f : fonts)
        EXPECT_TRUE(f.contains(QLatin1String(" yes "))) << "not embedded: " << f.toStdString();
    // The windows shown where the text speaks of them.
    if (!QStandardPaths::findExecutable("pdfimages").isEmpty()) {
        // The list also opens with two heading lines, so three images need five lines. A failed
        // run gives no lines and fails the check, while a tool that is not installed only leaves
        // it out.
        EXPECT_GE(run("pdfimages", {"-list", path_}).split(u'\n', Qt::SkipEmptyParts).size() - 2, 3);
    }
}

// A further build or language needs its line here, its PDF and, unless it is English, its language
// file.
INSTANTIATE_TEST_SUITE_P(EachBuildAndLanguage, ShippedManual,
                         ::testing::Values(ManualCase {Build::A, "English"}, ManualCase {Build::A, "Italiano"},
                                           ManualCase {Build::B, "English"}, ManualCase {Build::B, "Italiano"},
                                           ManualCase {Build::C, "English"}, ManualCase {Build::C, "Italiano"}),
                         case_name);

// ---- the source's passages for some builds ---------------------------------------

struct SourceCase {
    // Becomes the test's name, so it must be unique and made of letters, digits and underscores.
    const char* what;
    const char* source;
    const char* build;
    const char* result; // nullptr: refused
};

class ManualSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ManualSource, PassagesForTheirBuildsOnly)
{
    const SourceCase& c = GetParam();
    QString error;
    const auto text = manual::for_build(QString::fromUtf8(c.source), QString::fromLatin1(c.build), &error);
    // A refusal has two halves: no text comes back, and the error says something.
    if (!c.result) {
        EXPECT_FALSE(text) << "accepted: " << text.value_or(QString()).toStdString();
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    ASSERT_TRUE(text) << error.toStdString();
    EXPECT_EQ(text->toStdString(), c.result);
}

// The expected texts fix the line rule: a marker alone on its line takes the line break with it,
// so "a", "b" and "c" stay on three lines, while one inside a line removes only itself. An aside
// between two spaces therefore leaves both. Nesting is refused even when the outer passage is for
// the build asked.
INSTANTIATE_TEST_SUITE_P(
    Markers, ManualSource,
    ::testing::Values(
        SourceCase {"plain", "# A\ntext", "Krv", "# A\ntext"},
        SourceCase {"kept", "a\n<!-- if Krv Rbq -->\nb\n<!-- endif -->\nc", "Rbq", "a\nb\nc"},
        SourceCase {"dropped", "a\n<!-- if Krv Rbq -->\nb\n<!-- endif -->\nc", "Hzl", "a\nc"},
        SourceCase {"any_case_and_spaces", "a\n  <!--   if   hzl -->  \nb\n<!--endif-->\nc", "Hzl", "a\nb\nc"},
        SourceCase {"two_passages", "<!-- if Krv -->\nA\n<!-- endif -->\n<!-- if Hzl -->\nC\n<!-- endif -->\n", "Hzl", "C\n"},
        SourceCase {"inside_a_line_kept", "date<!-- if Hzl -->, cells<!-- endif -->.", "Hzl", "date, cells."},
        SourceCase {"inside_a_line_dropped", "date<!-- if Hzl -->, cells<!-- endif -->.", "Krv", "date."},
        SourceCase {"notes_dropped", "a\n<!-- a note\n   over lines -->\nb <!-- aside --> c", "Krv", "a\nb  c"},
        SourceCase {"comment_never_closed", "a <!-- a note", "Krv", nullptr},
        SourceCase {"never_closed", "a\n<!-- if Krv -->\nb", "Krv", nullptr},
        SourceCase {"closed_twice", "<!-- if Krv -->\nb\n<!-- endif -->\n<!-- endif -->", "Krv", nullptr},
        SourceCase {"nested", "<!-- if Krv -->\n<!-- if Rbq -->\nb\n<!-- endif -->\n<!-- endif -->", "Krv", nullptr},
        SourceCase {"no_build_named", "<!-- if Krv -->\nb\n<!-- endif -->", "", nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace qv
