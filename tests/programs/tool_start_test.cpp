// Tools started for real: a compiled stub under a path a shell would take
// apart starts as exactly that file with no argument; a "Close COM" tool in
// build B gets the port, and the configurator stays off it until the user
// connects again.

#include "gui/shell_support.h"
#include "programs/stubs.h"

#include "engine/simulated_instrument.h"
#include "link/connection.h"
#include "platform/process_list.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/window/tool_box.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QAction>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::ShellFolder;
using test::wait_until;

constexpr int kLong = 20000;

TEST(ToolStart, APathIsStartedAsItStandsWithNoArgument)
{
    ShellFolder folder;
    folder.write_settings_for("NO");
    const QStringList paths = {
        folder.file("my tools/stub"),
        folder.file("$(touch pwned)/stub"),
        folder.file("a;touch pwned2/stub"),
        folder.file("quote\"s 'and' `ticks`/stub"),
    };
    QByteArray tools;
    for (int i = 0; i < paths.size(); ++i) {
        ASSERT_TRUE(test::install_stub(paths[i]));
        tools += "Tool" + QByteArray::number(i) + "=" + paths[i].toUtf8() + "\r\n";
    }
    folder.write("Tools.txt", tools);
    Configurator conf(Build::A, false);
    ASSERT_TRUE(conf.start());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        conf.form->findChild<QAction*>(QStringLiteral("mytool%1").arg(i))->trigger();
        ASSERT_TRUE(wait_until([&] { return !test::stub_starts(paths[i]).isEmpty(); }, kLong));
        const pid_t pid = test::stub_starts(paths[i]).first();
        EXPECT_EQ(test::stub_args(paths[i], pid), QStringList());
        test::stop_stub(paths[i]);
        EXPECT_TRUE(wait_until([pid] { return !pid_alive(pid); }, kLong)); // gone before its folder
    }
    // Nothing in a path was run as a command.
    EXPECT_FALSE(QFile::exists(folder.file("pwned")));
    EXPECT_FALSE(QFile::exists("pwned"));
    EXPECT_FALSE(QFile::exists("pwned2"));
    conf.finish();
}

TEST(ToolStart, CloseComLendsThePortUntilTheUserConnectsAgain)
{
    ShellFolder folder;
    folder.install_definitions();
    const QString link = folder.file("ttyQV0");
    auto sim = test::start_simulator("RBQ", 3, 10, 1, link);
    ASSERT_TRUE(sim);
    folder.write_settings_for(link);
    const QString stub = folder.file("flash/Flasher");
    ASSERT_TRUE(test::install_stub(stub));
    folder.write("Tools.txt", ("Flash=" + stub + "*\r\n").toUtf8());
    qputenv("QV_STUB_OPEN", link.toLocal8Bit());
    Configurator conf(Build::B, false);
    ASSERT_TRUE(conf.start());
    auto online = [&conf] { return conf.state.connected.load() && conf.state.read_complete.load(); };
    ASSERT_TRUE(wait_until(online, kLong));
    Connection& connection = *conf.data->connection();

    conf.form->findChild<QAction*>("mytool0")->trigger();
    EXPECT_FALSE(conf.data->port().isOpen());
    EXPECT_FALSE(conf.state.connected.load());
    EXPECT_TRUE(connection.released_for_tool());
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(stub).isEmpty(); }, kLong));
    const pid_t pid = test::stub_starts(stub).first();
    EXPECT_EQ(test::stub_args(stub, pid), QStringList());
    EXPECT_EQ(test::stub_opened(stub, pid), "ok");
    qunsetenv("QV_STUB_OPEN");
    test::stop_stub(stub);
    EXPECT_TRUE(wait_until([pid] { return !pid_alive(pid); }, kLong));

    // Neither the recovery nor a port that comes back reopens it.
    EXPECT_FALSE(connection.TRecover().isActive());
    connection.messaggiousb_arrival(link);
    connection.message_bb5();
    EXPECT_FALSE(conf.data->port().isOpen());
    EXPECT_FALSE(connection.TRecover().isActive());

    // Offline on and off is the user connecting again.
    auto* offline = conf.form->findChild<QAction*>("Offline1");
    offline->setChecked(true);
    offline->setChecked(false);
    EXPECT_FALSE(connection.released_for_tool());
    EXPECT_TRUE(wait_until(online, kLong));
    EXPECT_TRUE(conf.data->port().isOpen());
    conf.finish();
}

TEST(ToolStart, NoPollWhileTheEditorIsOpen)
{
    ShellFolder folder;
    folder.install_definitions();
    const QString link = folder.file("ttyQV0");
    auto sim = test::start_simulator("KRV", 1, 6, 1, link);
    ASSERT_TRUE(sim);
    folder.write_settings_for(link);
    Configurator conf(Build::A, false);
    ASSERT_TRUE(conf.start());
    ASSERT_TRUE(wait_until([&] { return conf.state.connected.load() && conf.state.read_complete.load(); }, kLong));
    const auto polls = [&] { return sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Poll); }); };
    const int before = polls();
    ASSERT_TRUE(wait_until([&] { return polls() >= before + 2; }, kLong)); // it polls

    conf.form->AddTool1Click();
    ASSERT_TRUE(conf.state.hold_traffic.load());
    // A poll already on the line ends first; the worker is idle then, and
    // from there on nothing may go out: the first poll fails the watch.
    ASSERT_TRUE(conf.data->link().wait_transaction_over());
    ASSERT_TRUE(conf.data->link().wait_queue_empty(kLong));
    const int held = polls();
    EXPECT_FALSE(wait_until([&] { return polls() > held; }, 1500)) << polls() - held << " polls while held";
    conf.form->tool_box()->close();
    EXPECT_TRUE(wait_until([&] { return polls() >= held + 3; }, kLong)); // and it polls again
    conf.finish();
}

} // namespace
} // namespace qv
