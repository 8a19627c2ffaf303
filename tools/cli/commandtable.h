#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "clicommand.h"

// One command of quorvex-cli: its name, its help, the arguments it takes and
// the class that runs it.
struct CommandEntry
{
    const char *name;
    const char *synopsis;
    int minArguments;
    int maxArguments;
    bool manyPeers; // --peer may be given more than once
    const char *description;
    std::unique_ptr<CliCommand> (*make)(CliContext &cli);
};

// Every command, in the order the help lists them.
const std::vector<CommandEntry> &commandTable();
// The command of that name, or none.
const CommandEntry *findCommand(const QString &name);
