/*
 * Keeps the program's commands in one constant table, which ties a name to its help text, its
 * argument limits and a function that builds the class behind it. commandTable() gives the whole
 * list and findCommand() a single entry by its exact name. An entry holds no command object: the
 * caller runs its make function with a context and owns what comes back. The entries stay in place
 * until the program ends, so a pointer to one may be kept.
 */
#include "commandtable.h"

#include "diffcommand.h"
#include "discovercommand.h"
#include "dumpcommand.h"
#include "fleetcommand.h"
#include "historycommand.h"
#include "infocommand.h"
#include "loadcommand.h"
#include "operatorcommand.h"
#include "rollbackcommand.h"
#include "watchcommand.h"

namespace {

// The table needs one plain function pointer type for all its rows. Each instance of this template
// has the same signature whichever class it builds, so make<DumpCommand> and make<LoadCommand> fit
// the same field. A class used here must derive from CliCommand and be constructible from a
// CliContext reference alone.
template <class Command>
std::unique_ptr<CliCommand> make(CliContext &cli)
{
    // The pointer to the derived class converts to one to CliCommand on return. Deleting through
    // that base is sound because QObject's destructor is virtual. The command keeps a reference to
    // the context, so the context must live longer.
    return std::make_unique<Command>(cli);
}

} // namespace

const std::vector<CommandEntry> &commandTable()
{
    // Built on the first call and reused by later ones. The rows are filled by position: name,
    // synopsis, fewest and most arguments, whether --peer may repeat, description, make function.
    // Swapping the two limits or two of the texts would still compile. The command's own name is
    // not counted, but a word after it is: "fleet dump DIR" has 2 arguments, hence 2 and 2, while
    // history takes 0 alone, 2 for "show ID" and 3 for "export ID FILE". Its limits of 0 and 3
    // therefore also admit 1, which they cannot tell apart from a complete form. Only fleet allows
    // several peers.
    static const std::vector<CommandEntry> commands = {
        {"discover", "discover", 0, 0, false,
         "Listens on UDP for --timeout seconds (default 3) and prints one line per controller heard:\n"
         "ADDRESS:PORT, model number, model name (from ModelMap.ini in the working folder), controller\n"
         "and gimbal firmware, separated by tabs. A controller that has not said who it is is asked.",
         make<DiscoverCommand>},
        {"info", "info", 0, 0, false, "Prints the controller's model, firmware versions and address.",
         make<InfoCommand>},
        {"watch", "watch", 0, 0, false,
         "Prints the live telemetry, one line per refresh (gimbal and carrier attitude, GNSS state,\n"
         "target position, distance, S.BUS channels), until interrupted (Ctrl-C ends with exit code 0).\n"
         "With --json one JSON object per line; with --csv a header, then one comma-separated row per\n"
         "refresh (time in seconds, then every telemetry field), as quorvex-config --record writes.\n"
         "With --stats instead the link health once a second: frames received per second, the share of\n"
         "requests retransmitted, frames dropped for checksum or length, round trip median and worst\n"
         "over the last 20 requests, time since the controller was last heard (key=value, or --json).\n"
         "A serial port that goes away is waited for until it returns; a UDP controller that falls silent\n"
         "is waited for 10 s to come back from its address (a reboot, from a new port), else exit code 3.\n"
         "Each loss and return is one line on standard error. No time-out unless --timeout is given.",
         make<WatchCommand>},
        {"dump", "dump [FILE]", 0, 1, false,
         "Downloads the parameters and writes them as a parameter file to FILE, or to standard output.\n"
         "FILE is replaced whole or not at all; one that is not a regular file is refused (exit code 2).",
         make<DumpCommand>},
        {"diff", "diff FILE", 1, 1, false,
         "Downloads the parameters and prints each field whose value differs from FILE.\n"
         "With --keep-address the network settings (DHCP, address, subnet mask, gateway) are not compared.\n"
         "Exit code 0 when none differ, 1 when some do.",
         make<DiffCommand>},
        {"load", "load FILE", 1, 1, false,
         "Checks FILE and reads the controller's parameters. A file saved from another model is refused\n"
         "(exit code 2) unless --any-model is given. Uploads the file's parameters (unless the controller's\n"
         "memory holds them already), has the controller store them, reads them back and compares field by\n"
         "field. Exit code 0 only when the controller stored exactly the file's values; otherwise the fields\n"
         "it did not store are printed and the exit code is 1.\n"
         "With --keep-address the controller keeps the network settings it has stored (DHCP, address, subnet\n"
         "mask, gateway) and takes everything else from FILE; refused (exit code 2) while those cannot be\n"
         "known for sure: after a write to it that did not end verified.",
         make<LoadCommand>},
        {"fleet", "fleet dump DIR | fleet load FILE", 2, 2, true,
         "Many controllers at once over the one UDP socket: each --peer given (repeat the option), or else\n"
         "every controller heard while listening for --timeout seconds (default 3). Each controller has 10 s.\n"
         "fleet dump DIR backs each up into DIR as <model>-<address>-<date>.ini (the address it holds in\n"
         "its parameters; -2, -3, ... added where that name is taken: no file is ever replaced).\n"
         "While listening, a controller heard again from its address on a new port (rebooted) counts once.\n"
         "fleet load FILE loads FILE into each as load does (--keep-address, --any-model).\n"
         "One line per controller on standard output, ADDRESS:PORT<TAB>RESULT, RESULT one of verified,\n"
         "not stored: <keys>, refused, no answer (dump: saved <file> or why not); --json for one object\n"
         "each; a summary on standard error. Exit code 0 only when every controller is through; 3 when\n"
         "any did not answer, else 1.",
         make<FleetCommand>},
        {"history", "history [show ID | export ID FILE]", 0, 3, false,
         "Lists the writes the journal recorded (the console's and quorvex-cli's), newest first: entry number,\n"
         "time, controller, outcome (verified, not stored, refused, no answer, interrupted, cancelled, done,\n"
         "or outcome unknown when the program ended first) and the fields changed, key: old -> new.\n"
         "--peer or --serial: only that controller's; --since DATE (ISO 8601): only from then on; --json.\n"
         "history show ID prints one entry whole; history export ID FILE writes the parameters the\n"
         "controller held before it as a parameter file.",
         make<HistoryCommand>},
        {"rollback", "rollback ID", 1, 1, false,
         "Writes the parameters the controller held before journal entry ID back into it, as load does\n"
         "(uploaded, stored, read back and verified, and journaled as a write of its own). The controller is\n"
         "the one the entry names unless --peer or --serial names another; one of another model is refused\n"
         "(exit code 2). It keeps its network settings unless --with-address is given.",
         make<RollbackCommand>},
        {"command", "command NAME", 1, 1, false,
         "Sends an operator command and waits for its acknowledgement, whose text is printed.\n"
         "NAME: reset-defaults (restore the default parameters), gyro-calibration (gimbal gyroscope\n"
         "calibration), chip-reset (restart the controller). Exit code 1 when the controller reports failure.",
         make<OperatorCommand>},
    };
    // A reference to the one static list, not a copy; findCommand() depends on this, since it
    // returns the address of an element.
    return commands;
}

// The match is exact and case-sensitive: "dump" finds its row, "Dump" and "dum" find none. The
// names in the table differ from each other, so the first match is the only one.
const CommandEntry *findCommand(const QString &name)
{
    for (const CommandEntry &command : commandTable()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    // Null is the normal answer for an unknown name. Cli's constructor uses the result directly,
    // so the name has to be known to be in the table before a Cli is built.
    return nullptr;
}
