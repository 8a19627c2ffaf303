#pragma once

// Reading back what the console put on the wire, and a UDP socket standing
// in for a controller on it (support/pseudoterminal.h is the serial one).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUdpSocket>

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

// A controller on the loopback interface, talking to the console on the
// given port: the console takes it for a peer once it has sent something.
class LoopbackPeer
{
public:
    explicit LoopbackPeer(quint16 consolePort) : consolePort(consolePort)
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    }

    quint16 port() const { return socket.localPort(); }
    // Its tab's text in the console.
    QString tabText() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    void send(const QByteArray &datagram) { socket.writeDatagram(datagram, QHostAddress::LocalHost, consolePort); }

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

    const quint16 consolePort;
    QUdpSocket socket;
};
