#pragma once

#include "frame.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// One packet of a console capture (see PcapngWriter): what went over the
// link, which way, or what the console dropped.
struct CapturedPacket
{
    enum Kind : quint8 { ToController = 0, FromController = 1, Dropped = 2 };

    Kind kind = FromController;
    LinkForm form = LinkForm::Udp;
    // The UDP datagram (wrapper included) or the bare serial frame; for
    // dropped packets the bytes that were dropped.
    QByteArray bytes;
};

// Reads the packets of a pcapng file as the console writes it: little-endian
// sections, "udp"/"udp6" interfaces (LINKTYPE_IPV4 / LINKTYPE_IPV6, each
// packet an IP packet holding a UDP datagram) and LINKTYPE_USER0 interfaces
// with the console's capture header. The direction of an IP packet comes from
// the packet's direction flag; IP packets without one, other link types,
// other protocols and other blocks are passed over.
//
// A file that ends inside a block (a console killed while writing) gives
// the packets before it. False, with the reason in *error, for a file that
// cannot be read, is not pcapng, or has a block whose length cannot be.
bool readCapture(const QString &path, QList<CapturedPacket> *packets, QString *error);
// The same from an open device, from where it stands.
bool readCapture(QIODevice &device, QList<CapturedPacket> *packets, QString *error);
