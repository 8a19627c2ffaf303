/*
 * Turns a pcapng stream into a list of captured packets in one forward pass. CaptureReader pulls
 * blocks one at a time, checks their framing, and lets each either update the table of interfaces
 * or be unwrapped down to the bytes the link carried. The table belongs to the current section, so
 * an interface's description has to come before the packets that name it. Bad framing ends the
 * read with an error, while a packet of an unexpected form is skipped.
 */
#include "pcapngreader.h"

#include "bytes.h"
#include "pcapngformat.h"
#include "pcapngwriter.h"

#include <QFile>
#include <QVector>
#include <QtEndian>

namespace {

using namespace pcapng;

// Far above any block the console writes (a datagram of 64 KiB with its
// headers); a larger length means a damaged file, not a block to allocate.
constexpr quint32 MaxBlockLength = 1 << 20;

const uchar *raw(const QByteArray &bytes)
{
    return reinterpret_cast<const uchar *>(bytes.constData());
}

// The direction bits of an enhanced packet block's options (after the
// packet data), 0 when it has none.
quint32 directionFlags(const QByteArray &body, int optionsAt)
{
    int at = optionsAt;
    while (at + 4 <= body.size()) {
        const quint16 code = le::u16(raw(body) + at);
        const quint16 length = le::u16(raw(body) + at + 2);
        // The length comes from the file, so the value must be shown to lie inside the body before
        // it is read.
        if (code == OptionEnd || at + 4 + length > body.size())
            break;
        if (code == OptionEpbFlags && length == 4)
            return le::u32(raw(body) + at + 4) & DirectionMask;
        // The length field leaves out the padding: a 5-byte value moves on by 4 + 8 = 12 bytes.
        at += 4 + (length + 3) / 4 * 4;
    }
    return 0;
}

// The UDP payload of an IPv4 or IPv6 packet; false for anything else.
bool udpPayload(quint16 linkType, const QByteArray &packet, QByteArray *payload)
{
    const int version = packet.isEmpty() ? 0 : uchar(packet[0]) >> 4;
    int udpAt = 0;
    if (linkType == PcapngWriter::LinkTypeIpv4 && version == 4 && packet.size() >= Ipv4HeaderSize) {
        // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20, and 0x46 gives 24, which
        // steps over 4 bytes of IP options.
        udpAt = (uchar(packet[0]) & 0x0F) * 4;
        if (udpAt < Ipv4HeaderSize || uchar(packet[9]) != IpProtocolUdp)
            return false;
    } else if (linkType == PcapngWriter::LinkTypeIpv6 && version == 6 && packet.size() >= Ipv6HeaderSize) {
        // Only the fixed header is stepped over; a packet with extension headers names another
        // protocol in byte 6 and is refused.
        udpAt = Ipv6HeaderSize;
        if (uchar(packet[6]) != IpProtocolUdp)
            return false;
    } else {
        return false;
    }
    if (packet.size() < udpAt + UdpHeaderSize)
        return false;
    const int udpLength = qFromBigEndian<quint16>(packet.constData() + udpAt + 4);
    // The length counts the UDP header itself. A 7 here would hand -1 to mid, which means
    // everything to the end.
    if (udpLength < UdpHeaderSize)
        return false;
    // A packet written cut to fit holds less than its UDP length says.
    *payload = packet.mid(udpAt + UdpHeaderSize, udpLength - UdpHeaderSize);
    return true;
}

// A LINKTYPE_USER0 packet: the console's capture header, then the bytes.
bool userPacket(const QByteArray &packet, CapturedPacket *out)
{
    // The upper bound also keeps the cast to Kind below within its three values.
    if (packet.size() < 2 || uchar(packet[0]) > PcapngWriter::DroppedKind)
        return false;
    const int nameLength = uchar(packet[1]);
    int at = 2 + nameLength;
    if (at > packet.size())
        return false;
    const QByteArray name = packet.mid(2, nameLength);
    out->kind = CapturedPacket::Kind(uchar(packet[0]));
    if (out->kind == CapturedPacket::Dropped) {
        if (at >= packet.size())
            return false;
        // Steps over the reason text, which is not kept. With a 3-byte name, `at` is 5; a 4-byte
        // reason moves it to 5 + 1 + 4 = 10, where the dropped bytes start.
        at += 1 + uchar(packet[at]);
        if (at > packet.size())
            return false;
    }
    // The space is part of the test, so a serial port called "udp0" still counts as serial.
    out->form = name.startsWith("udp ") ? LinkForm::Udp : LinkForm::Serial;
    out->bytes = packet.mid(at);
    return true;
}

class CaptureReader
{
public:
    explicit CaptureReader(QIODevice &device) : device(device) {}

    // Packets are appended as they are found, so those ahead of a damaged block are in the list
    // even when the result is false. `error` is written without a null check.
    bool read(QList<CapturedPacket> *packets, QString *error)
    {
        for (bool first = true;; first = false) {
            const qint64 at = device.pos();
            quint32 type = 0;
            QByteArray body;
            const Step step = nextBlock(&type, &body);
            if (step == Step::ForeignSection) {
                *error = QStringLiteral("the section at byte %1 is not little-endian pcapng").arg(at);
                return false;
            }
            // Stands ahead of the End check, so an empty file is reported as not pcapng instead of
            // read as an empty capture.
            if (first && (step != Step::Block || type != SectionHeaderBlock)) {
                *error = QStringLiteral("not a pcapng file");
                return false;
            }
            if (step == Step::End)
                return true;
            if (step == Step::Damaged) {
                *error = QStringLiteral("damaged block at byte %1").arg(at);
                return false;
            }
            take(type, body, packets);
        }
    }

private:
    enum class Step { Block, End, Damaged, ForeignSection };

    // The next block's type and the bytes between its length fields. End:
    // the file ends, possibly inside a block that was never completed.
    Step nextBlock(quint32 *type, QByteArray *body)
    {
        const QByteArray head = device.read(8);
        if (head.size() < 8)
            return Step::End;
        *type = le::u32(raw(head));
        // A section's byte order is known only from its magic, after the length.
        if (*type == SectionHeaderBlock) {
            // Peeked, not read, because the magic is part of the body that the length counts. The
            // section type itself reads the same in either byte order, so it is recognised before
            // the order is known.
            const QByteArray magic = device.peek(4);
            if (magic.size() == 4 && le::u32(raw(magic)) != ByteOrderMagic)
                return Step::ForeignSection;
        }
        const quint32 total = le::u32(raw(head) + 4);
        if (total < quint32(BlockFraming) || total % 4 || total > MaxBlockLength)
            return Step::Damaged;
        const QByteArray rest = device.read(qint64(total) - 8);
        if (rest.size() < int(total) - 8)
            return Step::End;
        // The length is repeated at the end of the block. For a total of 32, 8 bytes are already
        // read, `rest` holds 24, and the body is the first 20 of them.
        if (le::u32(raw(rest) + rest.size() - 4) != total)
            return Step::Damaged;
        *body = rest.left(rest.size() - 4);
        return Step::Block;
    }

    // Interface ids are not stored in the file: an interface's id is its position among the
    // section's descriptions, so a new section has to start the table again from 0.
    void take(quint32 type, const QByteArray &body, QList<CapturedPacket> *packets)
    {
        if (type == SectionHeaderBlock)
            linkTypes.clear();
        else if (type == InterfaceDescriptionBlock && body.size() >= 2)
            linkTypes.append(le::u16(raw(body)));
        else if (type == EnhancedPacketBlock)
            takePacket(body, packets);
    }

    void takePacket(const QByteArray &body, QList<CapturedPacket> *packets) const
    {
        if (body.size() < PacketHeaderSize)
            return;
        const quint32 interfaceId = le::u32(raw(body));
        const quint32 captured = le::u32(raw(body) + 12);
        // Compared as unsigned values before the casts to int below, so a huge id or length from
        // the file cannot turn negative and pass.
        if (interfaceId >= quint32(linkTypes.size()) || captured > quint32(body.size() - PacketHeaderSize))
            return;
        const QByteArray data = body.mid(PacketHeaderSize, int(captured));
        const quint16 linkType = linkTypes.at(int(interfaceId));
        CapturedPacket packet;
        // The capture header's kind byte already tells the direction, so the packet flags are not
        // looked at here.
        if (linkType == PcapngWriter::LinkTypeUser0) {
            if (userPacket(data, &packet))
                packets->append(packet);
            return;
        }
        // Options start after the padded data: 61 captured bytes take up 64, which puts the
        // options at 20 + 64 = 84.
        const quint32 direction = directionFlags(body, PacketHeaderSize + (int(captured) + 3) / 4 * 4);
        if ((direction != FlagInbound && direction != FlagOutbound) || !udpPayload(linkType, data, &packet.bytes))
            return;
        packet.kind = direction == FlagInbound ? CapturedPacket::FromController : CapturedPacket::ToController;
        packet.form = LinkForm::Udp;
        packets->append(packet);
    }

    QIODevice &device;
    // Link type by interface id, in the current section.
    QVector<quint16> linkTypes;
};

} // namespace

bool readCapture(QIODevice &device, QList<CapturedPacket> *packets, QString *error)
{
    return CaptureReader(device).read(packets, error);
}

bool readCapture(const QString &path, QList<CapturedPacket> *packets, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return readCapture(file, packets, error);
}
