#pragma once

#include <QObject>
#include <functional>

// The requests to end a command-line program that it can catch.
enum class TerminationSignal {
    Interrupt, // SIGINT: Ctrl+C at a terminal, or on a Windows console
    Terminate, // SIGTERM: a service manager or kill; Ctrl+Break on a Windows console
};

// The exit code a shell reports for a program the signal ended: 128 plus the
// signal's number, so 130 for an interrupt and 143 for a termination.
int exitCodeFor(TerminationSignal which);

// Lets a command-line program end cleanly on SIGTERM and SIGINT (on Windows,
// Ctrl+C and Ctrl+Break at its console): `handler` then runs in the event
// loop of `context`'s thread, not in the signal handler, where next to
// nothing is safe, and is told which one came. `context` must stay for as
// long as the program runs. Returns false when the signals could not be
// caught; the program then ends on them as it always does.
bool onTerminationSignals(QObject *context, std::function<void(TerminationSignal)> handler);
