/*
 * Tests a UDP port by a trial bind, released on return.
 */
#include "udpport.h"

#include <QUdpSocket>

bool udpPortIsFree(quint16 port)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::Any, port, QAbstractSocket::DontShareAddress);
}
