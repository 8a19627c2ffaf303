/*
 * Turns each capture record into a call on the pcapng writer and queues it through post() together
 * with the byte count of its data, leaving the file work to the writer thread.
 */
#include "capturesink.h"

CaptureSink::CaptureSink(QObject *parent) : FileSink(QStringLiteral("capture writer"), parent) {}

void CaptureSink::writeUdp(PcapngWriter::Direction direction, const QHostAddress &peer, quint16 peerPort,
                           const QHostAddress &local, quint16 localPort, const QByteArray &datagram,
                           qint64 usecSinceEpoch)
{
    // Captured by value because the caller's references may be gone when this runs; writer itself
    // is reached through this.
    post(datagram.size(), [=] {
        return writer.writeUdp(direction, peer, peerPort, local, localPort, datagram, usecSinceEpoch);
    });
}

void CaptureSink::writeSerial(PcapngWriter::Direction direction, const QString &portName, const QByteArray &frame,
                              qint64 usecSinceEpoch)
{
    post(frame.size(), [=] { return writer.writeSerial(direction, portName, frame, usecSinceEpoch); });
}

void CaptureSink::writeDropped(const QString &linkName, const QString &reason, const QByteArray &bytes,
                               qint64 usecSinceEpoch)
{
    post(bytes.size(), [=] { return writer.writeDropped(linkName, reason, bytes, usecSinceEpoch); });
}
