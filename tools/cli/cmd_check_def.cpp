// check-def: a definition file for a new firmware release, checked before
// it is installed. The configurator's own loader judges every line (it stops
// at the first it refuses, so the file is loaded again without each refused
// line until it loads); then the layout the link and the backup file rely
// on is checked on what it loaded. Every problem is reported with its line.

#include "commands.h"

#include "builds/catalogue.h"
#include "model/backup_file.h"
#include "model/value_codec.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace qv::cli {

namespace {

// One finding of the check. check_file gathers these from each stage and sorts them by line, and
// run_check_def prints them.
struct Problem {
    int line; // 1-based; 0 for the file as a whole
    QString text;
};

// The parts a definition's file name carries. They give the build, the version handed to the
// loader and the names put in the trial backup file.
struct FileName {
    QString prefix;
    int program = 0, release = 0;
    // False when the name did not match the pattern; the other members then hold nothing read from
    // it.
    bool fits = false;
};

// Splits a name into family, program and release, ignoring the folder. The four digits are tied to
// the end of the name, so a family may itself end in digits: 62603_12.def gives prefix 626,
// program 3, release 12. The match is case-sensitive, so a name ending in .DEF does not fit.
FileName parse_name(const QString& path)
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)([0-9]{2})_([0-9]{2})\\.def$"));
    const auto m = pattern.match(QFileInfo(path).fileName());
    if (!m.hasMatch())
        return {};
    return {m.captured(1), m.captured(2).toInt(), m.captured(3).toInt(), true};
}

// Compares the family with each build's default prefix first, then with two further families that
// build A also serves. An unknown family gives no value, and the caller then asks for --build.
std::optional<Build> build_of_prefix(const QString& prefix)
{
    for (const Build b : {Build::A, Build::B, Build::C}) {
        if (prefix == QLatin1String(profile(b).default_prefix))
            return b;
    }
    if (prefix == QLatin1String("626") || prefix == QLatin1String("410"))
        return Build::A;
    return std::nullopt;
}

// Tells a section header from an entry by the text before the first equals sign, or by the whole
// line when there is none. The name is handed back even when the answer is false.
bool section_line(const QString& line, QString* name = nullptr)
{
    const QString n = line.left(line.indexOf(u'='));
    if (name)
        *name = n;
    return n == QLatin1String("[SETUP]") || n == QLatin1String("[CONFIG]") || n == QLatin1String("[DATA]") ||
           n == QLatin1String("[ALTRO]");
}

// Lines as the loader divides them: CR LF, CR or LF end one.
QStringList split_lines(const QByteArray& bytes)
{
    // CR LF comes first in the pattern so that the pair counts as one line end and not two.
    // Latin-1 maps each byte to one character, so load() can write the same bytes back.
    QStringList lines = QString::fromLatin1(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // The end of the last line leaves an empty piece after it, which is no line. Just one is
    // dropped: a blank line at the end of the file still counts.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The loader run on some of a file's lines, in a scratch program folder
// whose Config/ is the build's (a redirect names its target there), so its
// log line, the reason of a refusal, can be read back.
class Loader {
public:
    // The program folder is a setting of the whole process, so two Loaders must not be alive at
    // once. From here until the destructor, what asks for that folder gets the scratch one.
    Loader(Build build, const QString& file_name, const FileName& name) : build_(build), file_(file_name), name_(name)
    {
        QFile::link(build_folder(build) + QStringLiteral("/Config"), dir_.filePath(QStringLiteral("Config")));
        set_program_folder(dir_.path());
    }
    // Runs before dir_ is destroyed, so the setting no longer names the scratch folder when that
    // folder is deleted.
    ~Loader() { set_program_folder({}); }

    struct Verdict {
        bool loaded = false;
        QString reason;
    };
    // Writes the lines under the file's own name and has a new model load them. With keep, the
    // caller receives that model whether or not it loaded. The model was given pointers to sink_
    // and version_, so it must not outlive this Loader, and a later load() changes what those
    // members hold.
    Verdict load(const QStringList& lines, std::unique_ptr<ParameterModel>* keep = nullptr)
    {
        const QString path = dir_.filePath(file_);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {false, QStringLiteral("cannot write a scratch copy")};
        // Each line gets its CR LF back, the last one too; an empty list writes an empty file.
        f.write((lines.join(QStringLiteral("\r\n")) + (lines.isEmpty() ? QString() : QStringLiteral("\r\n"))).toLatin1());
        f.close();
        // Removes the log of the previous run, so that a reason read below can come from this one
        // alone.
        QFile::remove(dir_.filePath(QStringLiteral("logfile.txt")));
        // The version comes from the file name, as if such an instrument were connected: program
        // 1, release 6 gives the text 0106.
        version_ = VersionState {name_.program, name_.release,
                                 QStringLiteral("%1%2").arg(name_.program, 2, 10, QLatin1Char('0')).arg(name_.release, 2, 10, QLatin1Char('0'))};
        // Starts empty for each run, so errors and plain messages belong to the latest load().
        sink_ = RecordingSink();
        auto model = std::make_unique<ParameterModel>(build_, &sink_, &version_);
        Verdict v;
        v.loaded = model->carica_config(path);
        QFile log(dir_.filePath(QStringLiteral("logfile.txt")));
        if (log.open(QIODevice::ReadOnly)) {
            const QStringList logged = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            if (!logged.isEmpty()) {
                // "Errore: config (reason)": the reason is what the technician needs.
                v.reason = logged.last().mid(logged.last().indexOf(QStringLiteral(" - ")) + 3);
                const QString head = QStringLiteral("Errore: config (");
                if (v.reason.startsWith(head) && v.reason.endsWith(u')'))
                    v.reason = v.reason.mid(head.size(), v.reason.size() - head.size() - 1);
            }
        }
        // With nothing in the log, the last error shown to the sink is used. simplified() folds
        // its line breaks into spaces, which keeps a problem on one printed line.
        if (v.reason.isEmpty() && !sink_.errors.isEmpty())
            v.reason = sink_.errors.last().simplified();
        if (keep)
            *keep = std::move(model);
        return v;
    }
    const RecordingSink& sink() const { return sink_; }

private:
    Build build_;
    QString file_;
    FileName name_;
    QTemporaryDir dir_;
    RecordingSink sink_;
    VersionState version_;
};

// What the link and the backup file rely on, checked on a loaded file.
// `line_of` gives an entry's line.
void check_layout(const ParameterModel& m, Build build, const FileName& name, const std::vector<int>& line_of,
                  const std::map<QString, int>& section_at, int last_line, std::vector<Problem>& out)
{
    const auto at = [&](int e) { return e >= 0 && e < int(line_of.size()) ? line_of[std::size_t(e)] : 0; };
    // A section that never appears is reported at the file's last line.
    const auto section_line_of = [&](const char* s) {
        const auto it = section_at.find(QLatin1String(s));
        return it == section_at.end() ? last_line : it->second;
    };

    // Sections in their order, each with entries.
    const char* order[] = {"[CONFIG]", "[DATA]", "[ALTRO]"};
    int previous = 0;
    for (const char* s : order) {
        const auto it = section_at.find(QLatin1String(s));
        if (it == section_at.end())
            continue;
        if (it->second < previous)
            out.push_back({it->second, QStringLiteral("%1 stands after a section that must follow it").arg(QLatin1String(s))});
        previous = it->second;
    }
    const struct { int group; const char* name; const char* text; } groups[] = {
        {SETUP, "[CONFIG]", "the setup section holds no entry"},
        {CONFIG, "[CONFIG]", "the [CONFIG] section is missing or holds no entry"},
        {DATA, "[DATA]", "the [DATA] section is missing or holds no entry"},
    };
    // fine_voci is the index just past a group's last entry, counted from the start of the table.
    // A group is empty when its end is not beyond the end of the one before: ends of 10 and 10
    // mean that the second holds nothing.
    for (const auto& g : groups) {
        const int before = g.group == SETUP ? 0 : m.fine_voci(g.group - 1);
        if (m.fine_voci(g.group) <= before)
            out.push_back({section_line_of(g.name), QLatin1String(g.text)});
        // fine_byte is a running total as well. A register is two bytes, so a section ending at
        // byte 41 would split one between two sections. The problem is placed on the header that
        // closes the section.
        if (m.fine_byte(g.group) % 2 != 0)
            out.push_back({section_line_of(g.group == SETUP ? "[CONFIG]" : g.group == CONFIG ? "[DATA]" : "[ALTRO]"),
                           QStringLiteral("the section before this line ends at byte %1: records and block reads move whole registers")
                               .arg(m.fine_byte(g.group))});
    }

    // Holds the first entry seen on each register, so that a later one on the same register can
    // name the line it collides with.
    std::map<int, int> owner; // register -> entry
    for (int e = 0; e < m.entry_count(); ++e) {
        const VoceDef& d = *m.entry(e);
        const int size = m.type_size(d.def_tipo);
        // Type 0 passes here as a filler. The three tests are one chain, so an entry gets at most
        // one of these messages.
        if (d.def_tipo != 0 && !codec::known_type(d.def_tipo))
            out.push_back({at(e), QStringLiteral("type %1 is not one of 1 to 7").arg(d.def_tipo)});
        else if (d.def_registro != 0 && size == 0)
            out.push_back({at(e), QStringLiteral("type %1 stores nothing in build %2, yet has a register")
                                      .arg(d.def_tipo).arg(QLatin1String(build_letter(build)))});
        else if (d.def_registro == 0 && size != 0)
            out.push_back({at(e), QStringLiteral("no register: only a filler that stores nothing goes without one")});
        // The configuration and the live data are the two groups fetched as blocks. Setup entries
        // and those after [DATA] skip the position test.
        const bool block = e >= m.fine_voci(SETUP) && e < m.fine_voci(DATA);
        if (block) {
            const int group = e < m.fine_voci(CONFIG) ? CONFIG : DATA;
            const int start = group == CONFIG ? m.reg_config() : m.reg_data();
            // A block read lays registers end to end, so the byte offset within the section fixes
            // the register. If the section starts at byte 40 and register 100, an entry at byte 46
            // must be at 100 + 6 / 2 = 103. Messages add 1 because registers count from 0 here and
            // from 1 in print, so this one reads 104.
            const int expected = start + (d.def_offset - m.fine_byte(group - 1)) / 2;
            // Comes before the register test because the expected register means something just
            // for entries made of whole registers.
            if (size != 2 && size != 4)
                out.push_back({at(e), QStringLiteral("a block entry must be a 16- or 32-bit value (type %1)").arg(d.def_tipo)});
            else if (d.def_registro != expected)
                out.push_back({at(e), QStringLiteral("register %1, but the block read brings this entry from register %2")
                                          .arg(d.def_registro + 1).arg(expected + 1)});
        }
        // A filler occupies no register, so it can neither collide nor touch a reserved one.
        if (d.def_registro == 0)
            continue;
        // Every register the value covers is tested, not just its first. A two-register value at
        // 499 also covers 500 and is reported as touching register 501.
        for (int r = 0; r < codec::wire_registers(d.def_tipo); ++r) {
            const int reg = d.def_registro + r;
            // emplace leaves an existing owner in place, so with three entries on one register
            // both later ones point to the first.
            if (const auto [it, fresh] = owner.emplace(reg, e); !fresh)
                out.push_back({at(e), QStringLiteral("register %1 is already taken by line %2").arg(reg + 1).arg(at(it->second))});
            if (reg >= 500 && reg <= 502)
                out.push_back({at(e), QStringLiteral("register %1 is the instrument command's").arg(reg + 1)});
            if (reg == 9900 || reg == 9901)
                out.push_back({at(e), QStringLiteral("register %1 is the boot command's").arg(reg + 1)});
        }
    }

    // Identification reads one register at the configuration's start: the
    // firmware entry, with the command register after it.
    const auto firmware = m.voce_di_codice(codice_confine(build));
    // With an empty configuration there is no first entry to judge, and the test on the sections
    // has already reported it.
    if (m.fine_voci(CONFIG) > m.fine_voci(SETUP)) {
        const int first = m.fine_voci(SETUP);
        if (!firmware || *firmware != first)
            out.push_back({at(first), QStringLiteral("the configuration must begin with the firmware entry")});
        else if (m.entry(*firmware)->def_registro != m.reg_config() || m.entry(*firmware)->def_tipo != 2)
            out.push_back({at(first), QStringLiteral("the firmware entry must be type 2 at the section's register %1").arg(m.reg_config() + 1)});
        // The command entry's code is one above the firmware entry's. It must come next both in
        // the table and in register order, or the identification read would not find the two side
        // by side.
        const auto command = m.voce_di_codice(codice_confine(build) + 1);
        if (firmware && (!command || *command != *firmware + 1 || m.entry(*command)->def_registro != m.reg_config() + 1))
            out.push_back({at(*firmware + 1), QStringLiteral("the command entry must follow the firmware entry, one register on")});
    }

    // The limit is three chunks of 32 bytes. It is tested on the section's own length, not on
    // where the section ends.
    if (profile(build).chunked_configuration && m.fine_byte(CONFIG) - m.fine_byte(SETUP) > 96)
        out.push_back({section_line_of("[DATA]"), QStringLiteral("the configuration is %1 bytes: read in 32-byte chunks, it holds at most 96")
                                                      .arg(m.fine_byte(CONFIG) - m.fine_byte(SETUP))});
    // The count must match exactly: where codes go by position, one entry too few or too many
    // shifts the code of those after it.
    if (profile(build).codes_by_position && m.entry_count() != kRigaCodiciC)
        out.push_back({last_line, QStringLiteral("%1 entries: entries are bound by position and the code table has %2")
                                      .arg(m.entry_count()).arg(kRigaCodiciC)});

    // The backup file must hold the setup and the configuration.
    backup::WriteInput in;
    // No instrument is involved, so the image is all zeros; the sizes and names are what this
    // trial is about.
    const QByteArray image(m.fine_byte(ALTRO) + 1, '\0');
    in.image = image;
    in.setup = m.fine_byte(SETUP);
    in.config = m.fine_byte(CONFIG) - m.fine_byte(SETUP);
    // A build with a fixed family for its backups uses that one; otherwise the prefix of the
    // definition's name goes in.
    in.family = profile(build).backup.family ? QString::fromLatin1(profile(build).backup.family) : name.prefix;
    in.firmware_code = QStringLiteral("%1%2").arg(name.program, 2, 10, QLatin1Char('0')).arg(name.release, 2, 10, QLatin1Char('0'));
    in.long_file = profile(build).long_backup(name.prefix, name.program);
    // The file is built just to learn whether it is refused. The result is dropped and nothing is
    // written to disk.
    if (const backup::Written w = backup::make_file(in); !w.ok())
        out.push_back({section_line_of("[DATA]"), QStringLiteral("does not fit the backup file: ") + w.refusal});
}

// Every problem of one file; `summary` says what loaded.
std::vector<Problem> check_file(const QString& path, const std::optional<Build>& named, QString* summary)
{
    std::vector<Problem> problems;
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        problems.push_back({0, tr("File not Found!")});
        return problems;
    }
    const QStringList lines = split_lines(f.readAll());
    FileName name = parse_name(path);
    if (!name.fits) {
        problems.push_back({0, QStringLiteral("the name is not FAMILY + program + \"_\" + release + \".def\" (KRV01_06.def): no instrument would load it")});
        // A misnamed file still gets its lines checked, under the name the message gives as an
        // example, so that one run can report more than the name.
        name = {QStringLiteral("KRV"), 1, 6, false};
    }
    // A build given with --build wins over the one the family implies.
    const auto build = named ? named : build_of_prefix(name.prefix);
    if (!build) {
        problems.push_back({0, QStringLiteral("no build serves family %1: name one with --build").arg(name.prefix)});
        return problems;
    }
    Loader loader(*build, QFileInfo(path).fileName(), name);

    // A redirect file loads its target, or does not.
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("[REDIRECT]"))) {
        const Loader::Verdict v = loader.load(lines);
        if (!v.loaded)
            problems.push_back({lines.size() > 1 ? 2 : 1, QStringLiteral("the redirect does not load: ") + v.reason});
        else
            *summary = QStringLiteral("redirects to %1").arg(lines.value(1));
        return problems;
    }

    // The loader's own verdict, line by line.
    std::vector<int> kept(std::size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        kept[std::size_t(i)] = i;
    const auto text_of = [&](const std::vector<int>& idx, std::size_t n) {
        QStringList t;
        for (std::size_t i = 0; i < n; ++i)
            t << lines[idx[i]];
        return t;
    };
    // Each round finds the first refused line, reports it and drops it. The guard bounds the work
    // to 200 refused lines.
    for (int guard = 0; guard < 200; ++guard) {
        if (loader.load(text_of(kept, kept.size())).loaded)
            break;
        std::size_t good = 0, bad = kept.size(); // prefix `good` loads, prefix `bad` does not
        // Halves the range until the two prefixes differ by one line. With 8 lines and the fifth
        // refused, 4 loads, 6 fails and 5 fails, leaving good at 4 and bad at 5. This relies on
        // the loader stopping at its first refusal: any prefix that reaches the line fails too.
        while (bad - good > 1) {
            const std::size_t mid = (good + bad) / 2;
            (loader.load(text_of(kept, mid)).loaded ? good : bad) = mid;
        }
        // The search may have ended on a prefix that loaded, so the shortest failing one is loaded
        // again to get the reason for its last line.
        const Loader::Verdict v = loader.load(text_of(kept, bad));
        const int index = kept[bad - 1];
        problems.push_back({index + 1, (v.reason.isEmpty() ? QStringLiteral("refused by the loader") : v.reason) +
                                           QStringLiteral(": ") + lines[index]});
        kept.erase(kept.begin() + std::ptrdiff_t(bad - 1));
    }

    std::unique_ptr<ParameterModel> model;
    // One more load of the remaining lines, this time keeping the model. It also refills the sink,
    // whose plain messages are read next.
    loader.load(text_of(kept, kept.size()), &model);
    // Names the catalogue lacks: the windows show a box for each.
    for (const QString& shown : loader.sink().plain) {
        // The name is what follows the first colon; a message without a colon is taken whole.
        const QString missing = shown.mid(shown.indexOf(u':') + 1);
        // The equals sign makes the match cover the full name, so a short name does not also hit a
        // longer one that begins with it.
        for (const int i : kept)
            if (lines[i].startsWith(missing + u'='))
                problems.push_back({i + 1, QStringLiteral("%1 is not in build %2's catalogue").arg(missing, QLatin1String(build_letter(*build)))});
    }
    // Rebuilds the loader's numbering: the position in line_of is the entry's index in the model,
    // which is how check_layout finds its lines. Section headers take no index.
    std::vector<int> line_of;
    std::map<QString, int> section_at;
    int entries = 0;
    for (const int i : kept) {
        QString s;
        if (section_line(lines[i], &s)) {
            // emplace keeps the first line of a section name that appears twice.
            section_at.emplace(s, i + 1);
            continue;
        }
        // Lines past the table's limit are reported once, at the first of them, and stay out of
        // line_of because no entry of the model stands for them.
        if (++entries > limite_voci(*build)) {
            if (entries == limite_voci(*build) + 1)
                problems.push_back({i + 1, QStringLiteral("the table holds %1 entries: this line and those after it are skipped")
                                               .arg(limite_voci(*build))});
            continue;
        }
        line_of.push_back(i + 1);
    }
    check_layout(*model, *build, name, line_of, section_at, int(lines.size()), problems);
    // Puts problems of the whole file first, since their line is 0. The stable sort keeps problems
    // on one line in the order they were found.
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
    *summary = QStringLiteral("build %1, %2 entries: setup %3 bytes, configuration %4, data %5")
                   .arg(QLatin1String(build_letter(*build)))
                   .arg(model->entry_count())
                   .arg(model->fine_byte(SETUP))
                   .arg(model->fine_byte(CONFIG) - model->fine_byte(SETUP))
                   .arg(model->fine_byte(DATA) - model->fine_byte(CONFIG));
    return problems;
}

} // namespace

// Opens no session, so it runs without an instrument. Every file is checked even after one has
// failed, and a single problem in any of them makes the exit code kRefused.
int run_check_def(Context& c)
{
    bool clean = true;
    for (const QString& path : c.args) {
        QString summary;
        const std::vector<Problem> problems = check_file(path, c.line.build, &summary);
        QStringList lines;
        // The path:line: text form is used when there is a line; a problem of the whole file
        // leaves the number out.
        for (const Problem& p : problems)
            lines << (p.line > 0 ? QStringLiteral("%1:%2: %3").arg(path).arg(p.line).arg(p.text)
                                 : QStringLiteral("%1: %2").arg(path, p.text));
        if (problems.empty())
            lines << QStringLiteral("%1: no problems (%2)").arg(path, summary);
        clean = clean && problems.empty();
        out_lines(lines);
    }
    return clean ? kDone : kRefused;
}

} // namespace qv::cli
