/*
 * Describes the link a frame took and passes its bytes on to the capture sink. sent() and
 * received() differ in the direction they give to record(), which picks the serial or UDP form of
 * the entry from the link.
 */
#include "traffictap.h"

TrafficLink TrafficLink::serial(const QString &portName)
{
    TrafficLink link;
    // The name also marks the kind of link: isUdp() tests whether it is empty, so an empty name
    // here would be recorded as UDP.
    link.serialPort = portName;
    return link;
}

TrafficLink TrafficLink::udp(const QHostAddress &peer, quint16 peerPort, const QHostAddress &local,
                             quint16 localPort)
{
    TrafficLink link;
    link.peer = peer;
    link.peerPort = peerPort;
    link.local = local;
    if (local.isNull())
        link.local = QHostAddress(peer.isLoopback() ? QHostAddress::LocalHost : QHostAddress::AnyIPv4);
    link.localPort = localPort;
    return link;
}

QString TrafficLink::name() const
{
    return isUdp() ? PcapngWriter::udpLinkName(peer, peerPort) : serialPort;
}

void TrafficTap::sent(const TrafficLink &link, const QByteArray &bytes)
{
    record(PcapngWriter::Direction::ToController, link, bytes);
}

void TrafficTap::received(const TrafficLink &link, const QByteArray &bytes)
{
    record(PcapngWriter::Direction::FromController, link, bytes);
}

void TrafficTap::record(PcapngWriter::Direction direction, const TrafficLink &link, const QByteArray &bytes)
{
    const qint64 now = PcapngWriter::currentUsecSinceEpoch();
    if (link.isUdp())
        captureSink.writeUdp(direction, link.peer, link.peerPort, link.local, link.localPort, bytes, now);
    else
        captureSink.writeSerial(direction, link.serialPort, bytes, now);
}

void TrafficTap::dropped(const TrafficLink &link, const QString &reason, const QByteArray &bytes)
{
    // A dropped entry carries the link's name in place of its addresses, and no direction.
    captureSink.writeDropped(link.name(), reason, bytes, PcapngWriter::currentUsecSinceEpoch());
}
