// Connecting to a healthy instrument is no error: whatever the build, the
// program and the fitted fieldbus, the application log gets no "Errore" line,
// so the lines it does get point at real faults.

#include "gui/shell_support.h"

#include "engine/simulated_instrument.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QFile>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::ShellFolder;
using test::wait_until;

// Runs a complete session per case, from start to shutdown, against a simulator set up for that
// case, then searches the finished log for the word "Errore".
TEST(QuietLog, ConnectingToEveryFieldbusLogsNoError)
{
    const struct Case {
        Build build;
        const char* family;
        int program, release;
        int fieldbus;
    } cases[] = {
        {Build::A, "KRV", 1, 12, 0}, {Build::A, "KRV", 1, 12, 1}, {Build::A, "KRV", 8, 10, 0},
        {Build::B, "RBQ", 3, 10, 0}, {Build::B, "RBQ", 3, 10, 1}, {Build::C, "HZL", 1, 6, 0},
        {Build::C, "HZL", 1, 6, 1},  {Build::C, "HZL", 1, 6, 3},  {Build::C, "HZL", 1, 6, 4},
        {Build::C, "HZL", 1, 6, 5},
    };
    // Alternates the language by case: the first (n = 0) runs in Italiano, the second (n = 1) in
    // English, and so on.
    int n = 0;
    for (const Case& c : cases) {
        // The shipped language files, which name the windows of every build.
        const QString language = n++ % 2 ? QStringLiteral("English") : QStringLiteral("Italiano");
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.program) + " fieldbus " + std::to_string(c.fieldbus) +
                     " " + language.toStdString());
        ShellFolder folder;
        folder.install_definitions();
        const QString link = folder.file("ttyQV0");
        auto sim = test::start_simulator(c.family, c.program, c.release, 1, link);
        ASSERT_TRUE(sim);
        // Set before the configurator starts, so its first full read already meets this fieldbus.
        sim->control(QStringLiteral("set CFG_FIELDBUS %1").arg(c.fieldbus));
        folder.write_settings_for(link, language);
        // QFile::copy refuses to overwrite an existing file, so a language file already in the
        // folder has to go first.
        QFile::remove(folder.file(language + ".lng"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/common/") + language + ".lng",
                                folder.file(language + ".lng")));
        auto configurator = std::make_unique<Configurator>(c.build, false);
        ASSERT_TRUE(configurator->start());
        // Both flags are needed: a connection alone would let the test move on while the full
        // read, which could still log an error, is under way.
        ASSERT_TRUE(wait_until([&] { return configurator->state.connected.load() && configurator->state.read_complete.load(); },
                               10000));
        const auto polls = [&] { return sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Poll); }); };
        // Counted from here, so polls sent before the read completed don't satisfy the wait: with
        // 4 seen, it needs 7.
        const int seen = polls();
        ASSERT_TRUE(wait_until([&] { return polls() >= seen + 3; }, 10000));
        // The configurator is finished and destroyed before the log is read, so lines written
        // while closing are checked too.
        configurator->finish();
        configurator.reset();
        const QString log = QString::fromUtf8(folder.read("logfile.txt"));
        EXPECT_FALSE(log.contains("Errore")) << log.toStdString();
    }
}

} // namespace
} // namespace qv
