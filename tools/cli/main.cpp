// quantivera-cli: identify, read, set, back up, restore and watch an
// instrument from a terminal or a script (see quantivera-cli(1)).

#include "commands.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A closed pipe (monitor | head) is an end to notice, not a death: the
    // port is then let go as at any other end.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The configurator's name: the per-user data folder, and with it the
    // log, is the windows' own.
    QCoreApplication::setApplicationName(QStringLiteral("Quantivera"));
    return qv::cli::run(QCoreApplication::arguments());
}
