#pragma once

#include "filesink.h"
#include "pcapngwriter.h"

// Writes a traffic capture (PcapngWriter) on a writer thread of its own
// (FileSink), each record stamped by the caller.
class CaptureSink : public FileSink<PcapngWriter>
{
public:
    explicit CaptureSink(QObject *parent = nullptr);

    void writeUdp(PcapngWriter::Direction direction, const QHostAddress &peer, quint16 peerPort,
                  const QHostAddress &local, quint16 localPort, const QByteArray &datagram, qint64 usecSinceEpoch);
    void writeSerial(PcapngWriter::Direction direction, const QString &portName, const QByteArray &frame,
                     qint64 usecSinceEpoch);
    void writeDropped(const QString &linkName, const QString &reason, const QByteArray &bytes,
                      qint64 usecSinceEpoch);
};
