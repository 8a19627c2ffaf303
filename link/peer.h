#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QtGlobal>

// One controller heard on the UDP link: the sender of its datagrams.
struct Peer
{
    QHostAddress address;
    quint16 port = 0;

    bool operator==(const Peer &other) const { return address == other.address && port == other.port; }

    // A socket listening on every address of both protocols receives an IPv4
    // controller's address in its IPv4-mapped IPv6 form; the peer keeps the
    // plain IPv4 address.
    static Peer senderOf(const QNetworkDatagram &datagram)
    {
        QHostAddress address = datagram.senderAddress();
        bool isIpv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIpv4);
        if (isIpv4)
            address.setAddress(ipv4);
        return {address, quint16(datagram.senderPort())};
    }
};
