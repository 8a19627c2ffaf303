#pragma once

// Reading back what the console put on the wire, and the two loopback ends
// that catch it: a pseudo-terminal pair for the serial link and a UDP socket
// standing in for a controller.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUdpSocket>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "bytes.h"
#include "frame.h"

struct SentFrame
{
    quint16 sequence = 0;
    quint16 msgId = 0;
    QByteArray payload;

    quint8 byte(int at) const { return quint8(payload.at(at)); }
    qint16 int16At(int at) const { return le::i16(reinterpret_cast<const uchar *>(payload.constData()) + at); }
    quint16 requestedId() const { return quint16(int16At(0)); }
};

// Decodes one checked frame; a frame that does not check out fails the test.
inline bool decodeFrame(LinkForm form, const QByteArray &bytes, SentFrame &out, int *consumed = nullptr)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const FrameCheck check = checkFrame(form, data, bytes.size());
    if (check.status != FrameCheck::Valid)
        return false;
    out.sequence = le::u16(check.frame + frame::SequenceOffset);
    out.msgId = le::u16(check.frame + frame::MsgIdOffset);
    const int length = le::u16(check.frame + frame::LengthOffset);
    out.payload = QByteArray(reinterpret_cast<const char *>(check.frame + frame::HeaderSize), length);
    if (consumed)
        *consumed = (form == LinkForm::Udp ? frame::WrapperSize : 0) + check.frameLength;
    return true;
}

// The master side of a pseudo-terminal; the window's serial port opens the
// slave side by its name.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
            slave = QString::fromLocal8Bit(ptsname(master));
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PseudoTerminal()
    {
        if (master >= 0)
            ::close(master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString slaveName() const { return slave; }

    // Everything written to the slave so far, cut into frames.
    QList<SentFrame> takeFrames()
    {
        char chunk[1024];
        ssize_t got;
        while ((got = ::read(master, chunk, sizeof chunk)) > 0)
            pending.append(chunk, int(got));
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

private:
    int master = -1;
    QString slave;
    QByteArray pending;
};

// A controller on the loopback interface: the window sends to it as a peer.
class LoopbackPeer
{
public:
    LoopbackPeer() { socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }

    quint16 port() const { return socket.localPort(); }

    // The datagrams that have arrived, each decoded as one wrapped frame;
    // waits only while fewer than expected are there.
    QList<SentFrame> takeFrames(int expected)
    {
        QList<SentFrame> frames;
        while (frames.size() < expected && (socket.hasPendingDatagrams() || socket.waitForReadyRead(2000))) {
            while (socket.hasPendingDatagrams())
                frames.append(readOne());
        }
        while (socket.hasPendingDatagrams())
            frames.append(readOne());
        return frames;
    }
    // True when nothing has arrived. Loopback delivery is complete when the
    // sender's call returns, so there is nothing to wait for.
    bool silent() { return !socket.hasPendingDatagrams(); }

private:
    SentFrame readOne()
    {
        QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
        socket.readDatagram(datagram.data(), datagram.size());
        SentFrame frame;
        if (!decodeFrame(LinkForm::Udp, datagram, frame))
            frame.msgId = 0xFFFF; // marks a datagram that was not a valid wrapped frame
        return frame;
    }

    QUdpSocket socket;
};
