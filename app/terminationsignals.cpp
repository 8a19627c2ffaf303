#include "terminationsignals.h"

#include <csignal>

int exitCodeFor(TerminationSignal which)
{
    return 128 + (which == TerminationSignal::Terminate ? SIGTERM : SIGINT);
}

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes the signal's number into one end; the event loop reads
// it from the other.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool onTerminationSignals(QObject *context, std::function<void(TerminationSignal)> handler)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        // Taken, so that a handler that does not end the program at once
        // is not called again for the same signal.
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            handler(byte == SIGTERM ? TerminationSignal::Terminate : TerminationSignal::Interrupt);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}
#elif defined(Q_OS_WIN)
#include <qt_windows.h>

namespace {

QObject *signalContext = nullptr;
std::function<void(TerminationSignal)> signalHandler;

// Runs on a thread the system starts for it: the handler is queued to the
// context's thread.
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // a closed console or a logoff ends the program as usual
    const TerminationSignal which =
        event == CTRL_C_EVENT ? TerminationSignal::Interrupt : TerminationSignal::Terminate;
    QMetaObject::invokeMethod(signalContext, [which] { signalHandler(which); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

bool onTerminationSignals(QObject *context, std::function<void(TerminationSignal)> handler)
{
    signalContext = context;
    signalHandler = std::move(handler);
    return SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}
#endif
