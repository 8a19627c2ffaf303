#pragma once

#include <QObject>
#include <functional>

// Lets a command-line program end cleanly on SIGTERM and SIGINT (Ctrl+C):
// `handler` then runs in the event loop of `context`'s thread, not in the
// signal handler, where next to nothing is safe. Returns false when the
// signals could not be caught. Where there are no such signals, Ctrl+C ends
// the program as it always does.
bool onTerminationSignals(QObject *context, std::function<void()> handler);
