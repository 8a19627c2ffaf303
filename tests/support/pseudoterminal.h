#pragma once

// A pseudo-terminal standing in for a serial adapter: the console opens
// path() as its serial port, the test holds the other end. It reads what the
// console wrote (cut into frames), writes the controller's bytes and can pull
// the plug. It also stands in for the terminal a program writes its text to.
// Only where the system has pseudo-terminals (QC_HAVE_PTY): a test that needs
// one starts with REQUIRE_PSEUDO_TERMINALS(), so elsewhere it says why it is
// skipped instead of vanishing.

#include <QTest>

#ifdef QC_HAVE_PTY
#define REQUIRE_PSEUDO_TERMINALS()                                                                 \
    do {                                                                                           \
    } while (false)
#else
#define REQUIRE_PSEUDO_TERMINALS()                                                                 \
    QSKIP("needs a pseudo-terminal to stand in for a serial adapter or a terminal; this system has none")
#endif

#ifdef QC_HAVE_PTY

#include <QByteArray>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "support/wire.h"

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        int consoleSide = -1;
        char name[256] = {};
        if (::openpty(&master, &consoleSide, name, nullptr, nullptr) != 0) {
            master = -1;
            return;
        }
        // Only the console holds its side open, as with a real adapter.
        ::close(consoleSide);
        slavePath = QString::fromLocal8Bit(name);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { unplug(); }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // The console's serial port; empty when no pseudo-terminal could be had.
    QString path() const { return slavePath; }

    // The device goes away: the console's port reads a hang-up.
    void unplug()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    // Bytes from the device to the console.
    bool write(const QByteArray &bytes)
    {
        return master >= 0 && ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Everything the console wrote so far, cut into frames.
    QList<SentFrame> takeFrames()
    {
        readAvailable();
        QList<SentFrame> frames;
        SentFrame one;
        int consumed = 0;
        while (!pending.isEmpty() && decodeFrame(LinkForm::Serial, pending, one, &consumed)) {
            frames.append(one);
            pending.remove(0, consumed);
        }
        return frames;
    }
    // Bytes left over that did not form a whole checked frame.
    int strayBytes() const { return pending.size(); }

    // Everything written so far as it came: a program's text, with the
    // terminal's "\r\n" line ends.
    QByteArray takeText()
    {
        readAvailable();
        QByteArray text;
        text.swap(pending);
        return text;
    }

private:
    void readAvailable()
    {
        char chunk[1024];
        ssize_t got;
        while (master >= 0 && (got = ::read(master, chunk, sizeof chunk)) > 0)
            pending.append(chunk, int(got));
    }

    int master = -1;
    QString slavePath;
    QByteArray pending;
};

#endif // QC_HAVE_PTY
