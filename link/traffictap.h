#pragma once

#include "capturesink.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// Where a frame travelled: a serial port, or a UDP peer and the console's own
// address and port.
struct TrafficLink
{
    QString serialPort; // empty on the UDP link
    QHostAddress peer;
    quint16 peerPort = 0;
    QHostAddress local;
    quint16 localPort = 0;

    static TrafficLink serial(const QString &portName);
    // `local` is the address the peer's datagrams arrived on. Where the
    // system did not say (a null address), 127.0.0.1 stands in for a peer on
    // this computer and 0.0.0.0 (any address) for one elsewhere.
    static TrafficLink udp(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local, quint16 localPort);

    bool isUdp() const { return serialPort.isEmpty(); }
    // The serial port, or "udp a.b.c.d:port" of the peer.
    QString name() const;
};

// Records the traffic of the console's link in a capture file as it happens:
// every frame sent and received, exactly as it went over the link (the bare
// serial frame, or the whole UDP datagram), and what the console dropped and
// why. The console holds none while it captures nothing.
//
// Every function may be called from any thread (the window's and the frame
// receiver's); none waits for the disk. Each record is stamped when it is
// handed over.
class TrafficTap
{
public:
    // The file is opened through sink(), once its reports are connected:
    // the writer thread may report before the next line of the caller runs.
    CaptureSink &sink() { return captureSink; }

    void sent(const TrafficLink &link, const QByteArray &bytes);
    void received(const TrafficLink &link, const QByteArray &bytes);
    // `reason` is the text the console logged for them, e.g. "crc16 error".
    void dropped(const TrafficLink &link, const QString &reason, const QByteArray &bytes);

private:
    void record(PcapngWriter::Direction direction, const TrafficLink &link, const QByteArray &bytes);

    CaptureSink captureSink;
};
