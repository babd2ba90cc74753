// The port list the technician picks from and the change it reports, which
// decides whether a port event reconnects, goes offline or adopts a port.

#include "link/port_list.h"
#include "platform/serial_port.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

// Each row gives list_ports the entries shown before, the ports present now and the chosen port.
// The expected items are sorted without regard to case, free of duplicates and closed by "NO"; the
// selection falls back to "NO" when the chosen path is not listed exactly as spelled.
TEST(PortList, ChangeTextAndSelection)
{
    const QStringList two = {"/dev/ttyS0", "/dev/ttyUSB0", "NO"};
    const struct Case {
        const char* name;
        QStringList old_items;
        // May come unsorted and with repeats: in the "listed twice" row three paths become two,
        // the count matches the old list and no change is reported.
        QStringList ports;
        QString porta;
        QStringList items;
        QString selected;
        // An added port is given as its path, a removed one with a leading minus, and the first in
        // list order when there are several. A rename that keeps the count leaves the text empty,
        // and after an empty old list even "NO" counts as new.
        QString change;
    } cases[] = {
        {"same ports", two, {"/dev/ttyUSB0", "/dev/ttyS0"}, "/dev/ttyUSB0", two, "/dev/ttyUSB0", ""},
        {"added at the end", two, {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"}, "NO",
         {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1", "NO"}, "NO", "/dev/ttyUSB1"},
        {"added in the middle", two, {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}, "/dev/ttyS0",
         {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0", "NO"}, "/dev/ttyS0", "/dev/ttyACM0"},
        {"removed", two, {"/dev/ttyS0"}, "/dev/ttyUSB0", {"/dev/ttyS0", "NO"}, "NO", "-/dev/ttyUSB0"},
        {"removed the first", two, {"/dev/ttyUSB0"}, "/dev/ttyUSB0", {"/dev/ttyUSB0", "NO"}, "/dev/ttyUSB0",
         "-/dev/ttyS0"},
        {"renamed, same count", two, {"/dev/ttyS0", "/dev/ttyUSB3"}, "/dev/ttyUSB3",
         {"/dev/ttyS0", "/dev/ttyUSB3", "NO"}, "/dev/ttyUSB3", ""},
        {"no ports at all", {}, {}, "NO", {"NO"}, "NO", "NO"},
        {"all ports gone", two, {}, "/dev/ttyS0", {"NO"}, "NO", "-/dev/ttyS0"},
        {"case differs: not the same path", two, {"/dev/ttyUSB0", "/dev/ttyS0"}, "/dev/ttyusb0", two, "NO", ""},
        {"listed twice", two, {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS0"}, "/dev/ttyS0", two, "/dev/ttyS0", ""},
        {"order ignores case", {}, {"/dev/b", "/dev/A", "/dev/a"}, "/dev/a", {"/dev/A", "/dev/a", "/dev/b", "NO"},
         "/dev/a", "/dev/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortListing l = list_ports(c.old_items, c.ports, c.porta);
        EXPECT_EQ(l.items, c.items);
        // Stops on a negative index, which the next line would use to read outside the list.
        ASSERT_GE(l.selected, 0);
        EXPECT_EQ(l.items[l.selected], c.selected);
        EXPECT_EQ(l.change, c.change);
    }
}

// The advice for a port this user may not open: a group only where joining it
// would help, otherwise the udev rule an administrator can add, naming the node
// behind the link the technician picked.
TEST(PortList, PermissionMessageAdvisesWhatWouldHelp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct Case {
        const char* name;
        QFile::Permissions mode;
        // True only where the mode gives the group both read and write; with read alone,
        // membership would still not allow writing to the port.
        bool names_group;
    } cases[] = {
        {"owner only (0600)", QFile::ReadOwner | QFile::WriteOwner, false},
        {"group may read only (0640)", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, false},
        {"group may read and write (0660)",
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer difference gives the row number (ttyQV0 to ttyQV2), which works only because
        // the loop takes c by reference and not as a copy.
        const QString node = dir.filePath(QStringLiteral("ttyQV%1").arg(int(&c - cases)));
        QFile f(node);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // Set explicitly, because the mode of a newly created file depends on the process umask.
        ASSERT_TRUE(f.setPermissions(c.mode));
        const QString link = dir.filePath(QStringLiteral("by-id-%1").arg(int(&c - cases)));
        ASSERT_TRUE(QFile::link(node, link));

        const QString group = device_group(node);
        ASSERT_FALSE(group.isEmpty());
        const QString m = port_permission_message(link);
        EXPECT_TRUE(m.startsWith(link + ':')) << m.toStdString();
        if (c.names_group) {
            EXPECT_TRUE(m.contains(QStringLiteral("usermod -aG %1 $USER").arg(group))) << m.toStdString();
            EXPECT_FALSE(m.contains(QLatin1String("udev"))) << m.toStdString();
        } else {
            EXPECT_FALSE(m.contains(QLatin1String("usermod"))) << m.toStdString();
            // udev matches KERNEL against the bare device name, so the rule for by-id-0 must say
            // ttyQV0, without the directory or the link's name.
            const QString rule = QStringLiteral(R"(KERNEL=="%1", GROUP="dialout", MODE="0660")")
                                     .arg(QFileInfo(node).fileName());
            EXPECT_TRUE(m.contains(rule)) << m.toStdString();
        }
    }
    // A node that cannot be read: the usual serial group, as before.
    EXPECT_TRUE(port_permission_message(dir.filePath("gone")).contains(QLatin1String("usermod -aG dialout")));
}
