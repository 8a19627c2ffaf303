#pragma once

// A UDP port for one test's console or simulator, chosen at run time, so the
// suite runs beside a console on 2342 and beside another run of itself.

#include <QRandomGenerator>
#include <QTest>
#include <QNetworkDatagram>
#include <QUdpSocket>

// A port that no socket holds right now on any address. It is taken from
// below the range the system hands out for port 0, so the test's own
// loopback sockets (and the simulator's) never land on it before the
// console binds it.
inline quint16 freeUdpPort()
{
    const quint32 first = 20000;
    const quint32 last = 32000;
    for (;;) {
        const auto port = quint16(QRandomGenerator::global()->bounded(first, last));
        QUdpSocket probe;
        if (probe.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress))
            return port;
    }
}

// Whether a socket bound to another loopback address (127.0.0.2) is seen
// from that address. Linux and Windows give a host all of 127.0.0.0/8; Wine
// sends such datagrams from 127.0.0.1.
inline bool otherLoopbackAddressesWork()
{
    QUdpSocket receiver;
    QUdpSocket sender;
    if (!receiver.bind(QHostAddress(QHostAddress::LocalHost), 0)
        || !sender.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0))
        return false;
    if (sender.writeDatagram(QByteArray("?"), QHostAddress::LocalHost, receiver.localPort()) != 1
        || !receiver.waitForReadyRead(2000))
        return false;
    return receiver.receiveDatagram().senderAddress() == QHostAddress(QStringLiteral("127.0.0.2"));
}

#define REQUIRE_OTHER_LOOPBACK_ADDRESSES()                                                         \
    do {                                                                                           \
        if (!otherLoopbackAddressesWork())                                                         \
            QSKIP("datagrams from 127.0.0.2 arrive from another address on this system (Wine)");   \
    } while (false)
