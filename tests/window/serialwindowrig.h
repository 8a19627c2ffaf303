#pragma once

// The window rig's serial link, on a pseudo-terminal the test holds. Kept
// out of windowrig.h so that the window tests build where there are no
// pseudo-terminals (Windows).

#include "support/pseudoterminal.h"

#ifdef QC_HAVE_PTY

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "windowrig.h"

// The serial link, open on the pseudo-terminal.
inline bool openSerial(WindowRig &rig, const PseudoTerminal &line) { return rig.open(line.path()); }

// What the window wrote to the serial line, cut into frames: waits (with the
// event loop running, which writes the port's buffer out) until `expected`
// frames are there.
inline QList<SentFrame> serialFrames(PseudoTerminal &line, int expected)
{
    QList<SentFrame> frames;
    const QDeadlineTimer deadline(10000);
    while (true) {
        frames += line.takeFrames();
        if (frames.size() >= expected || deadline.hasExpired())
            return frames;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

#endif // QC_HAVE_PTY
