/*
 * Checks that PortWatcher reports ports coming and going, first with a real link in a temporary
 * directory and then with injected events. Events collects the paths carried by the watcher's
 * signals, and each test acts on the watcher and compares the collected lists with ports(). The
 * link is noticed some time after it changes, so that test waits, while an injected event must
 * have been reported by the time the call returns.
 */
#include "platform/port_watcher.h"
#include "support/null_modem.h"
#include "support/qt_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::wait_until;

namespace {
struct Events {
    QStringList arrived, removed, added, gone;
    void attach(PortWatcher& w)
    {
        QObject::connect(&w, &PortWatcher::portArrived, [this](const QString& p) { arrived << p; });
        QObject::connect(&w, &PortWatcher::portRemoved, [this](const QString& p) { removed << p; });
        QObject::connect(&w, &PortWatcher::listChanged, [this](const QStringList& a, const QStringList& r) {
            added << a;
            gone << r;
        });
    }
};
} // namespace

TEST(PortWatcher, ConfiguredLinkComesAndGoesLikeAnAdapter)
{
    qv::test::Pty pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyQV9");
    PortWatcher w;
    w.set_configured_port(link);
    w.start();
    Events ev;
    // Attached after start(), so anything start() itself signals stays out of the exact
    // comparisons below.
    ev.attach(w);
    EXPECT_FALSE(w.ports().contains(link));

    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    ASSERT_TRUE(wait_until([&] { return !ev.arrived.isEmpty(); }, 10000));
    EXPECT_EQ(ev.arrived, QStringList {link});
    EXPECT_TRUE(ev.added.contains(link));
    EXPECT_TRUE(w.ports().contains(link));

    // Removes only the link; the pty behind it stays open, so the vanished name alone must count
    // as a removal.
    QFile::remove(link);
    ASSERT_TRUE(wait_until([&] { return !ev.removed.isEmpty(); }, 10000));
    EXPECT_EQ(ev.removed, QStringList {link});
    EXPECT_TRUE(ev.gone.contains(link));
    EXPECT_FALSE(w.ports().contains(link));
}

TEST(PortWatcher, InjectedEventsReportTheListDifference)
{
    PortWatcher w;
    w.start();
    Events ev;
    ev.attach(w);
    w.inject_arrival("/dev/ttyUSB7");
    EXPECT_EQ(ev.arrived, QStringList {"/dev/ttyUSB7"});
    EXPECT_EQ(ev.added, QStringList {"/dev/ttyUSB7"});
    EXPECT_TRUE(w.ports().contains("/dev/ttyUSB7"));
    w.inject_removal("/dev/ttyUSB7");
    EXPECT_EQ(ev.removed, QStringList {"/dev/ttyUSB7"});
    EXPECT_EQ(ev.gone, QStringList {"/dev/ttyUSB7"});
    // "NO" is no port at all.
    w.set_configured_port("NO");
    EXPECT_FALSE(w.ports().contains("NO"));
}
