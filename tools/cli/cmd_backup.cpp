// backup, restore and diff: the settings backup file of the windows, with
// their procedures, checks and questions.

#include "commands.h"
#include "params.h"

#include "link/engine.h"
#include "model/app_log.h"
#include "model/backup_file.h"
#include "weighing/backup.h"

#include <QFileInfo>

namespace qv::cli {

namespace {

void log_command(const QString& name, const QString& port, int rc)
{
    scrivi_log(QStringLiteral("quantivera-cli: %1 %2 (%3)").arg(name, port).arg(rc));
}

void follow(Procedure& p, Progress& progress, const QString& label)
{
    QObject::connect(&p, &Procedure::progress, &p, [&progress, label](int done, int total) {
        if (!progress.active())
            progress.begin(label, total);
        progress.step(done);
    });
    QObject::connect(&p, &Procedure::finished, &p, [&progress](const Procedure::Result&) { progress.end(); });
}

// Waits for a procedure with the event loop running; a signal ends the
// link and with it the wait.
void run_to_end(Procedure& p, const Link& link)
{
    p.start();
    while (p.running() && !link.shutdown_begun())
        p.wait(1000);
}

QString result_text(const Procedure& p)
{
    const Procedure::Result& r = p.result();
    return r.message.isEmpty() && r.answer.id != 0 ? outcome_text(r.answer) : r.message;
}

// The build whose backup files this is: a build that names its family
// (RBQ, HZL) takes only its own; build A takes any other.
std::optional<Build> build_of_file(const QString& path, const std::optional<Build>& named)
{
    if (named)
        return named;
    QString why;
    const auto bytes = backup::read_whole(path, &why);
    if (!bytes)
        return std::nullopt;
    for (const Build b : {Build::B, Build::C, Build::A})
        if (const backup::HeaderRead h = backup::read_header(*bytes, profile(b)); h.header)
            return b;
    return std::nullopt;
}

// A backup file's parameters without an instrument: the windows' restore
// with no instrument connected puts the file into the parameter model and
// the pages only, and sends nothing.
std::optional<std::vector<Shown>> read_backup(const QString& path, const std::optional<Build>& named, Progress& progress)
{
    if (!QFileInfo(path).isFile()) {
        err_line(tr("File not Found!") + QStringLiteral(" ") + path);
        return std::nullopt;
    }
    const auto build = build_of_file(path, named);
    if (!build) {
        err_line(Restore::not_compatible() + QStringLiteral(" ") + path);
        return std::nullopt;
    }
    use_build_folder(*build);
    ConfiguratorState state(*build);
    state.set_offline_mode(true);
    Impostazioni settings;
    CliSink sink;
    ParameterModel model(*build, &sink, &state.version);
    SerialPort no_port; // never opened: the link has nobody to talk to
    LinkEngine engine(state, model, no_port);
    CliView view(state, progress);
    // Only read: a damaged checksum is told, not a reason to stop.
    view.set_answers({true, false});
    Restore restore(engine, model, state, view, path);
    run_to_end(restore, engine);
    if (!restore.finished_ok()) {
        err_line(path + QStringLiteral(": ") + result_text(restore));
        return std::nullopt;
    }
    apply_channel_decimals(model, state);
    return without_unsaved(model, shown_parameters(model, state, Section::Configuration));
}

} // namespace

int run_backup(Context& c)
{
    const QString path = c.args.first();
    Session session(c.line, c.answers);
    const int rc = session.connect();
    if (rc != kDone)
        return rc;
    Instrument& in = session.instrument();
    // As the Backup page: the setup read afresh, then the file.
    BackupRead read(in.link, in.model, in.state, in.view);
    follow(read, session.progress(), QStringLiteral("Reading the setup"));
    run_to_end(read, in.link);
    if (interrupted())
        return kInterrupted;
    if (!read.finished_ok() || in.state.backup_interrotto) {
        err_line(QStringLiteral("Backup: ") + result_text(read));
        log_command(QStringLiteral("backup"), c.line.port, kRefused);
        return kRefused;
    }
    if (!in.view.ask(tr("Are you sure to save the file:") + QStringLiteral("\r\n") + path + QStringLiteral(" ?"), 0) ||
        (QFileInfo::exists(path) && !in.view.ask(tr("File exist, overwrite it?"), 0))) {
        log_command(QStringLiteral("backup"), c.line.port, kRefused);
        return kRefused;
    }
    QString why;
    if (!scrivi_backup(path, in.model, in.state, &why)) {
        err_line(tr("File not saved!") + QStringLiteral(" (") + why + u')');
        log_command(QStringLiteral("backup"), c.line.port, kRefused);
        return kRefused;
    }
    in.end();
    out_line(path);
    log_command(QStringLiteral("backup"), c.line.port, kDone);
    return kDone;
}

int run_restore(Context& c)
{
    const QString path = c.args.first();
    const bool dry_run = c.parser.isSet(QStringLiteral("dry-run"));
    Session session(c.line, c.answers);
    const int rc = session.connect();
    if (rc != kDone)
        return rc;
    Instrument& in = session.instrument();
    // The setup as the connection read it: what the restore would write over.
    const std::vector<Shown> held = shown_parameters(in.model, in.state, Section::Setup);
    std::optional<std::vector<Difference>> would_change;
    in.view.set_answers({c.answers.yes, dry_run});
    in.view.on_write_question = [&] {
        // The file is in the model now, as the pages would show it.
        apply_channel_decimals(in.model, in.state);
        would_change = differences(held, shown_parameters(in.model, in.state, Section::Setup));
    };
    Restore restore(in.link, in.model, in.state, in.view, path);
    follow(restore, session.progress(), QStringLiteral("Writing the setup"));
    run_to_end(restore, in.link);
    in.view.on_write_question = nullptr;
    if (interrupted())
        return kInterrupted;
    if (dry_run) {
        if (!would_change) {
            if (!in.view.refused_question() && restore.state() == Procedure::State::Failed)
                err_line(QStringLiteral("Restore: ") + result_text(restore));
            log_command(QStringLiteral("restore --dry-run"), c.line.port, kRefused);
            return kRefused;
        }
        in.end();
        out_lines(difference_lines(*would_change));
        log_command(QStringLiteral("restore --dry-run"), c.line.port, kDone);
        return kDone;
    }
    if (!restore.finished_ok()) {
        if (!in.view.refused_question() && restore.state() == Procedure::State::Failed)
            err_line(QStringLiteral("Restore: ") + result_text(restore));
        log_command(QStringLiteral("restore"), c.line.port, kRefused);
        return kRefused;
    }
    // As the Backup page after a restore: whatever is still unsaved is stored.
    in.connection.SB1Click();
    in.link.wait_queue_empty(10000);
    in.end();
    out_line(path);
    log_command(QStringLiteral("restore"), c.line.port, kDone);
    return kDone;
}

int run_diff(Context& c)
{
    Progress progress(stderr_is_terminal());
    if (c.args.size() == 2) {
        const auto left = read_backup(c.args[0], c.line.build, progress);
        const auto right = left ? read_backup(c.args[1], c.line.build, progress) : std::nullopt;
        if (!left || !right)
            return kRefused;
        out_lines(difference_lines(differences(*left, *right)));
        return kDone;
    }
    Session session(c.line, c.answers);
    const int rc = session.connect();
    if (rc != kDone)
        return rc;
    Instrument& in = session.instrument();
    const std::vector<Shown> held =
        without_unsaved(in.model, shown_parameters(in.model, in.state, Section::Configuration));
    const Build build = in.state.build;
    in.end();
    const auto file = read_backup(c.args[0], build, progress);
    if (!file) {
        log_command(QStringLiteral("diff"), c.line.port, kRefused);
        return kRefused;
    }
    out_lines(difference_lines(differences(held, *file)));
    log_command(QStringLiteral("diff"), c.line.port, kDone);
    return kDone;
}

} // namespace qv::cli
