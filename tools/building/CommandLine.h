#pragma once
// The command line of ntpclock-building: [FILE] --read --quit-after --port --timeout
// --local-port, --help and --version.

#include <QString>
#include <QStringList>
#include <optional>

#include "building/Actions.h"

namespace building {

struct StartOptions {
    QString file;            // a hosts file or a plan opened at start
    bool read = false;       // every row read at start
    bool quitAfter = false;  // ends once the start's action is done (or the window is shown)
    LinkOptions link;
};

// What the command line asks: the options to start with, or a text to print and the exit
// status (--help, --version: 0; a usage error: 2).
struct CommandLine {
    std::optional<StartOptions> start;
    QString text;
    int exit = 0;
};

CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();

}  // namespace building
