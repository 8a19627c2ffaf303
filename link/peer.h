#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QtGlobal>

// One controller heard on the UDP link: the sender of its datagrams.
struct Peer
{
    QHostAddress address;
    quint16 port = 0;
    // The console's address its datagrams arrived on (null where the system
    // does not tell); only the traffic capture uses it.
    QHostAddress local;

    bool operator==(const Peer &other) const { return address == other.address && port == other.port; }

    // A socket listening on every address of both protocols receives an IPv4
    // controller's address in its IPv4-mapped IPv6 form; the peer keeps the
    // plain IPv4 address.
    static QHostAddress plainAddress(QHostAddress address)
    {
        bool isIpv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIpv4);
        if (isIpv4)
            address.setAddress(ipv4);
        return address;
    }
    static Peer senderOf(const QNetworkDatagram &datagram)
    {
        return {plainAddress(datagram.senderAddress()), quint16(datagram.senderPort()),
                plainAddress(datagram.destinationAddress())};
    }
};
