/*
 * Checks a port, finds out which build fits the instrument on it, and keeps the connection to that
 * instrument. Session::connect() runs identify() when no build was named, then creates the
 * Instrument and connects it. Identification runs short-lived engines one after another on the
 * same open port, so each is told to stop and waited for before the next begins. g_active_link
 * points to the engine at work, so that a termination signal can shut it down, and it is cleared
 * before that engine goes away.
 */
#include "session.h"

#include "link/engine.h"
#include "link/frames.h"
#include "link/port_list.h"
#include "link/receive_path.h"
#include "model/app_log.h"
#include "model/language_file.h"
#include "params.h"
#include "platform/baud_table.h"
#include "platform/network_line.h"
#include "platform/program_folder.h"
#include "platform/quit_on_signal.h"
#include "weighing/device_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qv::cli {

namespace {

// Not owned. Null while no link is at work, which the termination callback has to allow for.
Link* g_active_link = nullptr;

// Each try of the search that finds the identification register before a
// connection: long enough for an instrument that answers late.
constexpr int kIdentifyTryWaitMs = 150;

// A link that shows nothing: the identification before a build is chosen.
struct QuietView : LinkView {
    void applica_voce(int) override {}
    void update_live_panel(const LiveData&) override {}
    void enable_pages() override {}
    void show_connection_state() override {}
    void stop_recover_timer() override {}
    void acknowledge_button(int) override {}
    void program_changed() override {}
    void logger_batch(QByteArray& b) override { b.clear(); }
};

// The system's messages from a language file's resource strings.
class LanguageTranslator : public QTranslator {
public:
    explicit LanguageTranslator(QHash<QString, QString> resources) : resources_(std::move(resources)) {}
    bool isEmpty() const override { return resources_.isEmpty(); }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null string sends Qt on to the next translator and in the end to the source text. The
        // lookup below gives one too for a message the table lacks, so an untranslated message
        // still appears.
        if (qstrcmp(context, "qv") != 0 || !source)
            return {};
        return resources_.value(QString::fromUtf8(source));
    }

private:
    QHash<QString, QString> resources_;
};

bool wants_italian()
{
    // The first variable that is not empty decides, even against a later one: LC_ALL=C with
    // LANG=it_IT gives false.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray v = qgetenv(name);
        if (!v.isEmpty())
            return v.startsWith("it");
    }
    return false;
}

int config_bytes(const ParameterModel& m)
{
    // The size of the configuration block, taken as the distance from the end of the setup block
    // to its own end. identify() orders competing builds by it.
    return m.fine_byte(CONFIG) - m.fine_byte(SETUP);
}

// The last configuration entry the definition gives a register: an
// instrument of another layout refuses to read it.
std::optional<int> last_configuration_code(const ParameterModel& m)
{
    // Walks back from the end of the block, past entries without a code or register, since those
    // cannot be read from the instrument.
    for (int e = m.fine_voci(CONFIG) - 1; e >= m.fine_voci(SETUP); --e)
        if (const VoceDef* v = m.entry(e); v && v->def_codice && v->def_registro != 0)
            return int(*v->def_codice);
    return std::nullopt;
}

} // namespace

// ---- folders and language ---------------------------------------------------------------

QString build_folder(Build b)
{
    const QString own = QCoreApplication::applicationDirPath();
    const QString beside = QDir::cleanPath(own + QStringLiteral("/../") + QLatin1String(profile(b).folder));
    // The folder beside the program's own counts only if it holds a Config folder; otherwise the
    // program's own folder serves the build.
    return QFileInfo(beside + QStringLiteral("/Config")).isDir() ? beside : own;
}

void use_build_folder(Build b)
{
    set_program_folder(build_folder(b));
}

void use_language(Build b)
{
    // Kept between calls so that a second call, for another build, replaces the translator instead
    // of adding one. The old one is removed before anything else is decided, so a locale that is
    // not Italian, or a language file that cannot be read, leaves the messages in their source
    // text.
    static LanguageTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (!wants_italian())
        return;
    QFile f(build_folder(b) + QStringLiteral("/Italiano.lng"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const auto parsed = parse_language_file(f.readAll());
    if (!parsed)
        return;
    installed = new LanguageTranslator(parsed->resources);
    QCoreApplication::installTranslator(installed);
}

// ---- the port -------------------------------------------------------------------------------

int check_port(const QString& device)
{
    if (device.isEmpty()) {
        err_line(QStringLiteral("No port given: --port DEVICE."));
        return kUsage;
    }
    // A line behind a serial device server has no device node to check: its
    // open says whether the server takes it.
    if (is_network_line(device))
        return kDone;
    if (!QFileInfo::exists(device)) {
        err_line(device + QStringLiteral(" ") + tr("not Available"));
        return kNoInstrument;
    }
    if (!may_open_port(device)) {
        err_line(port_permission_message(device));
        return kNoInstrument;
    }
    // A configurator (or another copy of this program) holds its port
    // exclusively: the kernel refuses a second opener, except root, who is
    // told by the port's exclusive mode instead.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once, before a later call can overwrite it.
        const int why = errno;
        if (why == EBUSY) {
            err_line(device + QStringLiteral(" is in use by another program (a configurator or another quantivera-cli)."));
            return kNoInstrument;
        }
        err_line(device + QStringLiteral(" ") + tr("not Available") + QStringLiteral(" (") +
                 QString::fromLocal8Bit(std::strerror(why)) + u')');
        return kNoInstrument;
    }
    // The descriptor is only a probe, closed before any verdict is reported, so that the real open
    // does not run into it. The exclusive mode is asked for only on a terminal device, and a
    // driver that does not know the request leaves the port counted as free.
    int exclusive = 0;
    const bool serial = ::isatty(fd) == 1;
    const bool held = serial && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    ::close(fd);
    if (!serial) {
        err_line(device + QStringLiteral(" is not a serial device."));
        return kNoInstrument;
    }
    if (held) {
        err_line(device + QStringLiteral(" is in use by another program (a configurator or another quantivera-cli)."));
        return kNoInstrument;
    }
    return kDone;
}

// ---- termination -------------------------------------------------------------------------------

void watch_termination()
{
    // Looks up the link when a signal arrives, not when the watch is set up, so one registration
    // serves every link that follows.
    quit_event_loop_on_termination_signals([] {
        if (g_active_link)
            g_active_link->request_shutdown();
    });
}

void set_active_link(Link* link)
{
    g_active_link = link;
    // A signal may have come while no link was active, when the callback had nothing to stop.
    // Asking again here, after the pointer is set, shuts such a link down at once.
    if (link && termination_requested())
        link->request_shutdown();
}

bool interrupted()
{
    return termination_requested();
}

// ---- finding the instrument --------------------------------------------------------------------

std::optional<int> search_open_port(SerialPort& port, const LineOptions& line, Build build, int try_wait_ms)
{
    // The order of these declarations matters: the later objects hold on to the earlier ones, and
    // C++ destroys them in reverse, so the engine goes before the model, the state and the sink.
    ConfiguratorState state(build);
    Impostazioni settings;
    RecordingSink sink;
    ParameterModel model(build, &sink, &state.version);
    QuietView view;
    LinkEngine engine(state, model, port);
    ReceivePath receive(state, model, port, engine, view);
    receive.set_silence_ms(silence_ms_for(line.baud));
    state.set_porta(settings, line.port);
    // The search holds the traffic: no poll cuts into its probes.
    const TrafficHold hold = engine.hold_traffic();
    set_active_link(&engine);
    DeviceSearch search(engine, model, state.profile().address_code);
    // The caller's wait can only lengthen the one that suits the speed: with 150 passed, a wait of
    // 100 becomes 150 and one of 200 stays. Passing 0 keeps the speed's own wait.
    search.set_try_wait(std::max(try_wait_ms, search_try_wait_ms(search_baud_index(QString::number(line.baud)))));
    search.start();
    search.wait(30000);
    const bool found = search.found();
    const int address = search.address();
    // The result is already copied out. The worker is given time to stop before the engine is
    // destroyed and the port goes to the next one.
    engine.request_shutdown();
    engine.wait_worker_stopped(2000);
    set_active_link(nullptr);
    return found ? std::optional<int>(address) : std::nullopt;
}

std::optional<Identification> identify_as(Build build, SerialPort& port, const LineOptions& line, bool check_layout,
                                          bool* layout_ok)
{
    // This setting is global and stays in force after the return, so a caller that settles on
    // another build must set the folder again.
    use_build_folder(build);
    ConfiguratorState state(build);
    Impostazioni settings;
    RecordingSink sink;
    ParameterModel model(build, &sink, &state.version);
    QuietView view;
    LinkEngine engine(state, model, port);
    ReceivePath receive(state, model, port, engine, view);
    receive.set_silence_ms(silence_ms_for(line.baud));
    state.set_porta(settings, line.port);
    set_active_link(&engine);
    engine.start_worker();
    // What the connection sends first: one register at the build's first
    // configuration register, which an instrument at any address answers.
    engine.enqueue_request(kind::Identify, frame_read_holding(1, quint16(model.reg_config()), 1));
    engine.wait_link_quiet_unless_ending(4 * (LinkEngine::kBaseWaitMs + LinkEngine::kLateAnswerMs) + 1000);
    // Taken before polling is stopped, so the answer reflects the identification alone; a shutdown
    // already begun makes it count as not identified.
    const bool identified = state.connected.load() && !engine.shutdown_begun();
    // Nothing more is wanted of this link but, maybe, one read: no polls.
    engine.stop_polling();
    if (line.address)
        state.set_device_address(*line.address);

    std::optional<Identification> id;
    // A link that answered but whose definition gave no entries yields no identification, so the
    // caller sees this build as not fitting.
    if (identified && model.entry_count() > 0) {
        Identification i;
        i.build = build;
        i.family = state.profile().identifies_model_family ? state.model_prefix
                                                           : QString::fromLatin1(state.profile().default_prefix);
        i.label = state.model_label;
        i.requested_file = QFileInfo(state.def_path).fileName();
        // The file asked for and the file a release fallback leads to are both kept, as the two
        // names may differ.
        i.used_file = QFileInfo(ParameterModel::release_fallback(state.def_path)).fileName();
        const QString& asked = i.requested_file;
        // The name is read from its end, where two digits, an underscore, two digits and ".def"
        // make nine characters. A name ending in 12_03.def gives program 12 and release 3; a
        // shorter name leaves both at their defaults.
        if (asked.size() >= 9) {
            i.program = asked.mid(asked.size() - 9, 2).toInt();
            i.release = asked.mid(asked.size() - 6, 2).toInt();
        }
        // A redirect leaves its target's version behind; a release fallback
        // keeps the one identification read.
        if (asked.size() >= 9) {
            const QString identified = asked.mid(asked.size() - 9, 2) + asked.mid(asked.size() - 6, 2);
            // If 12_03.def was asked for, the code compared is 1203. Should the version now hold
            // 1304, the redirect's name is the same prefix followed by 13_04.def.
            if (state.version.firmware_code != identified)
                i.redirected_to = asked.left(asked.size() - 9) + state.version.firmware_code.left(2) + u'_' +
                                  state.version.firmware_code.mid(2, 2) + QStringLiteral(".def");
        }
        i.config_bytes = config_bytes(model);
        id = i;
        if (check_layout && layout_ok) {
            *layout_ok = false;
            // The result starts as false and turns true only when the last register of the block
            // is answered well. A definition without such a register, a refusal or a timeout all
            // leave it false.
            if (const auto code = last_configuration_code(model)) {
                std::optional<Answer> got;
                const RequestId r = engine.read(*code);
                const auto watch = QObject::connect(&engine, &Link::answered, &engine, [&got, r](const Answer& a) {
                    if (a.id == r)
                        got = a;
                });
                engine.wait_answered(r, 5000);
                // The handler refers to got and r in this block, so it must be disconnected before
                // they go out of scope.
                QObject::disconnect(watch);
                *layout_ok = got && got->ok();
            }
        }
    }
    engine.request_shutdown();
    engine.wait_worker_stopped(2000);
    set_active_link(nullptr);
    return id;
}

// ---- the instrument -------------------------------------------------------------------------------

Instrument::Instrument(Build build, SerialPort& port, Progress& progress)
    : state(build), model(build, &sink, &state.version), view(state, progress), stack(state, settings, model, port),
      connection(stack.attach(view, nullptr)), link(stack.link())
{
    // The connection is made from the view by attach(), so the view can be told of the connection
    // only afterwards.
    view.set_connection(&connection);
}

Instrument::~Instrument()
{
    end();
}

QString Instrument::family() const
{
    return state.profile().identifies_model_family ? state.model_prefix : QString::fromLatin1(state.profile().default_prefix);
}

int Instrument::connect(const LineOptions& line, const Answers& answers)
{
    // The answers, address, port and speed have to be in place before impostacom(), which makes
    // the connection from them. What follows only judges the state it left behind.
    view.set_answers(answers);
    view.set_address(line.address);
    state.set_porta(settings, line.port);
    settings.velocita = QString::number(line.baud);
    set_active_link(&link);
    connection.impostacom();
    // Asked first, because a link that was shut down halfway would otherwise look like one of the
    // failures below.
    if (interrupted() || link.shutdown_begun())
        return kInterrupted;
    // Being connected is not enough: the reading must be complete, the phase Online and the
    // definition not empty. Only then are the channels' decimals applied to the model.
    if (state.connected.load() && state.read_complete.load() && connection.phase() == LinkPhase::Online &&
        model.entry_count() > 0) {
        apply_channel_decimals(model, state);
        return kDone;
    }
    if (settings.porta == QLatin1String("NO")) {
        // The view may already have collected an error for this port; the general message is
        // printed only when it has none.
        if (view.errors().isEmpty())
            err_line(line.port + QStringLiteral(" ") + tr("not Available"));
        return kNoInstrument;
    }
    // A serial of 0 means no connection was made at all, which sets silence on the port apart from
    // an instrument that stopped answering later.
    if (link.connection_serial() == 0) {
        err_line(QStringLiteral("No instrument answered on %1 at %2 baud.").arg(line.port).arg(line.baud));
        return kNoInstrument;
    }
    if (model.entry_count() == 0) {
        err_line(QStringLiteral("No definition file for this instrument (%1).").arg(QFileInfo(state.def_path).fileName()));
        return kRefused;
    }
    // What is left is an instrument that was found but not read to the end. The hint about
    // --address is added only when no address was given.
    err_line(tr("Error in RX data") + QStringLiteral(": the instrument stopped answering while it was read.") +
             (line.address ? QString()
                           : QStringLiteral(" One at an address other than 1 needs --address (search shows its address).")));
    return kRefused;
}

void Instrument::end()
{
    // Lets end() be called directly and again from the destructor: with no connection attached
    // there is nothing to take down.
    if (!stack.connection())
        return;
    // The connection is marked as ending before its link is stopped, and the worker is waited for
    // before the stack is detached from under it.
    connection.set_shutting_down();
    link.request_shutdown();
    link.wait_worker_stopped(2000);
    // Another link may have become the active one since, and that one must not be cleared.
    if (g_active_link == &link)
        set_active_link(nullptr);
    stack.detach();
}

// ---- the session -------------------------------------------------------------------------------------

Session::Session(LineOptions line, Answers answers)
    : line_(std::move(line)), answers_(answers), progress_(stderr_is_terminal())
{
}

Session::~Session()
{
    // The instrument works on port_ by reference, so it has to end, worker included, before the
    // port is closed.
    instrument_.reset();
    port_.close();
}

int Session::open_port()
{
    if (!checked_) {
        if (const int rc = check_port(line_.port))
            return rc;
        // Set only after a check that passed, so a failed one is repeated on the next call. Later
        // calls skip the probe, which would otherwise try to open a port this session may hold
        // itself.
        checked_ = true;
    }
    if (port_.isOpen())
        return kDone;
    port_.setDeviceName(line_.port);
    port_.setBaudRate(line_.baud);
    if (!port_.open()) {
        err_line(line_.port + QStringLiteral(" ") + tr("not Available") + QStringLiteral(" (") + port_.errorString() + u')');
        return kNoInstrument;
    }
    return kDone;
}

int Session::identify(Identification& out, bool search_first)
{
    if (const int rc = open_port())
        return rc;
    std::vector<Build> builds {Build::A, Build::B, Build::C};
    if (line_.build)
        builds = {*line_.build};
    // The builds that ask at the same first register ask alike: one search
    // finds whether anything answers there.
    std::vector<int> registers;
    // Collects each first register once, in the order of the builds, so the search below runs once
    // per register and not once per build.
    for (const Build b : builds)
        if (std::find(registers.begin(), registers.end(), profile(b).default_reg_config) == registers.end())
            registers.push_back(profile(b).default_reg_config);
    for (const int reg : registers) {
        std::vector<Build> here;
        for (const Build b : builds)
            if (profile(b).default_reg_config == reg)
                here.push_back(b);
        std::optional<int> address;
        // With a build named and no search asked for, the instrument is spoken to directly and its
        // address stays unknown, reported as -1.
        if (!line_.build || search_first) {
            // The search command keeps the windows' waits; before a
            // connection each try is given the time a slow line may need.
            address = search_open_port(port_, line_, here.front(), search_first ? 0 : kIdentifyTryWaitMs);
            if (interrupted())
                return kInterrupted;
            // Silence at this register says nothing about the others, so the next group of builds
            // gets its turn.
            if (!address)
                continue;
        }
        std::vector<Identification> candidates;
        // Each build is tried in turn on the same port, without the layout check. That check costs
        // another read and is needed only if more than one build remains.
        for (const Build b : here)
            if (auto id = identify_as(b, port_, line_, false))
                candidates.push_back(*id);
        if (interrupted())
            return kInterrupted;
        if (candidates.empty()) {
            if (line_.build)
                break;
            err_line(QStringLiteral("An instrument answered on %1, but no build has a definition file for it.").arg(line_.port));
            return kRefused;
        }
        if (candidates.size() == 1) {
            out = candidates.front();
            out.address = address.value_or(-1);
            out.found_by = line_.build ? QStringLiteral("named with --build")
                                       : QStringLiteral("the only build with a definition file for it");
            return kDone;
        }
        // Builds whose definitions both fit what identification said: the
        // instrument answers the whole configuration block of its own
        // layout only, so the largest block it answers names the build.
        std::sort(candidates.begin(), candidates.end(),
                  [](const Identification& a, const Identification& b) { return a.config_bytes > b.config_bytes; });
        for (Identification& c : candidates) {
            // identify_as() leaves this untouched when it gets no identification, so it must start
            // as false for each candidate.
            bool fits = false;
            identify_as(c.build, port_, line_, true, &fits);
            if (interrupted())
                return kInterrupted;
            if (fits) {
                out = c;
                out.address = address.value_or(-1);
                out.found_by = QStringLiteral("the configuration block it answers whole");
                return kDone;
            }
        }
        err_line(QStringLiteral("An instrument answered on %1, but no build's layout fits it: name one with --build.").arg(line_.port));
        return kRefused;
    }
    err_line(QStringLiteral("No instrument answered on %1 at %2 baud.").arg(line_.port).arg(line_.baud));
    return kNoInstrument;
}

int Session::connect()
{
    // Only a starting value: both branches below set the build before it is used.
    Build build = Build::A;
    if (line_.build) {
        if (const int rc = check_port(line_.port))
            return rc;
        // Keeps a later open_port() from probing the port again. With a build named, the port is
        // checked here but not opened.
        checked_ = true;
        build = *line_.build;
    } else {
        Identification id;
        if (const int rc = identify(id))
            return rc;
        build = id.build;
    }
    // Identification leaves behind the folder of the last build it tried, which need not be the
    // one it chose.
    use_build_folder(build);
    use_language(build);
    instrument_ = std::make_unique<Instrument>(build, port_, progress_);
    return instrument_->connect(line_, answers_);
}

} // namespace qv::cli
