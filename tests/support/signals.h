#pragma once

// POSIX signals to a program the test started. Windows has none to send
// (its Ctrl+C and Ctrl+Break reach only a process on the sender's console):
// a test that sends one starts with REQUIRE_SIGNALS(), and there says why it
// is skipped.

#include <QProcess>
#include <QTest>
#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/types.h>

#define REQUIRE_SIGNALS()                                                                          \
    do {                                                                                           \
    } while (false)

inline bool sendSignal(const QProcess &process, int number)
{
    return ::kill(pid_t(process.processId()), number) == 0;
}
#else
#define REQUIRE_SIGNALS() QSKIP("sends SIGINT or SIGTERM to the program; Windows has no signals to send")

inline bool sendSignal(const QProcess &, int) { return false; }
#endif
