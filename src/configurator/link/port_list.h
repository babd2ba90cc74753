#pragma once
// The list of serial ports the technician chooses from, and what changed
// since the last time it was built.

#include <QString>
#include <QStringList>

namespace qv {

struct PortListing {
    QStringList items; // the system's ports and "NO", sorted without regard to case
    int selected = -1; // the item equal to `porta`, else "NO"
    // Empty when the count of ports is the same; the port added; or "-" and
    // the port removed (the first place where the two lists part).
    QString change;
};

// Device paths are compared exactly: on this system "/dev/ttyusb0" is not
// "/dev/ttyUSB0", so a stored port differing only in case selects "NO".
PortListing list_ports(const QStringList& old_items, const QStringList& ports, const QString& porta);

// What the technician reads when this user may not open `port`: the port,
// the group that owns it, and how to join it.
QString port_permission_message(const QString& port);

} // namespace qv
