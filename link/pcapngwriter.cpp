/*
 * Turns datagrams, serial frames and dropped bytes into pcapng blocks, each handed to the file in
 * a single write. Opening writes the section header; after that each packet is built in memory,
 * given an interface id, and wrapped in an enhanced packet block. The first packet of an interface
 * puts that interface's description block ahead of itself. Ids are counted from the descriptions
 * in the current file, so the id table is cleared whenever the file is closed or reopened. After a
 * failed write, further packets are refused until the next open.
 */
#include "pcapngwriter.h"

#include "pcapngformat.h"

#include <QtEndian>
#include <chrono>

namespace {

using namespace pcapng;

constexpr int MaxHeaderText = 255;   // one length byte in the LINKTYPE_USER0 header
constexpr int MaxOptionText = 0xFFFF; // option lengths are 16 bits
constexpr quint8 HopLimit = 64;
constexpr int MaxIpPacket = 0xFFFF; // IPv4 total length, IPv6 payload length

// Little-endian block body; options and packet data are padded to 32 bits.
class BlockBuilder
{
public:
    void u16(quint16 v) { append(qToLittleEndian(v)); }
    void u32(quint32 v) { append(qToLittleEndian(v)); }
    void u64(quint64 v) { append(qToLittleEndian(v)); }
    void padded(const QByteArray &bytes)
    {
        body += bytes;
        // The outer % 4 keeps aligned data from gaining a whole word: 6 bytes get 2 of padding, 8
        // get none.
        body.append((4 - bytes.size() % 4) % 4, '\0');
    }
    void option(quint16 code, const QByteArray &value)
    {
        u16(code);
        // The length without padding, as the reader expects. Callers keep texts within
        // MaxOptionText, since a longer size would wrap in 16 bits.
        u16(quint16(value.size()));
        padded(value);
    }
    QByteArray finish(quint32 type) const
    {
        // The total covers the framing on both sides of the body: 8 body bytes give 20, with the
        // second copy of the length at offset 16.
        const quint32 total = quint32(body.size() + BlockFraming);
        QByteArray block(int(total), '\0');
        qToLittleEndian(type, block.data());
        qToLittleEndian(total, block.data() + 4);
        block.replace(8, body.size(), body);
        qToLittleEndian(total, block.data() + 8 + body.size());
        return block;
    }

private:
    template<typename T>
    void append(T v)
    {
        body.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    QByteArray body;
};

// Big-endian (network order) header bytes.
void putBe16(QByteArray &out, int offset, quint16 v)
{
    qToBigEndian(v, out.data() + offset);
}

// One's-complement sum of 16-bit big-endian words, as IP and UDP checksums use.
quint32 onesSum(const QByteArray &bytes, quint32 sum = 0)
{
    // Pairing starts anew in each call, so when a sum is carried over several pieces only the last
    // may have an odd size. A full packet is at most 32768 words of 0xFFFF, which stays below
    // 2^32, so carries can wait for foldChecksum.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const int n = bytes.size();
    for (int i = 0; i + 1 < n; i += 2)
        sum += quint32(p[i] << 8 | p[i + 1]);
    if (n % 2)
        sum += quint32(p[n - 1] << 8);
    return sum;
}

quint16 foldChecksum(quint32 sum)
{
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1, and the result is
    // 0xFFFE.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// The addresses of one synthesized packet, in the family of the peer.
struct IpEndpoints
{
    bool ipv6 = false;
    QByteArray source;      // 4 or 16 bytes, network order
    QByteArray destination;
};

// A peer that is IPv4 or an IPv4-mapped IPv6 address gives IPv4; the local
// address follows the peer's family and is the unspecified address when it
// has no form in it (a socket bound to every address).
QByteArray asIpv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    QByteArray raw(4, '\0');
    qToBigEndian(ok ? v4 : 0, raw.data());
    return raw;
}

QByteArray asIpv6(const QHostAddress &address)
{
    // Starts as the unspecified address and stays so for a local address of neither family, such
    // as QHostAddress::Any.
    QByteArray raw(16, '\0');
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        raw = QByteArray(reinterpret_cast<const char *>(v6.c), 16);
    } else if (isV4 && address.protocol() == QAbstractSocket::IPv4Protocol) {
        // IPv4-mapped form
        raw[10] = raw[11] = char(0xFF);
        qToBigEndian(v4, raw.data() + 12);
    }
    return raw;
}

bool isTrueIpv6(const QHostAddress &address)
{
    bool isV4 = false;
    address.toIPv4Address(&isV4);
    return address.protocol() == QAbstractSocket::IPv6Protocol && !isV4;
}

IpEndpoints endpoints(PcapngWriter::Direction direction, const QHostAddress &peer, const QHostAddress &local)
{
    IpEndpoints ends;
    // The peer alone picks the family, and both addresses are then made in it, because ipPacket
    // copies two addresses of the same size into fixed places.
    ends.ipv6 = isTrueIpv6(peer);
    const QByteArray peerBytes = ends.ipv6 ? asIpv6(peer) : asIpv4(peer);
    const QByteArray localBytes = ends.ipv6 ? asIpv6(local) : asIpv4(local);
    const bool sent = direction == PcapngWriter::Direction::ToController;
    ends.source = sent ? localBytes : peerBytes;
    ends.destination = sent ? peerBytes : localBytes;
    return ends;
}

// The IP and UDP headers plus the datagram (cut to fit one packet).
QByteArray ipPacket(const IpEndpoints &ends, quint16 sourcePort, quint16 destinationPort, const QByteArray &datagram,
                    quint16 identification)
{
    const int ipHeaderSize = ends.ipv6 ? Ipv6HeaderSize : Ipv4HeaderSize;
    // IPv4's total length counts its own header, while IPv6's payload length does not. That leaves
    // 65535 - 20 - 8 = 65507 datagram bytes for IPv4 and 65527 for IPv6.
    const int udpRoom = ends.ipv6 ? MaxIpPacket : MaxIpPacket - Ipv4HeaderSize;
    const QByteArray data = datagram.left(udpRoom - UdpHeaderSize);
    const int udpLength = UdpHeaderSize + data.size();

    // The checksum field stays 0 until the sum over header and data has been taken.
    QByteArray udp(UdpHeaderSize, '\0');
    putBe16(udp, 0, sourcePort);
    putBe16(udp, 2, destinationPort);
    putBe16(udp, 4, quint16(udpLength));
    udp += data;
    // Pseudo-header: addresses, protocol and UDP length.
    quint32 sum = onesSum(ends.source) + onesSum(ends.destination) + IpProtocolUdp + quint32(udpLength);
    quint16 udpChecksum = foldChecksum(onesSum(udp, sum));
    if (udpChecksum == 0)
        udpChecksum = 0xFFFF; // 0 would mean "no checksum"
    putBe16(udp, 6, udpChecksum);

    QByteArray ip(ipHeaderSize, '\0');
    if (ends.ipv6) {
        ip[0] = char(0x60); // version 6, no traffic class or flow label
        putBe16(ip, 4, quint16(udpLength));
        ip[6] = char(IpProtocolUdp);
        ip[7] = char(HopLimit);
        ip.replace(8, 16, ends.source);
        ip.replace(24, 16, ends.destination);
    } else {
        ip[0] = char(0x45); // version 4, 20-byte header
        putBe16(ip, 2, quint16(Ipv4HeaderSize + udpLength));
        putBe16(ip, 4, identification);
        putBe16(ip, 6, 0x4000); // don't fragment
        ip[8] = char(HopLimit);
        ip[9] = char(IpProtocolUdp);
        ip.replace(12, 4, ends.source);
        ip.replace(16, 4, ends.destination);
        // Has to come last: the sum covers all the header fields, with the checksum's own two
        // bytes still 0. IPv6 has no header checksum.
        putBe16(ip, 10, foldChecksum(onesSum(ip)));
    }
    return ip + udp;
}

// The first maxBytes bytes of the text's UTF-8 form, never ending inside a character.
QByteArray utf8Prefix(const QString &text, int maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return utf8;
    // utf8[cut] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut
    // splits a character and moves back to its lead byte. With a limit of 255 and a two-byte
    // character at 254 and 255, the result is 254 bytes.
    int cut = maxBytes;
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return utf8.left(cut);
}

QByteArray lengthPrefixed(const QString &text)
{
    // The limit makes the size fit the single length byte, which the reader takes back as
    // unsigned.
    const QByteArray utf8 = utf8Prefix(text, MaxHeaderText);
    return char(utf8.size()) + utf8;
}

} // namespace

bool PcapngWriter::open(const QString &path, QString *error)
{
    // Also forgets the interface ids of an earlier file, which would point at descriptions the new
    // one does not have.
    close();
    bool written = file.open(path);
    if (written) {
        BlockBuilder shb;
        shb.u32(ByteOrderMagic);
        shb.u16(1); // format version 1.0
        shb.u16(0);
        // Left open so that packets can be added without going back to change the header.
        shb.u64(~quint64(0)); // section length not given
        shb.option(OptionShbUserApplication, QByteArrayLiteral("quorvex-config"));
        shb.option(OptionEnd, {});
        written = file.write(shb.finish(SectionHeaderBlock));
    }
    if (!written && error)
        *error = file.errorString();
    return written;
}

void PcapngWriter::close()
{
    file.close();
    interfaces.clear();
}

int PcapngWriter::interfaceFor(quint16 linkType, const QString &name, const QString &description)
{
    // The description is not part of the key: a later call with the same type and name but another
    // description gets the existing id.
    const auto key = qMakePair(linkType, name);
    const auto known = interfaces.constFind(key);
    if (known != interfaces.constEnd())
        return *known;
    BlockBuilder idb;
    idb.u16(linkType);
    idb.u16(0);
    idb.u32(0); // no snapshot length limit
    idb.option(OptionIfName, utf8Prefix(name, MaxOptionText));
    idb.option(OptionIfDescription, utf8Prefix(description, MaxOptionText));
    idb.option(OptionEnd, {});
    // The id is recorded only once its block is in the file; otherwise later ids would no longer
    // match the order of the descriptions. writePacket turns the -1 into a refusal.
    if (!file.write(idb.finish(InterfaceDescriptionBlock)))
        return -1;
    const int id = interfaces.size();
    interfaces.insert(key, id);
    return id;
}

bool PcapngWriter::writePacket(int interfaceId, const QByteArray &data, int originalLength, qint64 usecSinceEpoch,
                               int directionFlag)
{
    if (interfaceId < 0)
        return false;
    // A time before the epoch becomes 0, since a negative value cast to unsigned would land far in
    // the future.
    const quint64 timestamp = quint64(qMax<qint64>(0, usecSinceEpoch));
    BlockBuilder epb;
    epb.u32(quint32(interfaceId));
    // The high word goes first, although the bytes within each word are little-endian.
    epb.u32(quint32(timestamp >> 32));
    epb.u32(quint32(timestamp));
    epb.u32(quint32(data.size()));
    epb.u32(quint32(originalLength));
    epb.padded(data);
    QByteArray flags(4, '\0');
    qToLittleEndian(quint32(directionFlag), flags.data());
    epb.option(OptionEpbFlags, flags);
    epb.option(OptionEnd, {});
    return file.write(epb.finish(EnhancedPacketBlock));
}

bool PcapngWriter::writeUdp(Direction direction, const QHostAddress &peer, quint16 peerPort,
                            const QHostAddress &local, quint16 localPort, const QByteArray &datagram,
                            qint64 usecSinceEpoch)
{
    if (!file.isWritable())
        return false;
    const IpEndpoints ends = endpoints(direction, peer, local);
    const bool sent = direction == Direction::ToController;
    // The ports are swapped along with the addresses endpoints chose, so both name the same
    // sender. The identification wraps from 65535 to 0.
    const QByteArray packet = ipPacket(ends, sent ? localPort : peerPort, sent ? peerPort : localPort, datagram,
                                       nextIpIdentification++);
    const int headers = (ends.ipv6 ? Ipv6HeaderSize : Ipv4HeaderSize) + UdpHeaderSize;
    const int id = ends.ipv6 ? interfaceFor(LinkTypeIpv6, QStringLiteral("udp6"), QStringLiteral("UDP link, IPv6"))
                             : interfaceFor(LinkTypeIpv4, QStringLiteral("udp"), QStringLiteral("UDP link"));
    // Counts the uncut datagram: 65520 bytes over IPv4 are stored as a 65535-byte packet with an
    // original length of 28 + 65520 = 65548.
    return writePacket(id, packet, headers + datagram.size(), usecSinceEpoch, sent ? FlagOutbound : FlagInbound);
}

bool PcapngWriter::writeUserPacket(const QString &interfaceName, const QString &description,
                                   const QByteArray &header, const QByteArray &bytes, qint64 usecSinceEpoch,
                                   int directionFlag)
{
    if (!file.isWritable())
        return false;
    // If the description block cannot be written, the id is -1 and writePacket refuses the packet,
    // so no packet refers to an undescribed interface.
    const int id = interfaceFor(LinkTypeUser0, interfaceName, description);
    const QByteArray packet = header + bytes;
    return writePacket(id, packet, packet.size(), usecSinceEpoch, directionFlag);
}

bool PcapngWriter::writeSerial(Direction direction, const QString &portName, const QByteArray &frame,
                               qint64 usecSinceEpoch)
{
    // The Direction values double as kind bytes 0 and 1. A frame sent on "COM3" gets the 6-byte
    // header 0, 4, "COM3".
    const QByteArray header = char(direction) + lengthPrefixed(portName);
    const bool sent = direction == Direction::ToController;
    return writeUserPacket(portName, QStringLiteral("serial link"), header, frame, usecSinceEpoch,
                           sent ? FlagOutbound : FlagInbound);
}

bool PcapngWriter::writeDropped(const QString &linkName, const QString &reason, const QByteArray &bytes,
                                qint64 usecSinceEpoch)
{
    // Both links share one "dropped" interface, so the link name in the header is what tells them
    // apart. "COM3" with "crc16 error" makes 1 + 1 + 4 + 1 + 11 = 18 header bytes.
    const QByteArray header = char(DroppedKind) + lengthPrefixed(linkName) + lengthPrefixed(reason);
    return writeUserPacket(QStringLiteral("dropped"), QStringLiteral("bytes the console dropped"), header, bytes,
                           usecSinceEpoch, FlagInbound);
}

QString PcapngWriter::udpLinkName(const QHostAddress &peer, quint16 port)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    // An IPv4-mapped peer is rebuilt from its IPv4 value so that it prints in dotted form,
    // matching the address its packets carry. The reader recognises the link by the "udp " in
    // front.
    const QString address = isV4 ? QHostAddress(v4).toString() : QStringLiteral("[%1]").arg(peer.toString());
    return QStringLiteral("udp %1:%2").arg(address).arg(port);
}

qint64 PcapngWriter::currentUsecSinceEpoch()
{
    using namespace std::chrono;
    // Needs the wall clock, as a monotonic clock does not count from the epoch. If the system time
    // is set back, a later packet can carry an earlier timestamp.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
