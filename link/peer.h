#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QtGlobal>
#include <optional>

#include "addresstext.h"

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
    // "ADDRESS:PORT": its session's name, its tab's.
    QString text() const { return QStringLiteral("%1:%2").arg(address.toString()).arg(port); }
    // The controller written as "ADDRESS:PORT", the address in plain dotted
    // decimal (AddressText::endpoint); nothing for any other text.
    static std::optional<Peer> fromText(const QString &text)
    {
        const std::optional<AddressText::Endpoint> endpoint = AddressText::endpoint(text);
        if (!endpoint)
            return std::nullopt;
        return Peer{QHostAddress(endpoint->ipv4), endpoint->port, QHostAddress()};
    }
    static Peer senderOf(const QNetworkDatagram &datagram)
    {
        return {plainAddress(datagram.senderAddress()), quint16(datagram.senderPort()),
                plainAddress(datagram.destinationAddress())};
    }
};
