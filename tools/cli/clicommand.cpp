/*
 * Ends an interrupted run with the signal's exit code and how far it got.
 */
#include "clicommand.h"

CliCommand::CliCommand(CliContext &cli) : cli(cli), reached(tr("before the controller answered"))
{
}

void CliCommand::interrupted(TerminationSignal which)
{
    cli.finish(exitCodeFor(which), tr("interrupted %1").arg(reached));
}
