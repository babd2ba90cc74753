#pragma once
// The subcommands. Each takes its parsed command line and returns the exit
// status (console.h); results go to stdout, everything else to stderr.

#include "session.h"
#include "view.h"

#include <QCommandLineParser>
#include <QStringList>

namespace qv::cli {

struct Context {
    QCommandLineParser& parser;
    QStringList args; // the positional arguments after the subcommand
    LineOptions line;
    Answers answers;
};

int run_identify(Context& c);
int run_search(Context& c);
int run_dump(Context& c);
int run_get(Context& c);
int run_set(Context& c);
int run_backup(Context& c);
int run_restore(Context& c);
int run_diff(Context& c);
int run_monitor(Context& c);
int run_check_def(Context& c);

// The whole program: argv as Qt gives it.
int run(const QStringList& arguments);

} // namespace qv::cli
