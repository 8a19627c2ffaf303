#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include "flushedfile.h"

// Writes the console's traffic as a pcapng file that Wireshark and tshark
// read (with tools/wireshark/quorvex.lua to decode the frames).
//
// One section, little-endian, with interfaces created on first use:
//   - "udp"  LINKTYPE_IPV4 (228): each datagram behind a synthesized IPv4
//            and UDP header, source and destination as the datagram travelled.
//            IPv4-mapped IPv6 addresses (::ffff:a.b.c.d) are written as IPv4.
//   - "udp6" LINKTYPE_IPV6 (229): the same for true IPv6 peers.
//   - one per serial port, named after the port, LINKTYPE_USER0 (147).
//   - "dropped" LINKTYPE_USER0 (147): bytes the console received and threw
//            away, from either link, with the reason.
//
// LINKTYPE_USER0 packets start with a small header ahead of the bytes:
//   byte 0        kind: 0 console -> controller, 1 controller -> console,
//                 2 dropped by the console
//   byte 1        L, length of the link name in bytes
//   L bytes       link name, UTF-8: the serial port, or for the UDP link
//                 "udp a.b.c.d:port" ("udp [v6addr]:port") of the peer
//   kind 2 only:  1 byte R, then R bytes of reason text, UTF-8
//                 (e.g. "crc16 error")
//   the rest      the bare serial frame, or the dropped bytes (for the UDP
//                 link the whole datagram, wrapper included)
// Names and reasons longer than 255 bytes are cut at a character boundary.
//
// Timestamps are microseconds since the Unix epoch (the format's default
// resolution). Every block goes to the system as soon as it is written, and
// one the disk has no room for is cut off again, so a console that is killed
// or a disk that fills up leaves a file that ends after its last complete
// packet.
class PcapngWriter
{
public:
    enum class Direction : quint8 { ToController = 0, FromController = 1 };

    // The kind byte of the LINKTYPE_USER0 header for dropped bytes.
    static constexpr quint8 DroppedKind = 2;
    static constexpr quint16 LinkTypeIpv4 = 228;
    static constexpr quint16 LinkTypeIpv6 = 229;
    static constexpr quint16 LinkTypeUser0 = 147;

    PcapngWriter() = default;
    PcapngWriter(const PcapngWriter &) = delete;
    PcapngWriter &operator=(const PcapngWriter &) = delete;

    // Creates (or truncates) the file and writes the section header. On
    // failure returns false with the reason in *error (when given).
    bool open(const QString &path, QString *error = nullptr);
    void close();
    bool isOpen() const { return file.isOpen(); }
    // The reason of the last failed open or write; writes after a failure
    // are ignored until the next open.
    QString errorString() const { return file.errorString(); }

    // Each returns false when nothing was written (not open, or the write
    // failed). A datagram too large for one IP packet is written cut to fit,
    // with its real length as the packet's original length.
    bool writeUdp(Direction direction, const QHostAddress &peer, quint16 peerPort, const QHostAddress &local,
                  quint16 localPort, const QByteArray &datagram, qint64 usecSinceEpoch);
    bool writeSerial(Direction direction, const QString &portName, const QByteArray &frame, qint64 usecSinceEpoch);
    bool writeDropped(const QString &linkName, const QString &reason, const QByteArray &bytes,
                      qint64 usecSinceEpoch);

    // The link name of a UDP peer in the LINKTYPE_USER0 header.
    static QString udpLinkName(const QHostAddress &peer, quint16 port);
    static qint64 currentUsecSinceEpoch();

private:
    int interfaceFor(quint16 linkType, const QString &name, const QString &description);
    bool writePacket(int interfaceId, const QByteArray &data, int originalLength, qint64 usecSinceEpoch,
                     int directionFlag);
    bool writeUserPacket(const QString &interfaceName, const QString &description, const QByteArray &header,
                         const QByteArray &bytes, qint64 usecSinceEpoch, int directionFlag);

    FlushedFile file;
    // Interface id by link type and name, in the order of their description blocks.
    QHash<QPair<quint16, QString>, int> interfaces;
    quint16 nextIpIdentification = 0;
};
