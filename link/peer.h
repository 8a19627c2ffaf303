#pragma once

#include <QHostAddress>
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
};
