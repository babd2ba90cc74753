// quantivera-cli dump against the windows' connection, on the same
// simulated instrument with the line's timing: for each build's largest
// shipped model, the whole run of the program (process start to exit, the
// parameters printed) as a ratio to the windows' port-open-to-online time,
// measured as qv_bench_connection measures it. The bound is 1.05.
// The same without --build (the build found by identification) is shown
// beside it.
//
//   qv_bench_cli [runs per rate]

#include "support/connection_rig.h"
#include "support/scratch_folder.h"
#include "support/sim_factory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

using namespace qv;

namespace {

constexpr double kTurnaroundMs = 1.5;
constexpr double kBound = 1.05;

struct Model {
    QString file;
    QByteArray family;
    int program = 0, release = 0;
    Build build = Build::A;
    int setup = 0;
};

std::optional<Build> build_of(const QString& family)
{
    if (family == QLatin1String("RBQ"))
        return Build::B;
    if (family == QLatin1String("HZL"))
        return Build::C;
    if (family == QLatin1String("KRV") || family == QLatin1String("626") || family == QLatin1String("410"))
        return Build::A;
    return std::nullopt;
}

// Each build's shipped model with the largest setup: the most records to read.
std::vector<Model> largest_models()
{
    test::ScratchFolder folder;
    std::vector<Model> best(3);
    const QRegularExpression name(QStringLiteral("^(.+)([0-9]{2})_([0-9]{2})\\.def$"));
    const QDir config(QStringLiteral(QV_SOURCE_DIR "/data/Config"));
    for (const QString& f : config.entryList({"*.def"}, QDir::Files, QDir::Name)) {
        const auto m = name.match(f);
        const auto build = m.hasMatch() ? build_of(m.captured(1)) : std::nullopt;
        QFile file(config.filePath(f));
        if (!build || !file.open(QIODevice::ReadOnly) || file.readLine().startsWith("[REDIRECT]"))
            continue;
        VersionState v {m.captured(2).toInt(), m.captured(3).toInt(), m.captured(2) + m.captured(3)};
        RecordingSink sink;
        ParameterModel model(*build, &sink, &v);
        if (!model.carica_config(config.filePath(f)))
            continue;
        Model& slot = best[std::size_t(*build)];
        if (model.fine_byte(SETUP) > slot.setup)
            slot = {f, m.captured(1).toLatin1(), m.captured(2).toInt(), m.captured(3).toInt(), *build, model.fine_byte(SETUP)};
    }
    return best;
}

// The windows' connection: port open to online, every section read.
double windows_ms(const Model& m, int baud)
{
    test::ConnectionRig rig(m.family.constData(), m.program, m.release, m.build);
    if (!rig.ok())
        return -1;
    rig.sim->set_baud(baud);
    rig.sim->set_turnaround_ms(kTurnaroundMs);
    QElapsedTimer clock;
    clock.start();
    rig.open(QString::number(baud));
    const double ms = clock.nsecsElapsed() / 1e6;
    return rig.online() ? ms : -1;
}

// The program in a scratch installation of its own, so its log stays out of dist/.
class Installation {
public:
    Installation()
    {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("tools"));
        QFile::copy(QStringLiteral(QV_CLI), program());
        QFile(program()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const Build b : {Build::A, Build::B, Build::C}) {
            root.mkpath(QLatin1String(profile(b).folder));
            QFile::link(QStringLiteral(QV_SOURCE_DIR "/data/Config"),
                        root.filePath(QLatin1String(profile(b).folder) + QStringLiteral("/Config")));
        }
    }
    QString program() const { return dir_.filePath(QStringLiteral("tools/quantivera-cli")); }

private:
    QTemporaryDir dir_;
};

// The program's whole run, from its start to its end.
double cli_ms(const Installation& cli, const Model& m, int baud, bool named)
{
    test::ScratchFolder folder;
    const QString link = folder.file(QStringLiteral("ttyBENCH"));
    auto sim = test::start_simulator(m.family.constData(), m.program, m.release, 1, link);
    if (!sim)
        return -1;
    sim->set_baud(baud);
    sim->set_turnaround_ms(kTurnaroundMs);
    QStringList args {"dump", "--port", link, "--baud", QString::number(baud)};
    if (named)
        args << "--build" << build_letter(m.build);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    p.start(cli.program(), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    const double ms = clock.nsecsElapsed() / 1e6;
    return p.readAllStandardOutput().count('\n') > 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    bool within = true;
    const Installation cli;
    for (const Model& m : largest_models()) {
        if (m.setup == 0)
            continue;
        for (const int baud : {115200, 9600}) {
            double windows = 0, named = 0, found = 0;
            for (int i = 0; i < runs; ++i) {
                const double w = windows_ms(m, baud), c = cli_ms(cli, m, baud, true), f = cli_ms(cli, m, baud, false);
                if (w < 0 || c < 0 || f < 0) {
                    std::printf("%s at %d baud: a run failed\n", qPrintable(m.file), baud);
                    return 1;
                }
                windows += w;
                named += c;
                found += f;
            }
            const double ratio = named / windows;
            within = within && ratio <= kBound;
            std::printf("build %s %-13s %6d baud: windows online %7.1f ms, cli dump %7.1f ms, ratio %.3f (bound %.2f)%s; "
                        "build found by identification %7.1f ms, ratio %.3f (mean of %d)\n",
                        build_letter(m.build), qPrintable(m.file), baud, windows / runs, named / runs, ratio, kBound,
                        ratio <= kBound ? "" : " EXCEEDED", found / runs, found / windows, runs);
            std::fflush(stdout);
        }
    }
    return within ? 0 : 2;
}
