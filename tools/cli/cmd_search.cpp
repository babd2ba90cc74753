// search: the windows' device search on each port and line rate in turn,
// one line for each instrument found.

#include "commands.h"

#include "model/app_log.h"
#include "platform/baud_table.h"
#include "platform/port_watcher.h"

#include <QLocale>

namespace qv::cli {

namespace {

// Splits a comma-separated option and trims its items, dropping blank ones: "COM3, ,COM4" gives
// two ports. An option that was not given yields an empty list, which the caller takes as no
// choice made.
QStringList list_option(const QCommandLineParser& p, const QString& name)
{
    QStringList out;
    for (const QString& item : p.value(name).split(u',', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

} // namespace

int run_search(Context& c)
{
    QStringList ports = list_option(c.parser, QStringLiteral("ports"));
    if (ports.isEmpty())
        ports = PortWatcher().ports();
    // The --ports list comes first, then the single port of the common line options, then every
    // port the system reports.
    if (!c.line.port.isEmpty() && !c.parser.isSet(QStringLiteral("ports")))
        ports = {c.line.port};
    std::vector<int> bauds;
    for (const QString& b : list_option(c.parser, QStringLiteral("bauds"))) {
        bool ok = false;
        const int n = b.toInt(&ok);
        // One bad rate refuses the whole command before any port is opened.
        if (!ok || !is_line_rate(n)) {
            err_line(QStringLiteral("quantivera-cli: --bauds takes line rates such as 9600,115200; not '%1'.").arg(b));
            return kUsage;
        }
        bauds.push_back(n);
    }
    if (bauds.empty())
        bauds.push_back(c.line.baud);
    // This is a filter on what is found, not a list of addresses to try. Left empty, it lets any
    // address through.
    std::vector<int> addresses;
    for (const QString& a : list_option(c.parser, QStringLiteral("addresses"))) {
        bool ok = false;
        const int n = a.toInt(&ok);
        if (!ok || n < 1 || n > 247) {
            err_line(QStringLiteral("quantivera-cli: --addresses takes addresses from 1 to 247; not '%1'.").arg(a));
            return kUsage;
        }
        addresses.push_back(n);
    }
    if (ports.isEmpty()) {
        err_line(QStringLiteral("No serial port to search: give --ports."));
        return kNoInstrument;
    }

    int found = 0;
    for (const QString& port : ports) {
        for (const int baud : bauds) {
            // A copy, so that the port and rate tried here do not alter the options shared by the
            // whole command.
            LineOptions line = c.line;
            line.port = port;
            line.baud = baud;
            // Lives for one attempt and is destroyed before the next begins, so two attempts never
            // hold the same port together.
            Session session(line, c.answers);
            Identification id;
            const int rc = session.identify(id, true);
            // Lines already printed stay, but the command ends without its log entry.
            if (rc == kInterrupted || interrupted())
                return kInterrupted;
            if (rc != kDone)
                continue;
            // An instrument at an unwanted address is not counted, and the search goes on with the
            // next rate on the same port.
            if (!addresses.empty() && std::find(addresses.begin(), addresses.end(), id.address) == addresses.end())
                continue;
            ++found;
            // Printed as soon as it is found, since a search over many ports and rates can take a
            // while. The definition shown is the redirect's target when there is one.
            out_line(QStringLiteral("port=%1 baud=%2 address=%3 family=%4 program=%5 release=%6 build=%7 definition=%8")
                         .arg(port)
                         .arg(baud)
                         .arg(id.address)
                         .arg(id.family)
                         .arg(id.program)
                         .arg(QLocale::c().toString(id.release / 10.0, 'f', 1))
                         .arg(QLatin1String(build_letter(id.build)))
                         .arg(id.redirected_to.isEmpty() ? id.used_file : id.redirected_to));
            break; // one instrument per port: the first rate that answers
        }
    }
    scrivi_log(QStringLiteral("quantivera-cli: search %1 (%2 found)").arg(ports.join(u',')).arg(found));
    // An empty search has its own exit code, so a script can tell it from a usage error.
    return found > 0 ? kDone : kNoInstrument;
}

} // namespace qv::cli
