// monitor: the live block as every poll brings it, one line per poll.

#include "commands.h"

#include "link/live_data.h"
#include "model/app_log.h"

#include <QDateTime>
#include <QEventLoop>

namespace qv::cli {

namespace {

// The status word's low byte, as the live panel reads it.
constexpr const char* kStatusBits[8] = {"zero", "stable", "min", "net", "under", "over", "overload", "nocal"};

// Lists the set bits from the lowest up. A status of 10 has bits 1 and 3 set and gives stable and
// net; no set bit gives a dash, so the column is never empty.
QString status_names(qint64 status, const QString& separator)
{
    QStringList on;
    for (int b = 0; b < 8; ++b)
        if (status & (1 << b))
            on << QLatin1String(kStatusBits[b]);
    return on.isEmpty() ? QStringLiteral("-") : on.join(separator);
}

// Inputs and outputs as the LEDs show them, first one leftmost.
QString lamps(int io, int count, int first)
{
    // Bit i is tested by shifting the mask of the first lamp. With io 5, count 3 and first 1 the
    // masks are 1, 2 and 4, and the text is 101.
    QString s;
    for (int i = 0; i < count; ++i)
        s += (io & (first << i)) ? u'1' : u'0';
    return s;
}

// Turns one poll into a line of text. It refers to the session's model and profile without owning
// them, so it must not be used after the session is gone.
struct LineMaker {
    const ParameterModel& model;
    const BuildProfile& profile;
    bool two_channels;
    bool csv;

    // The columns must keep the order in which line() appends its fields, for one channel and for
    // two.
    QString header() const
    {
        return two_channels ? QStringLiteral("time,net,status,net2,status2,inputs,outputs")
                            : QStringLiteral("time,net,status,inputs,outputs");
    }

    QString line(const LiveData& d) const
    {
        // This is the computer's clock at the moment of printing, not a time sent by the
        // instrument.
        const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        // A channel without a net value prints a dash, so the columns after it keep their place.
        const auto weight = [&](int c) {
            const auto net = d.net[std::size_t(c)];
            return net ? model.formatta_decimali(c, QString::number(*net)) : QStringLiteral("-");
        };
        const qint64 status1 = d.status[0].value_or(0);
        const IoLeds& io = profile.live.io;
        // A build without an input/output code carries the lamps in the high byte of the first
        // status word. For status 0x0302 the low byte 2 gives stable, and the high byte 3 lights
        // the first two bits.
        const int bits = profile.live.codes.inout >= 0 ? int(d.inout.value_or(0)) : int(status1 >> 8) & 0xFF;
        const QString in = lamps(bits, io.inputs, io.first_input);
        const QString out = lamps(bits, io.outputs, io.first_output);
        // The names of one status share a CSV column, so they are parted by semicolons there; a
        // comma would start a new column.
        const QString sep = csv ? QStringLiteral(";") : QStringLiteral(",");
        QStringList f {time, weight(0), status_names(status1 & 0xFF, sep)};
        if (two_channels)
            f << weight(1) << status_names(d.status[1].value_or(0) & 0xFF, sep);
        if (csv)
            return (f << in << out).join(u',');
        return f.join(QStringLiteral("  ")) + QStringLiteral("  in=") + in + QStringLiteral(" out=") + out;
    }
};

} // namespace

int run_monitor(Context& c)
{
    bool ok = true;
    // toInt clears ok on text that is not a number. Without the option the interval is 0 and no
    // poll is held back for time.
    const int interval = c.parser.isSet(QStringLiteral("interval")) ? c.parser.value(QStringLiteral("interval")).toInt(&ok) : 0;
    if (!ok || interval < 0) {
        err_line(QStringLiteral("quantivera-cli: --interval takes a number of milliseconds."));
        return kUsage;
    }
    // -1 stands for no limit. A given count must be at least 1, which keeps it apart from that
    // value.
    const int count = c.parser.isSet(QStringLiteral("count")) ? c.parser.value(QStringLiteral("count")).toInt(&ok) : -1;
    if (!ok || (c.parser.isSet(QStringLiteral("count")) && count < 1)) {
        err_line(QStringLiteral("quantivera-cli: --count takes a number of lines, at least 1."));
        return kUsage;
    }
    const bool csv = c.parser.isSet(QStringLiteral("csv"));

    Session session(c.line, c.answers);
    const int rc = session.connect();
    if (rc != kDone)
        return rc;
    Instrument& in = session.instrument();
    const LineMaker maker {in.model, in.state.profile(),
                           in.state.profile().two_channel(in.state.model_prefix, in.state.version.program_number), csv};
    if (csv)
        out_line(maker.header());
    int printed = 0;
    qint64 last_ms = 0;
    // Runs inside processEvents below, once for each live block. It refers to locals of this
    // function, so it has to be taken off before they go.
    in.view.on_live = [&](const LiveData& d) {
        // One call of processEvents can deliver several polls, so the count is tested here as well
        // as in the loop.
        if (count >= 0 && printed >= count)
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The first poll is printed at once. Later ones that come too soon are dropped, not
        // queued: with polls every 200 ms and an interval of 500, every third is printed.
        if (printed > 0 && now - last_ms < interval)
            return;
        out_line(maker.line(d));
        last_ms = now;
        ++printed;
    };
    while ((count < 0 || printed < count) && !interrupted() && !output_closed() && !in.link.shutdown_begun() &&
           in.state.connected.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    // Taken off before in.end(), so that a late poll during the shutdown prints nothing.
    in.view.on_live = nullptr;
    // Ctrl-C, a closed output and a completed count are normal ends. What remains is a link that
    // went down, and without a count any end other than the first two is treated as that.
    const bool lost = !interrupted() && !output_closed() && (count < 0 || printed < count);
    in.end();
    if (lost) {
        err_line(QStringLiteral("The instrument stopped answering the polls."));
        scrivi_log(QStringLiteral("quantivera-cli: monitor %1 (%2)").arg(c.line.port).arg(int(kRefused)));
        return kRefused;
    }
    scrivi_log(QStringLiteral("quantivera-cli: monitor %1 (%2)").arg(c.line.port).arg(int(kDone)));
    return kDone;
}

} // namespace qv::cli
