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
    QString group = device_group(port);
    if (group.isEmpty())
        group = QStringLiteral("dialout");
    return QCoreApplication::translate(
               "qv", "%1: this user may not open the port. Join the group %2 (sudo usermod -aG %2 $USER), then log in again.")
        .arg(port, group);
}

} // namespace qv
