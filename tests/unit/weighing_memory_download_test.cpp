// Fetching the instrument's logger memory: the text lines into the file, and
// the serial port lent away from Modbus and given back clean.

#include "support/connection_rig.h"
#include "support/served.h"

#include "weighing/memory_download.h"

#include <QFile>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace qv::test;
using sim::RequestKind;

// Gives an empty array for a missing file as well as for an empty one. Tests also call it while
// the download has the file open, so finished lines must already be on disk by then.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- the lines, without a line -----------------------------------------------------

TEST(MemoryDownload, LinesAreCutAtLineFeedsAndWrittenWithCrLf)
{
    // 904 bytes more than the 4096 at which a line is cut, so the cut gives one finished line and
    // leaves a remainder for finish to write.
    const QByteArray long_text(5000, 'x');
    struct Case {
        const char* what;
        std::vector<QByteArray> chunks;
        QByteArray file_before_finish;
        int lines_before_finish;
        QByteArray file_after_finish;
    };
    // In the first case the CR ends one chunk and its LF begins the next. The CR must be held back
    // until the LF comes, and then it counts as part of the line's end, not of its text. In "a\rb"
    // no LF follows the CR, so it stays in the text.
    const std::vector<Case> cases = {
        {"CR LF split over chunks", {"12;34\r", "\n56", "\r\n"}, "12;34\r\n56\r\n", 2, "12;34\r\n56\r\n"},
        {"LF alone ends a line", {"a\nb\n"}, "a\r\nb\r\n", 2, "a\r\nb\r\n"},
        {"a CR inside the text stays", {"a\rb\r\n"}, "a\rb\r\n", 1, "a\rb\r\n"},
        {"empty lines count", {"\r\n\r\nA\r\n"}, "\r\n\r\nA\r\n", 3, "\r\n\r\nA\r\n"},
        {"the unfinished last line is written at the end", {"1;2\r\n3;"}, "1;2\r\n", 1, "1;2\r\n3;\r\n"},
        {"a line without end is cut at 4096", {long_text}, QByteArray(4096, 'x') + "\r\n", 1,
         QByteArray(4096, 'x') + "\r\n" + QByteArray(904, 'x') + "\r\n"},
        {"accents pass as bytes", {"peso \xc3\xa8 10\r\n"}, "peso \xc3\xa8 10\r\n", 1, "peso \xc3\xa8 10\r\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const QString path = folder.file("log.csv");
        QList<bool> loans;
        MemoryDownload d(path, [&](bool on) { loans << on; });
        ASSERT_TRUE(d.start()) << c.what;
        for (const QByteArray& chunk : c.chunks)
            d.take(chunk);
        EXPECT_EQ(read_file(path), c.file_before_finish) << c.what;
        EXPECT_EQ(d.lines(), c.lines_before_finish) << c.what;
        // The second call must change nothing: no further line in the file and no second giving
        // back of the port.
        d.finish();
        d.finish();
        EXPECT_EQ(read_file(path), c.file_after_finish) << c.what;
        EXPECT_EQ(loans, (QList<bool> {true, false})) << c.what << ": lent once, given back once";
    }
}

TEST(MemoryDownload, StartEmptiesTheFileAPauseClosesItAndALateLineIsAppended)
{
    ScratchFolder folder;
    const QString path = folder.file("log.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content\r\n");
    }
    // The loan callback may be null; the download then only writes the file.
    MemoryDownload d(path, nullptr);
    ASSERT_TRUE(d.start());
    EXPECT_EQ(read_file(path), "");
    d.take("1\r\n");
    // After a pause the next line has to open the file again for appending. Emptying it, as start
    // does, would lose "1".
    d.pause();
    d.take("2\r\n");
    d.finish();
    EXPECT_EQ(read_file(path), "1\r\n2\r\n");
    d.take("3\r\n");
    EXPECT_EQ(read_file(path), "1\r\n2\r\n") << "nothing after the end";

    // A file that cannot be written lends nothing.
    QList<bool> loans;
    MemoryDownload refused(folder.file("no/such/folder/log.csv"), [&](bool on) { loans << on; });
    EXPECT_FALSE(refused.start());
    EXPECT_FALSE(refused.error().isEmpty());
    // Finishing a download that never started must not call the callback, or it would give back a
    // port that was never lent.
    refused.finish();
    EXPECT_TRUE(loans.isEmpty());
}

// ---- against the simulator -------------------------------------------------------------

int frames_seen(ConnectionRig& rig)
{
    // Adds up the request kinds listed here, so that two equal totals show that no frame of these
    // kinds reached the instrument in between. A new kind has to be added to the list to be
    // counted.
    int n = 0;
    for (RequestKind k : {RequestKind::Poll, RequestKind::Config, RequestKind::Ident, RequestKind::Read,
                          RequestKind::Write, RequestKind::Command, RequestKind::ConfigCommand,
                          RequestKind::RecordRead, RequestKind::RecordWrite, RequestKind::Boot, RequestKind::Other})
        n += rig.seen(k);
    return n;
}

// Joins a download to a live connection: the callback lends and returns the port, and the view's
// logger bytes go to take. The lambdas hold this object's address, so it must stay where it was
// built. The download is declared last and is destroyed first, while the connection its callback
// uses still exists.
struct DownloadRig {
    explicit DownloadRig(sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : rig("KRV", 1, 6, Build::A, 1, {answers, 1})
    {
        // The download stays null in this case, so tests must check rig.ok() before touching it.
        if (!rig.ok())
            return;
        rig.open();
        path = rig.folder.file("memory.csv");
        download = std::make_unique<MemoryDownload>(path, [this](bool on) {
            on ? rig.connection->begin_port_loan() : rig.connection->end_port_loan();
        });
        rig.view.logger = [this](const QByteArray& b) { download->take(b); };
    }
    ConnectionRig rig;
    QString path;
    std::unique_ptr<MemoryDownload> download;
};

class MemoryDownloadShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(MemoryDownloadShapes, PrintedLinesReachTheFileAndNoFrameInterleaves)
{
    DownloadRig d(GetParam());
    ASSERT_TRUE(d.rig.ok());
    ASSERT_TRUE(d.rig.online());
    for (const char* line : {"memory add 01/03/24;10:00:00;12.5 kg", "memory add 01/03/24;10:05:00;13.0 kg",
                             "memory add 01/03/24;10:10:00;0.0 kg"})
        ASSERT_EQ(d.rig.sim->control(line), "ok");

    // The dialogs before the loan hold the queue: a request made then, and
    // one made during the loan, are neither written.
    std::vector<Outcome> outcomes;
    RequestId before = 0, during = 0;
    // Connected before either request is made, so no answer can be missed. Both ids start at 0 and
    // are filled in below; answers to other requests are passed over.
    QObject::connect(d.rig.engine.get(), &Link::answered, [&](const Answer& a) {
        if (a.id == before || a.id == during)
            outcomes.push_back(a.outcome);
    });
    // Keeps the first request in the queue until the loan has begun. Without the hold it could go
    // out and be answered before start.
    TrafficHold hold = d.rig.engine->hold_traffic();
    before = d.rig.engine->read(d.rig.state.profile().firmware_code);
    ASSERT_TRUE(d.download->start());
    hold.release();
    during = d.rig.engine->read(d.rig.state.profile().firmware_code);
    ASSERT_TRUE(wait_until([&] { return outcomes.size() == 2; }, 10000));
    EXPECT_EQ(outcomes, (std::vector<Outcome> {Outcome::Offline, Outcome::Offline}));
    // Counted only after both requests have been answered, so any later rise would be a frame sent
    // on the lent line.
    const int frames = frames_seen(d.rig);

    // LF-only endings, a pause halfway and an unfinished last line lose nothing.
    ASSERT_EQ(d.rig.sim->control("memory print lf pause 700 unfinished"), "ok");
    // Three lines were added but only two are finished. The third has no line feed, so it waits in
    // pending until finish writes it.
    ASSERT_TRUE(wait_until([&] { return d.download->lines() == 2 && !d.rig.sim->printing(); }, 10000));
    ASSERT_TRUE(wait_until([&] { return d.download->pending() == "01/03/24;10:10:00;0.0 kg"; }, 10000));
    EXPECT_EQ(frames_seen(d.rig), frames) << "no frame went out on the lent line";

    // EXIT: the last line is kept, the port is back and polls resume.
    const int live = d.rig.view.live_updates;
    // The file, the flags and the port are checked right after this call with no wait, so finish
    // must have done all of it before returning.
    d.download->finish();
    EXPECT_EQ(read_file(d.path), "01/03/24;10:00:00;12.5 kg\r\n01/03/24;10:05:00;13.0 kg\r\n01/03/24;10:10:00;0.0 kg\r\n");
    EXPECT_FALSE(d.rig.state.port_released.load());
    EXPECT_FALSE(d.rig.state.logger_window_active);
    // The count was taken before finish, so three more updates show that polling runs again on the
    // returned port.
    ASSERT_TRUE(wait_until([&] { return d.rig.view.live_updates >= live + 3; }, 10000));
    EXPECT_TRUE(d.rig.online());

    // Printing after the end reaches no file and breaks nothing.
    ASSERT_EQ(d.rig.sim->control("memory print"), "ok");
    ASSERT_TRUE(wait_until([&] { return !d.rig.sim->printing(); }, 10000));
    ASSERT_TRUE(wait_until([&] { return d.rig.view.live_updates >= live + 6; }, 10000));
    // Two lines ended by a line feed and one ended by finish; the second printing adds none.
    EXPECT_EQ(d.download->lines(), 3);
}

INSTANTIATE_TEST_SUITE_P(Answers, MemoryDownloadShapes, testing::ValuesIn(kAnswerModes),
                         answer_mode_case);

TEST(MemoryDownloadOnTheLine, AnAnswerStillOnTheLineWhenTheLoanBeginsIsNoPrintedLine)
{
    DownloadRig d;
    ASSERT_TRUE(d.rig.ok());
    ASSERT_TRUE(d.rig.online());
    ASSERT_EQ(d.rig.sim->control("memory add 01/03/24;10:00:00;12.5 kg"), "ok");
    // The next poll's answer leaves after the loan has begun.
    d.rig.fault("late=300:poll");
    const int polls = d.rig.seen(RequestKind::Poll);
    // Waits until the instrument has received the poll. Its answer is then held for 300 ms, and
    // start falls inside that time.
    ASSERT_TRUE(wait_until([&] { return d.rig.seen(RequestKind::Poll) > polls; }, 10000));
    ASSERT_TRUE(d.download->start());
    // Printing waits for this flag, so that the late answer is dealt with before the first printed
    // byte arrives.
    ASSERT_TRUE(wait_until([&] { return d.rig.state.logger_window_active; }, 10000));
    ASSERT_EQ(d.rig.sim->control("memory print"), "ok");
    ASSERT_TRUE(wait_until([&] { return d.download->lines() == 1 && !d.rig.sim->printing(); }, 10000));
    d.download->finish();
    // The match is exact, so a single byte of the late answer in front of the text would fail it.
    EXPECT_EQ(read_file(d.path), "01/03/24;10:00:00;12.5 kg\r\n");
}

TEST(MemoryDownloadOnTheLine, AnUnplugDuringTheLoanGoesOfflineAtTheEnd)
{
    DownloadRig d;
    ASSERT_TRUE(d.rig.ok());
    ASSERT_TRUE(d.rig.online());
    ASSERT_TRUE(d.download->start());
    d.rig.fault("unplug=60000");
    // The unplug takes effect in its own time. Waiting for the link to vanish makes sure that the
    // next check is made with the device really gone.
    ASSERT_TRUE(wait_until([&] { return !QFile::exists(d.rig.link); }, 10000));
    EXPECT_TRUE(d.rig.state.connected.load()) << "nothing is noticed while the port is lent";
    d.download->finish();
    // Checked without a wait: returning the port is itself the moment when the loss must be found
    // and the connection taken offline.
    EXPECT_FALSE(d.rig.state.connected.load());
    EXPECT_FALSE(d.rig.port.isOpen());
    EXPECT_FALSE(d.rig.view.online);
}

} // namespace
} // namespace qv
