// A serial port this user may not open: the log line as for any failure,
// and once per port a message that names the port and the group owning the
// device node. The port is a pseudo-terminal the test makes unreadable; as
// root (CI) nothing is unreadable, so the window part runs again as a
// throwaway user against a node that root owns with mode 0600.

#include "gui/shell_support.h"

#include "link/connection.h"
#include "platform/serial_port.h"
#include "shell/app/data_form.h"
#include "support/qt_wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::ShellFolder;
using test::wait_until;

constexpr char kPortVariable[] = "QV_REFUSED_PORT";

struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

bool open_refused_pty(Pty& pty, mode_t root_mode)
{
    char name[256] = {};
    if (::openpty(&pty.master, &pty.slave, name, nullptr, nullptr) != 0)
        return false;
    pty.path = QString::fromLocal8Bit(name);
    if (::geteuid() == 0) {
        // Owned by root and the serial group: with 0660 joining the group
        // would help, with 0600 only an administrator's rule would.
        const group* dialout = ::getgrnam("dialout");
        if (::fchown(pty.slave, 0, dialout ? dialout->gr_gid : gid_t(-1)) != 0)
            return false;
        return ::fchmod(pty.slave, root_mode) == 0;
    }
    return ::fchmod(pty.slave, 0) == 0; // its owner, not root, is refused too
}

QString owning_group(const QString& path)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return {};
    const group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
}

bool group_may_write(const QString& path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
}

// The window's part, as a user who may not open `port`.
void expect_message_once(const QString& port)
{
    ASSERT_FALSE(may_open_port(port)) << "this user may open " << port.toStdString();
    ShellFolder folder;
    folder.install_definitions();
    folder.write_settings_for(port);
    BoxAnswerer answerer;
    auto configurator = std::make_unique<Configurator>(Build::A, false);
    ASSERT_TRUE(configurator->start());
    const auto refusals = [&] { return QString::fromUtf8(folder.read("logfile.txt")).count("Errore: Apertura della porta"); };
    ASSERT_TRUE(wait_until([&] { return refusals() >= 1 && !answerer.texts.isEmpty(); }, 10000));

    // The same port again: the log line again, the message not.
    configurator->state.set_porta(configurator->settings, port);
    configurator->data->connection()->impostacom();
    ASSERT_TRUE(wait_until([&] { return refusals() >= 2; }, 10000));
    QApplication::processEvents();

    const QString group = owning_group(port);
    ASSERT_FALSE(group.isEmpty());
    const QStringList about_port = answerer.texts.filter(port);
    ASSERT_EQ(about_port.size(), 1) << answerer.texts.join(" | ").toStdString();
    const QString& message = about_port.first();
    if (group_may_write(port)) {
        EXPECT_TRUE(message.contains(QStringLiteral("the group %1 ").arg(group))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("log in again")));
    } else {
        EXPECT_FALSE(message.contains(QStringLiteral("usermod"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("udev"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("KERNEL==\"%1\"").arg(QFileInfo(port).fileName())))
            << message.toStdString();
    }
    configurator->finish();
}

TEST(PortPermission, RefusedPortShowsItsGroupOnceAndLogs)
{
    if (const QString port = qEnvironmentVariable(kPortVariable); !port.isEmpty()) {
        expect_message_once(port); // the throwaway user's run below
        return;
    }
    if (::geteuid() != 0) {
        Pty pty;
        ASSERT_TRUE(open_refused_pty(pty, 0)) << std::strerror(errno);
        expect_message_once(pty.path);
        return;
    }

    const QString user = QStringLiteral("qvport%1").arg(::getpid());
    QTemporaryDir home;
    if (QProcess::execute(QStringLiteral("useradd"), {"--no-create-home", "--user-group", user}) != 0)
        GTEST_SKIP() << "useradd failed: cannot run as an unprivileged user";
    const auto remove_user = qScopeGuard([&] { QProcess::execute(QStringLiteral("userdel"), {user}); });
    QProcess::execute(QStringLiteral("chown"), {user + ':' + user, home.path()});

    for (const mode_t mode : {mode_t(0600), mode_t(0660)}) {
        SCOPED_TRACE(mode == 0600 ? "no group may write" : "the serial group may write");
        Pty pty;
        ASSERT_TRUE(open_refused_pty(pty, mode)) << std::strerror(errno);
        QProcess child;
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", home.path());
        env.insert(kPortVariable, pty.path);
        // Under a sanitizer the child keeps the run's settings (its suppressions).
        for (const char* v : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(v))
                env.insert(v, qEnvironmentVariable(v));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"), {"--reuid", user, "--regid", user, "--init-groups", "--",
                                                QCoreApplication::applicationFilePath(),
                                                "--gtest_filter=PortPermission.RefusedPortShowsItsGroupOnceAndLogs"});
        ASSERT_TRUE(child.waitForStarted(10000)) << "setpriv: " << child.errorString().toStdString();
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QRegularExpression("\\[  PASSED  \\] 1 test"))) << out.toStdString();
    }
}

} // namespace
} // namespace qv
