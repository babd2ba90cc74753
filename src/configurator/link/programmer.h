#pragma once
// The firmware programmer's side of the configurator: where it reads the
// port it should use, and how it is started. The sequence that lends it the
// port is the Connection's (Twait states 1 and 2).

#include <QString>

#include <sys/types.h>

namespace qv {

// Its file beside the configurator, and the process name looked for.
inline constexpr char kProgrammerName[] = "Programmer";

// The documents folder of the user; empty when it cannot be determined.
QString documents_folder();

// "<documents>/ZEBU_Bin/Init.txt".
QString programmer_port_file(const QString& documents);

// Rewrites the port file whole with `porta`, only when the file exists and
// `porta` is not "NO". Empty on success or when nothing was to be written,
// else the reason.
QString write_programmer_port(const QString& documents, const QString& porta);

struct ProgrammerStart {
    bool missing = false;   // no programmer beside the configurator
    pid_t pid = 0;          // > 0 once started
    QString error;          // why it did not start
};

// Starts the programmer of `folder` without arguments, detached.
ProgrammerStart start_programmer(const QString& folder);

} // namespace qv
