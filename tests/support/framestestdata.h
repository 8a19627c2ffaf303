#pragma once

#include "frame.h"
#include "support/logcapture.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtGlobal>

// Frames and datagrams shared by the frame tests.
namespace framestest {

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

inline QByteArray build(LinkForm form, quint16 sequence, quint16 msgId, const QByteArray &payload)
{
    return buildFrame(form, sequence, msgId, reinterpret_cast<const uchar *>(payload.constData()),
                      quint16(payload.size()));
}

// A payload of the given length free of sync bytes, so that it never opens
// a frame or wrapper by itself.
inline QByteArray payloadOf(int length, char seed = 0x11)
{
    QByteArray payload(length, '\0');
    for (int i = 0; i < length; ++i)
        payload[i] = char(0x20 + (seed + i) % 0x30);
    return payload;
}

// The frame alone of a UDP datagram.
inline QByteArray unwrapped(const QByteArray &datagram)
{
    return datagram.mid(frame::WrapperSize);
}

inline QList<QByteArray> bytewise(const QByteArray &stream)
{
    QList<QByteArray> chunks;
    for (char byte : stream)
        chunks << QByteArray(1, byte);
    return chunks;
}


} // namespace framestest
