// The firmware update against the simulated instrument: the configurator
// sends the boot command, lends its port to the programmer (a stub that
// records its arguments and runs until told to end) and takes it back.

#include "gui/shell_support.h"
#include "programs/stubs.h"

#include "engine/simulated_instrument.h"
#include "link/connection.h"
#include "platform/process_list.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/window/status_line.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::ShellFolder;
using test::wait_until;

constexpr int kLong = 20000; // generous: the machine may be busy

struct BuildCase {
    Build build;
    const char* family;
    int program, release;
    const char* button;
};

const BuildCase kBuilds[] = {
    {Build::A, "KRV", 1, 6, "Bt_Update"},
    {Build::B, "RBQ", 3, 10, "Button14"},
    {Build::C, "HZL", 1, 6, "Button14"},
};

class UpdateRig {
public:
    explicit UpdateRig(const BuildCase& c, bool with_port = true) : case_(c)
    {
        folder.install_definitions();
        link = folder.file("ttyQV0");
        sim = test::start_simulator(c.family, c.program, c.release, 1, link);
        folder.write_settings_for(with_port ? link : QStringLiteral("NO"));
        documents = folder.file("Documents");
        QDir().mkpath(documents + "/ZEBU_Bin");
        programmer = folder.file("Programmer");
        qputenv("QV_STUB_OPEN", link.toLocal8Bit());
    }
    ~UpdateRig()
    {
        test::stop_stub(programmer);
        test::stop_stub(folder.file("own/Programmer"));
        if (configurator)
            configurator->finish();
        configurator.reset();
        sim.reset();
        qunsetenv("QV_STUB_OPEN");
        // Nothing of ours outlives the test.
        wait_until([] { return !process_running("Programmer"); }, kLong);
    }
    bool start()
    {
        configurator = std::make_unique<Configurator>(case_.build, false);
        if (!sim || !configurator->start())
            return false;
        connection().set_documents_folder([this] { return documents; });
        return true;
    }
    Connection& connection() { return *configurator->data->connection(); }
    QPushButton* button() { return configurator->form->widgets().get<QPushButton>(case_.button); }
    bool online() const { return configurator->state.connected.load() && configurator->state.read_complete.load(); }
    int boots() { return sim->with([](sim::Instrument& in) { return in.boot_requests(); }); }
    int frames()
    {
        return sim->with([](sim::Instrument& in) {
            int n = 0;
            for (int k = 0; k <= int(sim::RequestKind::Other); ++k)
                n += in.requests_seen(sim::RequestKind(k));
            return n;
        });
    }
    // Waits until the configurator has looked at the process list twice more.
    bool checks_pass(int more = 2)
    {
        const int from = connection().programmer_checks();
        return wait_until([&] { return connection().programmer_checks() >= from + more; }, kLong);
    }
    QByteArray init_txt() const
    {
        QFile f(documents + "/ZEBU_Bin/Init.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    BuildCase case_;
    ShellFolder folder;
    QString link, documents, programmer;
    std::unique_ptr<sim::SimulatedInstrument> sim;
    std::unique_ptr<Configurator> configurator;
};

class FirmwareUpdate : public ::testing::TestWithParam<BuildCase> {};

// The whole update once per build: boot command once, the port lent and
// left alone while the programmer runs, "Init.txt" given the port, a
// programmer the user started himself waited for too, online afterwards.
TEST_P(FirmwareUpdate, LendsThePortToTheProgrammerAndTakesItBack)
{
    UpdateRig rig(GetParam());
    ASSERT_TRUE(test::install_stub(rig.programmer));
    {
        QFile init(rig.documents + "/ZEBU_Bin/Init.txt");
        ASSERT_TRUE(init.open(QIODevice::WriteOnly));
        init.write("COM9\r\nbaud=57600\r\n");
    }
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, kLong));
    ASSERT_TRUE(rig.button());
    ASSERT_TRUE(rig.button()->isEnabled());

    rig.button()->click();
    EXPECT_FALSE(rig.button()->isEnabled());
    EXPECT_FALSE(rig.configurator->form->widgets().get<QAction>("Connect1")->isEnabled());
    EXPECT_EQ(rig.connection().wait_state(), 1);
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(rig.programmer).isEmpty(); }, kLong));
    const pid_t pid = test::stub_starts(rig.programmer).first();
    EXPECT_EQ(rig.connection().programmer_pid(), pid);
    EXPECT_EQ(test::stub_args(rig.programmer, pid), QStringList());
    EXPECT_EQ(test::stub_opened(rig.programmer, pid), "ok");
    EXPECT_EQ(rig.boots(), 1);
    EXPECT_EQ(rig.init_txt(), (rig.link + "\r\n").toLocal8Bit()); // replaced whole by the port
    EXPECT_TRUE(rig.configurator->state.port_released.load());
    EXPECT_FALSE(rig.configurator->data->port().isOpen());
    EXPECT_EQ(rig.configurator->form->SB1->text(0), "Status: Offline");

    // A second programmer the user started: the first ends, the second keeps the port.
    const QString own = rig.folder.file("own/Programmer");
    ASSERT_TRUE(test::install_stub(own));
    QProcess::startDetached(own, {});
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(own).isEmpty(); }, kLong));
    const int frames_lent = rig.frames();
    test::stop_stub(rig.programmer);
    ASSERT_TRUE(wait_until([&] { return !pid_alive(pid); }, kLong));
    ASSERT_TRUE(rig.checks_pass());
    EXPECT_EQ(rig.connection().wait_state(), 2);
    EXPECT_TRUE(rig.configurator->state.port_released.load());
    EXPECT_FALSE(rig.configurator->data->port().isOpen());
    EXPECT_EQ(rig.frames(), frames_lent) << "the line was used while lent";

    test::stop_stub(own);
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, kLong));
    EXPECT_EQ(rig.connection().wait_state(), 0);
    EXPECT_FALSE(rig.configurator->state.port_released.load());
    EXPECT_TRUE(rig.button()->isEnabled());
    EXPECT_TRUE(rig.configurator->form->widgets().get<QAction>("Connect1")->isEnabled());
    EXPECT_EQ(rig.boots(), 1);
}

// What goes wrong in the first step is said, and the port comes back all the same.
TEST_P(FirmwareUpdate, FailuresAreShownAndThePortComesBack)
{
    struct Failure {
        const char* what;
        bool programmer_present;
        bool init_is_folder; // a port file that cannot be replaced
        bool no_documents;
        const char* box_text;
    };
    const Failure failures[] = {
        {"missing programmer", false, false, false, "File don't exists!"},
        {"port file not writable", true, true, false, "Could not write the programmer's port file:"},
        {"no documents folder", true, false, true, "Could not find MyDocuments folder location."},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        UpdateRig rig(GetParam());
        if (f.programmer_present)
            ASSERT_TRUE(test::install_stub(rig.programmer));
        if (f.init_is_folder)
            QDir().mkpath(rig.documents + "/ZEBU_Bin/Init.txt");
        ASSERT_TRUE(rig.start());
        if (f.no_documents)
            rig.connection().set_documents_folder([] { return QString(); });
        ASSERT_TRUE(wait_until([&] { return rig.online(); }, kLong));
        BoxAnswerer boxes;
        rig.button()->click();
        ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, kLong));
        EXPECT_TRUE(boxes.texts.first().startsWith(f.box_text)) << boxes.texts.first().toStdString();
        ASSERT_TRUE(wait_until([&] { return rig.online(); }, kLong));
        EXPECT_TRUE(test::stub_starts(rig.programmer).isEmpty());
        EXPECT_EQ(rig.connection().wait_state(), 0);
    }
}

// Closing while the programmer runs asks; NO keeps everything, YES ends
// only the programmer this configurator started.
TEST_P(FirmwareUpdate, ClosingDuringTheUpdateAsksAndEndsOnlyItsOwnProgrammer)
{
    UpdateRig rig(GetParam());
    ASSERT_TRUE(test::install_stub(rig.programmer));
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, kLong));
    const QString own = rig.folder.file("own/Programmer");
    ASSERT_TRUE(test::install_stub(own));
    QProcess::startDetached(own, {});
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(own).isEmpty(); }, kLong));
    const pid_t users = test::stub_starts(own).first();

    rig.button()->click();
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(rig.programmer).isEmpty(); }, kLong));
    const pid_t ours = test::stub_starts(rig.programmer).first();

    {
        BoxAnswerer boxes({"BtNO"});
        EXPECT_FALSE(rig.configurator->form->close());
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts.first(), "A firmware update is running. Close anyway?");
    }
    EXPECT_TRUE(rig.configurator->form->isVisible());
    EXPECT_TRUE(pid_alive(ours));
    EXPECT_TRUE(pid_alive(users));
    EXPECT_EQ(rig.connection().wait_state(), 2);

    {
        BoxAnswerer boxes({"btSI"});
        EXPECT_TRUE(rig.configurator->form->close());
        EXPECT_EQ(boxes.texts.value(0), "A firmware update is running. Close anyway?");
    }
    EXPECT_TRUE(wait_until([&] { return !pid_alive(ours); }, kLong));
    EXPECT_TRUE(pid_alive(users));
    test::stop_stub(own);
}

INSTANTIATE_TEST_SUITE_P(Builds, FirmwareUpdate, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.button) + "_" + info.param.family; });

// "Init.txt" is rewritten only when it exists and a port is configured;
// without a port the button of build A stays off, those of B and C work.
TEST(FirmwareUpdatePortFile, LeftAloneWhenAbsentOrWithoutPort)
{
    {
        UpdateRig rig(kBuilds[0]);
        ASSERT_TRUE(test::install_stub(rig.programmer));
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(wait_until([&] { return rig.online(); }, kLong));
        rig.button()->click();
        ASSERT_TRUE(wait_until([&] { return !test::stub_starts(rig.programmer).isEmpty(); }, kLong));
        EXPECT_FALSE(QFile::exists(rig.documents + "/ZEBU_Bin/Init.txt")); // never created
    }
    for (const BuildCase& c : kBuilds) {
        SCOPED_TRACE(c.button);
        UpdateRig rig(c, false);
        ASSERT_TRUE(test::install_stub(rig.programmer));
        {
            QFile init(rig.documents + "/ZEBU_Bin/Init.txt");
            ASSERT_TRUE(init.open(QIODevice::WriteOnly));
            init.write("COM3\r\n");
        }
        ASSERT_TRUE(rig.start());
        EXPECT_EQ(rig.button()->isEnabled(), c.build != Build::A);
        if (c.build == Build::A)
            continue;
        rig.button()->click();
        ASSERT_TRUE(wait_until([&] { return !test::stub_starts(rig.programmer).isEmpty(); }, kLong));
        EXPECT_EQ(rig.init_txt(), "COM3\r\n");
        EXPECT_EQ(rig.boots(), 0); // no port open: nothing sent
    }
}

// The updater is started at every start with the program's name only, and
// the window's title carries the version marked in the program file.
TEST(Updater, GetsTheProductNameAsItsOnlyArgument)
{
    struct Case {
        Build build;
        const char* std_cfg;
        const char* name;
    };
    for (const Case& c : {Case {Build::A, "Bilancia\r\n", "Bilancia"}, Case {Build::C, nullptr, "Quantivera"}}) {
        SCOPED_TRACE(c.name);
        ShellFolder folder;
        if (c.std_cfg)
            folder.write("img/std.cfg", c.std_cfg);
        const QString updater = folder.file("Update");
        ASSERT_TRUE(test::install_stub(updater));
        {
            QFile now(updater + ".exit-now");
            ASSERT_TRUE(now.open(QIODevice::WriteOnly));
        }
        Configurator configurator(c.build, false);
        ASSERT_TRUE(configurator.start());
        ASSERT_TRUE(wait_until([&] { return !test::stub_starts(updater).isEmpty(); }, kLong));
        EXPECT_EQ(test::stub_args(updater, test::stub_starts(updater).first()), QStringList {c.name});
        // The title's version is read from this program's own file (1.0.0.1).
        configurator.form->set_version_caption();
        EXPECT_EQ(configurator.form->windowTitle(), QString(c.name) + " Ver.1.0.0");
        configurator.finish();
    }
}

} // namespace
} // namespace qv
