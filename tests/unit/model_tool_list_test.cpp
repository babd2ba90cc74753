/*
 * Checks the way from a text file of name=program lines to the tools of a menu, and back to disk.
 * Parsing turns each line into a row, even one that makes no tool, so a row's position is its line
 * number. A second step picks the usable rows and, in builds that know the mark, turns a * in the
 * path into the close_com flag. Reading and writing carry the rows unchanged, mark included, and
 * report failures as text.
 */
#include "model/tool_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Expected {
    int line;
    const char* name;
    const char* program;
    bool close_com;
};

} // namespace

TEST(ToolList, MenuEntriesOfAFile)
{
    struct Case {
        const char* what;
        QByteArray file;
        bool mark;
        std::vector<Expected> tools;
    } cases[] = {
        {"an entry, a line without =, an entry",
         "Calc=/usr/bin/calc\r\nNotes\r\nTerm=/usr/bin/term\r\n", true,
         {{0, "Calc", "/usr/bin/calc", false}, {2, "Term", "/usr/bin/term", false}}},
        {"a line starting with =", "=/usr/bin/x\r\nOk=/bin/ok\r\n", true, {{1, "Ok", "/bin/ok", false}}},
        {"only the first = separates", "A=/opt/a=b\n", true, {{0, "A", "/opt/a=b", false}}},
        {"LF line ends, no final line end", "A=/a\nB=/b", true, {{0, "A", "/a", false}, {1, "B", "/b", false}}},
        {"the mark, anywhere, every one removed", "Prog=/opt/p*r*og*\r\n", true, {{0, "Prog", "/opt/prog", true}}},
        {"a build without the mark keeps the path", "Prog=/opt/prog*\r\n", false, {{0, "Prog", "/opt/prog*", false}}},
        {"first entry on line 7",
         "\r\n\r\n=x\r\nno\r\n\r\n=\r\nSeven=/bin/seven\r\n", true, {{6, "Seven", "/bin/seven", false}}},
        {"an empty list's row", "=\r\n", true, {}},
        {"nothing", "", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVector<ToolEntry> got = tool_entries(parse_tool_rows(c.file), c.mark);
        // Fatal, because the loop below indexes got by the expected count.
        ASSERT_EQ(got.size(), qsizetype(c.tools.size()));
        for (size_t i = 0; i < c.tools.size(); ++i) {
            EXPECT_EQ(got[i].line, c.tools[i].line);
            EXPECT_EQ(got[i].name, QString::fromUtf8(c.tools[i].name));
            EXPECT_EQ(got[i].program, QString::fromUtf8(c.tools[i].program));
            EXPECT_EQ(got[i].close_com, c.tools[i].close_com);
        }
    }
}

TEST(ToolList, OnlyTheFirstTenLinesMakeTools)
{
    // Eleven lines, T0 to T10, one more than the limit: T9 on line index 9 is the last tool, and
    // T10 remains a row only.
    QByteArray file;
    for (int i = 0; i < 11; ++i)
        file += "T" + QByteArray::number(i) + "=/bin/t" + QByteArray::number(i) + "\r\n";
    const QVector<ToolRow> rows = parse_tool_rows(file);
    EXPECT_EQ(rows.size(), 11); // the editor shows them all
    const QVector<ToolEntry> tools = tool_entries(rows, true);
    ASSERT_EQ(tools.size(), 10);
    EXPECT_EQ(tools.last().name, "T9");
}

TEST(ToolList, EditorRowsKeepWhatTheLineSaid)
{
    // A line without = becomes a value with an empty name, just like a line that starts with =.
    // The empty name is what keeps both out of the menu.
    const QVector<ToolRow> rows = parse_tool_rows("Notes\r\n=lead\r\nA=b=c\r\n");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].value, "Notes");
    EXPECT_EQ(rows[1].name, "");
    EXPECT_EQ(rows[1].value, "lead");
    EXPECT_EQ(rows[2].name, "A");
    EXPECT_EQ(rows[2].value, "b=c");
}

TEST(ToolList, FileIsWrittenWholeWithCrLfAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tools.txt");
    // A missing file differs from an empty one, which gives rows that are present but hold
    // nothing, and from an unreadable one, which gives an error.
    EXPECT_FALSE(read_tool_file(path).rows); // missing: no rows, no error
    EXPECT_TRUE(read_tool_file(path).error.isEmpty());

    const QVector<ToolRow> rows = {{"Calc", "/usr/bin/calc"}, {"Term", "/opt/my term/run*"}, {"Città", "/x"}};
    ASSERT_EQ(write_tool_file(path, rows), "");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text is UTF-8 (à is C3 A0), the last row also ends in CRLF, and the * is still there.
    EXPECT_EQ(f.readAll(), QByteArray("Calc=/usr/bin/calc\r\nTerm=/opt/my term/run*\r\nCitt\xC3\xA0=/x\r\n"));
    const auto back = read_tool_file(path);
    ASSERT_TRUE(back.rows);
    ASSERT_EQ(back.rows->size(), 3);
    EXPECT_EQ((*back.rows)[2].name, "Città");

    // An empty list leaves an empty file, which makes no tool.
    ASSERT_EQ(write_tool_file(path, {}), "");
    EXPECT_TRUE(read_tool_file(path).rows->isEmpty());

    // A file that cannot be made (its folder is a file) is reported, and
    // one that cannot be replaced (it is a folder) keeps what it is.
    ASSERT_EQ(write_tool_file(path, rows), "");
    EXPECT_NE(write_tool_file(path + "/Tools.txt", rows), "");
    QDir(dir.path()).mkdir("Folder.txt");
    EXPECT_NE(write_tool_file(dir.filePath("Folder.txt"), rows), "");
    EXPECT_TRUE(QFileInfo(dir.filePath("Folder.txt")).isDir());
    EXPECT_FALSE(read_tool_file(dir.filePath("Folder.txt")).error.isEmpty());
    // The failed write below this path left its three rows as they were.
    EXPECT_EQ(read_tool_file(path).rows->size(), 3);
}
