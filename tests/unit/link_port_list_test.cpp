// The port list the technician picks from and the change it reports, which
// decides whether a port event reconnects, goes offline or adopts a port.

#include "link/port_list.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(PortList, ChangeTextAndSelection)
{
    const QStringList two = {"/dev/ttyS0", "/dev/ttyUSB0", "NO"};
    const struct Case {
        const char* name;
        QStringList old_items;
        QStringList ports;
        QString porta;
        QStringList items;
        QString selected;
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
        ASSERT_GE(l.selected, 0);
        EXPECT_EQ(l.items[l.selected], c.selected);
        EXPECT_EQ(l.change, c.change);
    }
}
