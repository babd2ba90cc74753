// The version marker read from program files, and the process check.

#include "platform/process_list.h"
#include "platform/version_marker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace qv {
namespace {

// Checks how a version marker is read out of program bytes, how versions become text, and how
// processes are matched, found and ended by name. Two tables drive parameterised tests, each row
// giving its input, the expected result and the suffix of its test name. Marker rows are judged
// twice against one expectation, in memory and through a file. The process test runs a real child
// through a fixed sequence in which later steps lean on earlier ones: start, look up, delete the
// file, refuse a wrong name, terminate, confirm it is gone.
QByteArray marked(const char* numbers)
{
    return QByteArray(kMarkerTag) + numbers + '\0';
}

struct MarkerCase {
    const char* what;
    QByteArray bytes;
    // nullopt means that the bytes must yield no version at all, which differs from a version made
    // of zeros.
    std::optional<FileVersion> version;
};

class MarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerTest, ReadsOnlyAWellFormedMarker)
{
    const MarkerCase& c = GetParam();
    EXPECT_EQ(find_version_marker(c.bytes), c.version);
    // The same through a file.
    QTemporaryDir dir;
    QFile f(dir.filePath("program"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    // Closing flushes QFile's write buffer. The reader opens the file by name on its own, so
    // without this it could see an empty or shortened file.
    f.close();
    EXPECT_EQ(read_file_version(f.fileName()), c.version);
}

// The literal is split because a hex escape swallows every hex digit after it, and the E of ELF is
// one. With the 300 zero bytes, a marker appended to this starts at offset 304.
const QByteArray kElfish = QByteArray("\x7f" "ELF", 4) + QByteArray(300, '\0');

INSTANTIATE_TEST_SUITE_P(
    Files, MarkerTest,
    ::testing::Values(
        MarkerCase {"inside", kElfish + marked("1.0.0.1") + kElfish, FileVersion {1, 0, 0, 1}},
        MarkerCase {"at_start", marked("2.0.1.105"), FileVersion {2, 0, 1, 105}},
        // The reader's own copy of the tag (no numbers) comes first in the Launcher's file.
        MarkerCase {"after_a_bare_tag", QByteArray(kMarkerTag) + '\0' + marked("1.3.7.2"), FileVersion {1, 3, 7, 2}},
        MarkerCase {"empty", QByteArray(), std::nullopt},
        MarkerCase {"foreign", kElfish + "1.0.0.1" + kElfish, std::nullopt},
        MarkerCase {"tag_only_at_end", kElfish + kMarkerTag, std::nullopt},
        MarkerCase {"cut_in_numbers", kElfish + QByteArray(kMarkerTag) + "1.0.", std::nullopt},
        MarkerCase {"cut_before_nul", kElfish + QByteArray(kMarkerTag) + "1.0.0.1", std::nullopt},
        MarkerCase {"three_parts", marked("1.0.0"), std::nullopt},
        MarkerCase {"five_parts", marked("1.0.0.1.2"), std::nullopt},
        MarkerCase {"six_digits", marked("1.0.0.123456"), std::nullopt},
        MarkerCase {"letters", marked("1.a.0.1"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(VersionFile, MissingOrHugeFileHasNoVersionAndTextFollowsParts)
{
    QTemporaryDir dir;
    EXPECT_EQ(read_file_version(dir.filePath("absent")), std::nullopt);
    // Larger than any program of ours: not read at all (sparse, so it costs nothing).
    QFile huge(dir.filePath("huge"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(marked("1.0.0.1"));
    // One byte over the limit is the smallest size to be refused. The file still begins with a
    // well-formed marker, so only its size can explain the missing version.
    ASSERT_TRUE(huge.resize(kMaxProgramFileSize + 1));
    huge.close();
    EXPECT_EQ(read_file_version(huge.fileName()), std::nullopt);

    // The count keeps leading parts: 3 of {2, 0, 1, 105} gives 2.0.1. A missing version gives
    // empty text.
    EXPECT_EQ(format_version(FileVersion {2, 0, 1, 105}, 4), "2.0.1.105");
    EXPECT_EQ(format_version(FileVersion {2, 0, 1, 105}, 3), "2.0.1");
    EXPECT_EQ(format_version(std::nullopt, 3), "");
}

struct MatchCase {
    const char* what;
    const char* exe_link;
    // Counts only when exe_link is empty: a python3 process whose argv0 says Programmer must not
    // match.
    const char* argv0;
    // A bare name is compared with the last path component, a name with slashes with the whole
    // path.
    const char* name;
    bool matches;
};

class ProcessMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ProcessMatchTest, NameOrFullPathWithoutCase)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(process_matches(c.exe_link, c.argv0, c.name), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessMatchTest,
    ::testing::Values(
        MatchCase {"file_name", "/opt/qv/Krv/Quantivera", "", "Quantivera", true},
        MatchCase {"full_path", "/opt/qv/Krv/Quantivera", "", "/opt/qv/Krv/Quantivera", true},
        MatchCase {"case_blind", "/opt/qv/PROGRAMMER", "", "Programmer", true},
        MatchCase {"path_case_blind", "/Opt/QV/programmer", "", "/opt/qv/Programmer", true},
        MatchCase {"deleted", "/opt/qv/Programmer (deleted)", "", "Programmer", true},
        MatchCase {"other_folder_path", "/opt/qv/Programmer", "", "/usr/bin/Programmer", false},
        MatchCase {"prefix_only", "/opt/qv/Programmer2", "", "Programmer", false},
        MatchCase {"folder_named_so", "/opt/Programmer/tool", "", "Programmer", false},
        MatchCase {"argv0_when_no_link", "", "/opt/qv/JQ4/ZEBU02", "zebu02", true},
        MatchCase {"argv0_ignored_with_link", "/usr/bin/python3", "Programmer", "Programmer", false},
        MatchCase {"nothing_known", "", "", "Programmer", false},
        MatchCase {"empty_name", "/opt/qv/Programmer", "", "", false}),
    [](const auto& info) { return std::string(info.param.what); });

// A real process under a name of its own: found by name, by pid, still
// found once its file is deleted, and ended only through its pid and name.
TEST(ProcessList, FindsEndsAndSurvivesDeletionOfTheFile)
{
    QTemporaryDir dir;
    const QString exe = dir.filePath("QvSleeperProbe");
    ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
    // The execute bit is added to the bits already there; the child could not start without it.
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    QProcess p;
    p.start(exe, {"60"});
    ASSERT_TRUE(p.waitForStarted(5000));
    const pid_t pid = pid_t(p.processId());

    EXPECT_TRUE(processes_named("qvsleeperprobe").contains(pid));
    EXPECT_TRUE(process_running(exe)); // full path
    EXPECT_TRUE(pid_alive(pid));
    EXPECT_TRUE(pid_runs(pid, "QvSleeperProbe"));

    // Linux lets a running program's file be unlinked. The process lives on and its link target
    // gains the " (deleted)" suffix that the table above also covers.
    ASSERT_TRUE(QFile::remove(exe));
    EXPECT_TRUE(process_running("QvSleeperProbe"));

    // The name guards the pid: if they disagree, nothing is signalled and the child must still be
    // alive.
    EXPECT_FALSE(terminate_pid(pid, "SomethingElse"));
    EXPECT_TRUE(pid_alive(pid));
    EXPECT_TRUE(terminate_pid(pid, "QvSleeperProbe"));
    // This wait also reaps the child. Until then a terminated process keeps its pid as a zombie,
    // which the two checks below could still find.
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_FALSE(process_running("QvSleeperProbe"));
    EXPECT_FALSE(pid_alive(pid));
}

} // namespace
} // namespace qv
