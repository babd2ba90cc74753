#pragma once
// One command's hold on the instrument: the port checked and opened
// exclusively, the build found by identification (unless named), and the
// configurator's own link stack of that build connected the way the windows
// connect it. The windows' single-instance lock is not taken: a copy of the
// configurator may run, only not on the same port.

#include "console.h"
#include "link/configurator_state.h"
#include "link/connection.h"
#include "link/link_stack.h"
#include "model/parameter_model.h"
#include "platform/serial_port.h"
#include "progress.h"
#include "view.h"

#include <QString>

#include <memory>
#include <optional>

namespace qv::cli {

struct LineOptions {
    QString port;
    int baud = 115200;
    std::optional<int> address;
    std::optional<Build> build;
};

// The program folder of a build: its folder of the installation beside
// tools/ (its definition files, language files and log), else our own.
QString build_folder(Build b);
void use_build_folder(Build b);
// Messages in Italian when the environment asks for it (LANG and kin),
// from the build's language file.
void use_language(Build b);

// Whether the port can be had: present, allowed, a serial device, and not
// held by another program. kDone, or the exit code after the message.
int check_port(const QString& device);

// What identification said and which definition file it chose.
struct Identification {
    Build build = Build::A;
    QString family;         // KRV, 626, 410, RBQ, HZL
    QString label;          // as the windows' title shows it: "Progr.01 Rel.0.6"
    int program = 0;
    int release = 0;        // in tenths
    QString requested_file; // formed from program and release
    QString used_file;      // after the release fallback
    QString redirected_to;  // the file a redirect sent it to; empty when none
    QString found_by;       // how the build was chosen
    int config_bytes = 0;   // the size of its definition's configuration block
    int address = -1;       // what the search found (its address parameter, else the answer's address)
};

// A configurator's headless core for one build, connected as the windows
// connect: state, settings, parameter model and the link stack.
class Instrument {
public:
    Instrument(Build build, SerialPort& port, Progress& progress);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // Opens the port and runs the connection sequence: kDone when online with
    // every section read; otherwise the exit code after its message.
    int connect(const LineOptions& line, const Answers& answers);
    // Lets the link go (the worker stopped) before anything is destroyed.
    void end();

    ConfiguratorState state;
    Impostazioni settings;
    CliSink sink;
    ParameterModel model;
    CliView view;
    LinkStack stack;
    Connection& connection;
    Link& link;
    QString family() const;
};

class Session {
public:
    Session(LineOptions line, Answers answers);
    ~Session();

    // Identification only. kDone and `out` filled, or the exit code. The
    // windows' search goes first unless a build was named (then only with
    // `search_first`): it finds quickly whether anything answers there.
    int identify(Identification& out, bool search_first = false);
    // The full connection (the build identified first unless named).
    int connect();
    Instrument& instrument() { return *instrument_; }
    const LineOptions& line() const { return line_; }
    Progress& progress() { return progress_; }

private:
    int open_port();

    LineOptions line_;
    Answers answers_;
    Progress progress_;
    SerialPort port_;
    bool checked_ = false;
    std::unique_ptr<Instrument> instrument_;
};

// A termination signal (SIGINT, SIGTERM, SIGHUP) ends the link in hand, so
// every wait on it ends at once.
void watch_termination();
void set_active_link(Link* link);
bool interrupted();

// The windows' search procedure on one open port, at one identification
// register: the address found, or none. Each try waits the search's time
// for the line rate, or `try_wait_ms` when that is longer.
std::optional<int> search_open_port(SerialPort& port, const LineOptions& line, Build build, int try_wait_ms = 0);

// Identification by `build`'s own link, as its connection makes it first;
// with `check_layout`, the instrument must also answer the last register
// of that definition's configuration block.
std::optional<Identification> identify_as(Build build, SerialPort& port, const LineOptions& line, bool check_layout,
                                          bool* layout_ok = nullptr);

} // namespace qv::cli
