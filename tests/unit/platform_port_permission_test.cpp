// Whether this user may open a port, and which group owns it: the two facts
// the permission message and the device search rest on.

#include "platform/serial_port.h"
#include "support/null_modem.h"

#include <QFile>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

QString group_name_of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
}

TEST(PortPermission, GroupOfTheDeviceNodeAndWhetherItMayBeOpened)
{
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    const QString path = pty.slavePath();
    EXPECT_EQ(device_group(path), group_name_of(path));
    EXPECT_FALSE(device_group(path).isEmpty());
    EXPECT_TRUE(may_open_port(path));

    // A missing device is not a refusal: it fails as missing.
    EXPECT_TRUE(may_open_port(QStringLiteral("/dev/qv-no-such-port")));
    EXPECT_TRUE(device_group(QStringLiteral("/dev/qv-no-such-port")).isEmpty());

    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open any port: the refusal is checked as a throwaway user (PortPermission GUI test)";
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    EXPECT_FALSE(may_open_port(path));
    SerialPort port;
    port.setDeviceName(path);
    EXPECT_FALSE(port.open());
    EXPECT_TRUE(port.permissionDenied());
}

} // namespace
} // namespace qv
