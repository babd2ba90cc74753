#include "link/port_list.h"

#include "platform/serial_port.h"

#include <QCoreApplication>

#include <algorithm>

namespace qv {

PortListing list_ports(const QStringList& old_items, const QStringList& ports, const QString& porta)
{
    PortListing l;
    l.items = ports;
    l.items << QStringLiteral("NO");
    l.items.removeDuplicates();
    // Case-blind order as the technician reads it; exact order breaks ties so
    // the same ports always list the same way.
    std::sort(l.items.begin(), l.items.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    l.selected = int(l.items.indexOf(porta));
    if (l.selected < 0)
        l.selected = int(l.items.indexOf(QStringLiteral("NO")));

    if (l.items.size() != old_items.size()) {
        const qsizetype shorter = std::min(l.items.size(), old_items.size());
        qsizetype i = 0;
        while (i < shorter && l.items[i] == old_items[i])
            ++i;
        if (l.items.size() > old_items.size())
            l.change = l.items[i];
        else
            l.change = QStringLiteral("-") + old_items[i];
    }
    return l;
}

QString port_permission_message(const QString& port)
{
    const DeviceAccess access = device_access(port);
    // A node nobody's group may write: joining its group (often root) would
    // not help, and is no advice to give. A rule that hands the node to the
    // serial group is what the administrator can add.
    if (!access.group.isEmpty() && !access.group_may_read_write) {
        const QString rule = QStringLiteral(R"(KERNEL=="%1", GROUP="dialout", MODE="0660")").arg(access.kernel_name);
        return QCoreApplication::translate(
                   "qv", "%1: this user may not open the port, and no group may write to it. Ask the administrator "
                         "for a udev rule such as this line in /etc/udev/rules.d/60-serial.rules: %2")
            .arg(port, rule);
    }
    const QString group = access.group.isEmpty() ? QStringLiteral("dialout") : access.group;
    return QCoreApplication::translate(
               "qv", "%1: this user may not open the port. Join the group %2 (sudo usermod -aG %2 $USER), then log in again.")
        .arg(port, group);
}

} // namespace qv
