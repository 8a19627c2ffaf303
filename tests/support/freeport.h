#pragma once

// A UDP port for one test's console or simulator, chosen at run time, so the
// suite runs beside a console on 2342 and beside another run of itself.

#include <QRandomGenerator>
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
