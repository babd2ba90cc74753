// identify, dump, get and set: the instrument's identity and its
// parameters by name.

#include "commands.h"
#include "params.h"

#include "model/app_log.h"
#include "platform/program_folder.h"
#include "weighing/store.h"

#include <QFileInfo>
#include <QLocale>

namespace qv::cli {

namespace {

// The release is kept in tenths, so 16 gives 1.6. The C locale keeps the point whatever the
// system's language.
QString release_text(int tenths)
{
    return QLocale::c().toString(tenths / 10.0, 'f', 1);
}

// The program of the windows that serves this build.
QString serving_program(Build b)
{
    return QStringLiteral("%1/Quantivera").arg(QLatin1String(profile(b).folder));
}

void log_command(const QString& name, const QString& port, int rc)
{
    scrivi_log(QStringLiteral("quantivera-cli: %1 %2 (%3)").arg(name, port).arg(rc));
}

// The single read of an entry outside the blocks (the analogue trims, the
// clock): the block reads never bring it. Refused or unanswered: the outcome.
std::optional<Answer> read_alone(Instrument& in, int entry)
{
    // An entry without a code cannot be asked for, so the answer is Invalid at once and nothing is
    // sent. An empty result has another meaning: no answer came in time.
    const VoceDef* v = in.model.entry(entry);
    if (!v || !v->def_codice)
        return Answer {0, Outcome::Invalid};
    std::optional<Answer> got;
    const RequestId id = in.link.read(*v->def_codice);
    // The id picks this request's answer out of whatever else the link reports while waiting.
    const auto watch = QObject::connect(&in.link, &Link::answered, &in.link, [&got, id](const Answer& a) {
        if (a.id == id)
            got = a;
    });
    in.link.wait_answered(id, 15000);
    // The lambda writes to a local variable, so it must be disconnected before the function
    // returns.
    QObject::disconnect(watch);
    return got;
}

QString unknown(const QString& name)
{
    return QStringLiteral("Unknown parameter: %1 (dump lists the names).").arg(name);
}

} // namespace

int run_identify(Context& c)
{
    Session session(c.line, c.answers);
    Identification id;
    const int rc = session.identify(id);
    if (rc != kDone)
        return rc;
    use_build_folder(id.build);
    QString definition = id.used_file;
    // The two names differ when another release's definition was used in place of the requested
    // one; the text then gives both.
    if (id.used_file != id.requested_file)
        definition += QStringLiteral(" (release fallback from %1)").arg(id.requested_file);
    if (!id.redirected_to.isEmpty())
        definition += QStringLiteral(", redirected to %1").arg(id.redirected_to);
    out_lines({QStringLiteral("family: ") + id.family, QStringLiteral("model: ") + id.label,
               QStringLiteral("program: %1").arg(id.program), QStringLiteral("release: ") + release_text(id.release),
               QStringLiteral("definition: ") + definition,
               QStringLiteral("build: %1 (%2)").arg(QLatin1String(build_letter(id.build)), serving_program(id.build)),
               QStringLiteral("build found by: ") + id.found_by});
    log_command(QStringLiteral("identify"), c.line.port, rc);
    return kDone;
}

int run_dump(Context& c)
{
    // The format is checked before a session is opened, so a mistyped one costs no connection.
    const QString format = c.parser.isSet(QStringLiteral("format")) ? c.parser.value(QStringLiteral("format")) : QStringLiteral("text");
    if (format != QLatin1String("text") && format != QLatin1String("json") && format != QLatin1String("csv")) {
        err_line(QStringLiteral("quantivera-cli: --format takes text, json or csv."));
        return kUsage;
    }
    Session session(c.line, c.answers);
    const int rc = session.connect();
    if (rc != kDone)
        return rc;
    Instrument& in = session.instrument();
    // Everything to be printed is collected here, before in.end() closes the session's work; the
    // formatting below no longer touches the instrument.
    const std::vector<Shown> list = shown_parameters(in.model, in.state);
    const QString family = in.family();
    const QString label = in.state.model_label;
    const QString definition = QFileInfo(in.state.def_path).fileName();
    const Build build = in.state.build;
    in.end();
    // An interrupted dump prints nothing, so a partial list cannot pass for a whole one.
    if (interrupted())
        return kInterrupted;
    if (format == QLatin1String("json")) {
        // These members come ahead of the parameters in the JSON object. json_string quotes the
        // three texts, while the build letter is put in quotes directly.
        const QString header = QStringLiteral("  \"family\": %1,\n  \"model\": %2,\n  \"definition\": %3,\n  \"build\": \"%4\",\n")
                                   .arg(json_string(family), json_string(label), json_string(definition),
                                        QLatin1String(build_letter(build)));
        out_line(as_json(list, header));
    } else if (format == QLatin1String("csv")) {
        out_lines(as_csv(list));
    } else {
        out_lines(as_text(list));
    }
    log_command(QStringLiteral("dump"), c.line.port, kDone);
    return kDone;
}

int run_get(Context& c)
{
    Session session(c.line, c.answers);
    const int rc = session.connect();
    if (rc != kDone)
        return rc;
    Instrument& in = session.instrument();
    // Names are resolved before any value is read. Each unknown one is reported, and then the
    // whole command is refused without printing the values of the known ones.
    std::vector<int> entries;
    bool all_known = true;
    for (const QString& name : c.args) {
        const auto e = entry_named(in.model, name);
        if (!e) {
            err_line(unknown(name));
            all_known = false;
            continue;
        }
        entries.push_back(*e);
    }
    if (!all_known) {
        log_command(QStringLiteral("get"), c.line.port, kRefused);
        return kRefused;
    }
    QStringList lines;
    for (const int e : entries) {
        // Values of the other sections are shown from the model as it stands after connecting;
        // these need a read of their own first.
        if (section_of(in.model, e) == Section::Other) {
            const auto a = read_alone(in, e);
            if (interrupted())
                return kInterrupted;
            if (!a || !a->ok()) {
                err_line(in.model.entry(e)->def_nome + QStringLiteral(": ") +
                         (a ? outcome_text(*a) : QStringLiteral("no answer")));
                log_command(QStringLiteral("get"), c.line.port, kRefused);
                return kRefused;
            }
        }
        // The text comes from the model, not from the Answer, also for a value that was just read
        // alone. Lines are held back until the end, so a failed read prints no values.
        lines << in.model.entry(e)->def_nome + u'=' + shown_value(in.model, in.state, e);
    }
    in.end();
    out_lines(lines);
    log_command(QStringLiteral("get"), c.line.port, kDone);
    return kDone;
}

int run_set(Context& c)
{
    struct Wanted {
        QString name, value;
    };
    // The arguments are split before connecting, so a malformed one ends the command with the
    // instrument untouched.
    std::vector<Wanted> wanted;
    for (const QString& a : c.args) {
        const qsizetype eq = a.indexOf(u'=');
        // Refuses both a missing equals sign and an empty name such as =5. The split is at the
        // first sign, so NAME=A=B sets the value A=B, and NAME= passes an empty value on to
        // prepare_value.
        if (eq <= 0) {
            err_line(QStringLiteral("quantivera-cli: set takes NAME=VALUE, not '%1'.").arg(a));
            return kUsage;
        }
        wanted.push_back({a.left(eq), a.mid(eq + 1)});
    }
    const bool store = c.parser.isSet(QStringLiteral("store"));
    Session session(c.line, c.answers);
    const int rc = session.connect();
    if (rc != kDone)
        return rc;
    Instrument& in = session.instrument();
    ParameterModel& model = in.model;

    // Every value is checked before anything is written: one refusal and
    // the instrument is left as it was.
    const ParameterModel::Snapshot before = model.snapshot();
    std::vector<Prepared> prepared;
    QStringList refusals;
    for (const Wanted& w : wanted) {
        const auto e = entry_named(model, w.name);
        if (!e) {
            refusals << unknown(w.name);
            continue;
        }
        // Entries of the data section are brought by the polls; they are refused before their
        // value is even looked at.
        if (section_of(model, *e) == Section::Data) {
            refusals << QStringLiteral("%1 is a live value: it cannot be set.").arg(w.name);
            continue;
        }
        // A value outside the blocks is read first, so an equal one is not written.
        if (section_of(model, *e) == Section::Other) {
            const auto a = read_alone(in, *e);
            if (interrupted())
                return kInterrupted;
            if (!a || !a->ok()) {
                // A value that cannot be read counts as a refusal, and the loop goes on so that
                // the other arguments are judged too.
                refusals << w.name + QStringLiteral(": ") + (a ? outcome_text(*a) : QStringLiteral("no answer"));
                continue;
            }
        }
        Prepared p = prepare_value(model, in.state, *e, w.value);
        if (!p.refusal.isEmpty())
            refusals << w.name + QStringLiteral(": ") + p.refusal;
        // A refused value is added as well, but the list of refusals then ends the command before
        // prepared is used.
        prepared.push_back(p);
    }
    if (!refusals.isEmpty()) {
        model.ripristina(before);
        for (const QString& r : refusals)
            err_line(r);
        log_command(QStringLiteral("set"), c.line.port, kRefused);
        return kRefused;
    }

    QStringList lines;
    // Writes one value at a time in the order of the arguments and waits for each answer before
    // sending the next.
    for (const Prepared& p : prepared) {
        const QString name = model.entry(p.entry)->def_nome;
        const QString shown = name + u'=' + shown_value(model, in.state, p.entry);
        // A value that needs no write is listed as unchanged and causes no traffic.
        if (!p.send) {
            lines << shown + QStringLiteral(" unchanged");
            continue;
        }
        RequestContext context;
        // The entry is named in the request just when prepare_value says that writing it leaves
        // something unsaved.
        if (p.marks_unsaved)
            context.changed_entry = p.entry;
        std::optional<Answer> got;
        const RequestId id = in.link.write_value(p.entry, *p.value, context);
        // Same pattern as in read_alone: the id selects the answer, and the connection ends before
        // got goes out of scope.
        const auto watch = QObject::connect(&in.link, &Link::answered, &in.link, [&got, id](const Answer& a) {
            if (a.id == id)
                got = a;
        });
        in.link.wait_answered(id, 15000);
        QObject::disconnect(watch);
        if (interrupted())
            return kInterrupted;
        // Values already written stay written. Their lines are printed first, so the user can see
        // how far the command got; the rest are not sent and a requested store is not reached.
        if (!got || !got->ok()) {
            out_lines(lines);
            err_line(name + QStringLiteral(": ") + (got ? outcome_text(*got) : QStringLiteral("no answer")));
            log_command(QStringLiteral("set"), c.line.port, kRefused);
            return kRefused;
        }
        lines << shown + QStringLiteral(" written");
    }
    if (store) {
        // The setup's store whenever asked (an earlier change may wait for
        // it); the configuration's when one of its values was written.
        AcknowledgedStore stored(in.link, in.state.profile(), true, in.state.config_changed.load());
        // The store follows the last write, so it covers the values just sent. It gets 30 seconds,
        // twice the wait for a single write.
        stored.start();
        stored.wait(30000);
        if (interrupted())
            return kInterrupted;
        // The writes succeeded even if the store did not, so their lines are still printed ahead
        // of the error.
        if (!stored.finished_ok()) {
            out_lines(lines);
            err_line(QStringLiteral("Store: ") + stored.result().message);
            log_command(QStringLiteral("set"), c.line.port, kRefused);
            return kRefused;
        }
        lines << QStringLiteral("stored");
    }
    in.end();
    out_lines(lines);
    log_command(QStringLiteral("set"), c.line.port, kDone);
    return kDone;
}

} // namespace qv::cli
