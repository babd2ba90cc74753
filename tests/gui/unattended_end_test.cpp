// A termination signal while the window waits inside a question or a setup
// write: the same handler the program installs runs the unattended end from
// inside that wait, and what unwinds after it must neither talk to the
// instrument again nor spoil the settings and the log it left.
//
// Each state is its own test: the handler takes one signal per process.

#include "gui/pages_window.h"

#include "link/connection.h"
#include "platform/quit_on_signal.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qv {
namespace {

using sim::RequestKind;

enum class State { QuestionOpen, RecordsGoingOut, RetryQuestionOpen };

struct EndCase {
    const char* name;
    State state;
    const char* faults; // what keeps the write in the state
};

class UnattendedEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(UnattendedEnd, SignalInsideAWaitEndsCleanly)
{
    const EndCase& c = GetParam();
    test::PagesWindow w(Build::A, "KRV", 1, 6, {});
    ASSERT_TRUE(w.start());
    quit_event_loop_on_termination_signals([&w] { w.configurator->finish(); });
    if (*c.faults)
        w.sim->add_faults(*sim::parse_faults(c.faults, nullptr));
    const auto records = [&] { return w.sim->with([](sim::Instrument& in) { return in.requests_seen(RequestKind::RecordWrite); }); };

    // Whoever answers the questions does so only until the signal is sent.
    bool sent = false;
    QElapsedTimer since;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        const auto* query = box ? box->findChild<QLabel*>("lbquery") : nullptr;
        const QString text = query ? query->text() : QString();
        bool now = false;
        switch (c.state) {
        case State::QuestionOpen:
            now = text == "Are you sure to write data on instrument?";
            break;
        case State::RecordsGoingOut:
            if (box && text == "Are you sure to write data on instrument?")
                if (auto* yes = box->findChild<QPushButton*>("btSI"))
                    QTimer::singleShot(0, yes, &QPushButton::click);
            now = records() >= 1;
            break;
        case State::RetryQuestionOpen:
            if (box && text == "Are you sure to write data on instrument?")
                if (auto* yes = box->findChild<QPushButton*>("btSI"))
                    QTimer::singleShot(0, yes, &QPushButton::click);
            now = text == "Communication error, retry?";
            break;
        }
        if (now && !sent) {
            sent = true;
            since.start();
            ::kill(::getpid(), SIGTERM);
        }
    });
    watch.start();
    // Returns once the end has unwound the waits it was called from.
    w.configurator->data->connection()->write_setup_block();
    watch.stop();
    // The program ends when the waits have unwound: that is its two seconds.
    EXPECT_LT(since.elapsed(), 2000) << "a wait outlived the end";
    ASSERT_TRUE(sent) << "the state was never reached";
    ASSERT_TRUE(test::wait_until([&] { return w.configurator->form->shutdown_done(); }, 5000));

    // Nothing goes to the instrument after the end, whatever unwound.
    const int after = records();
    const int writes = w.writes();
    test::wait_until([] { return false; }, 600);
    EXPECT_EQ(records(), after);
    EXPECT_EQ(w.writes(), writes);

    const QByteArray log = w.folder.read("logfile.txt");
    EXPECT_TRUE(log.endsWith(" - Applicazione: Chiusura\r\n")) << log.right(300).constData();
    EXPECT_EQ(w.folder.read("QSetup.dat").count("\r\n"), 15);
}

INSTANTIATE_TEST_SUITE_P(States, UnattendedEnd,
                         ::testing::Values(EndCase {"QuestionOpen", State::QuestionOpen, ""},
                                           EndCase {"RecordsGoingOut", State::RecordsGoingOut, "late=400:record-write:0"},
                                           EndCase {"RetryQuestionOpen", State::RetryQuestionOpen, "drop:record-write:0"}),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace qv
