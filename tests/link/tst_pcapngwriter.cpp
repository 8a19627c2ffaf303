// Traffic captures: the pcapng files that PcapngWriter and CaptureSink write,
// checked block by block, and read back by tshark through the console's
// Wireshark dissector (tools/wireshark/quorvex.lua), which must show what was
// written, flag broken frames and never fail on what it is given.

#include "capturesink.h"
#include "pcapngreader.h"
#include "pcapngwriter.h"
#include "frame.h"
#include "support/sinkevents.h"
#include "support/smalldisk.h"
#include "support/tshark.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <functional>

namespace {

using Direction = PcapngWriter::Direction;

// tshark shows this as 1700000000.123456000. Known records are written one microsecond apart, so
// the second one reads .123457000.
constexpr qint64 FirstTimestamp = 1700000000123456; // microseconds
const QHostAddress Console = QHostAddress::LocalHost;
constexpr quint16 ConsolePort = 2342;
const QString SerialPort = QStringLiteral("/dev/ttyUSB0");

constexpr quint32 SectionHeaderBlock = 0x0A0D0D0A;
constexpr quint32 InterfaceDescriptionBlock = 1;
constexpr quint32 EnhancedPacketBlock = 6;

// Goes through the console's own buildFrame, which adds the header, the checksum and, for UDP, the
// wrapper. The payload size is narrowed to 16 bits, so payloads must stay below 65536 bytes.
QByteArray frameOf(LinkForm form, quint16 sequence, quint16 msgId, const QByteArray &payload)
{
    return buildFrame(form, sequence, msgId, reinterpret_cast<const uchar *>(payload.constData()),
                      quint16(payload.size()));
}

// Little-endian payload bytes, written from the test's own reading of the
// message layouts.
struct Payload
{
    // The bytes so far. The methods append to them and return the object, so a chain of calls
    // reads in the order of the message layout.
    QByteArray bytes;

    Payload &u8(int v)
    {
        bytes.append(char(v));
        return *this;
    }
    // Takes an int so that signed and unsigned fields share one method: -35 is stored as DD FF,
    // 5600 as E0 15.
    Payload &u16(int v)
    {
        char le[2];
        qToLittleEndian(quint16(v), le);
        bytes.append(le, 2);
        return *this;
    }
    Payload &u32(quint32 v)
    {
        char le[4];
        qToLittleEndian(v, le);
        bytes.append(le, 4);
        return *this;
    }
    Payload &f32(float v)
    {
        // Copies the bit pattern instead of converting the value: 1.5 becomes 0x3FC00000 and is
        // stored as 00 00 C0 3F.
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    Payload &f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        // Low half first, so that the two little-endian halves together form one little-endian
        // 64-bit value.
        return u32(quint32(bits)).u32(quint32(bits >> 32));
    }
    Payload &ip(const char *dotted)
    {
        char be[4];
        qToBigEndian(QHostAddress(QString::fromLatin1(dotted)).toIPv4Address(), be);
        bytes.append(be, 4);
        return *this;
    }
    Payload &raw(const QByteArray &more)
    {
        bytes += more;
        return *this;
    }
    Payload &zeros(int count) { return raw(QByteArray(count, '\0')); }
    // Lets a finished chain be passed or returned where a QByteArray is expected, without a
    // closing call.
    operator QByteArray() const { return bytes; }
};

// Payload of message 6: the wanted message id and seven zeros, 9 bytes in all, which is the length
// the dissector asks for before it notes a short payload.
QByteArray request(quint16 wanted) { return Payload().u16(wanted).zeros(7); }

// One pcapng block: its type and the bytes between its two length fields.
struct Block
{
    quint32 type = 0;
    QByteArray body;

    // Offsets count from the body, which starts 8 bytes into the block. Nothing checks them here,
    // so the body must hold at least offset + 4 bytes.
    quint32 u32(int offset) const { return qFromLittleEndian<quint32>(body.constData() + offset); }
    quint16 linkType() const { return qFromLittleEndian<quint16>(body.constData()); }
    // Enhanced packet blocks.
    quint32 capturedLength() const { return u32(12); }
    quint32 originalLength() const { return u32(16); }
    // The packet starts behind 20 bytes of fixed fields. Cutting at the captured length leaves out
    // the padding that fills the block up to a multiple of 4.
    QByteArray packet() const { return body.mid(20, int(capturedLength())); }
};

// Splits a little-endian pcapng file into blocks, checking the framing every
// reader relies on: each block's length is a multiple of 4 and stands at both
// of its ends, and the last block ends with the file.
QList<Block> readBlocks(const QByteArray &file, QString *fault)
{
    // On a fault the blocks before it are returned and the text is set. Success leaves the text as
    // it was, so callers must pass in an empty string to tell the two apart.
    QList<Block> blocks;
    int at = 0;
    while (at < file.size()) {
        // 12 bytes is the smallest block: a type and two length fields around an empty body.
        if (file.size() - at < 12) {
            *fault = QStringLiteral("partial block at %1").arg(at);
            return blocks;
        }
        Block block;
        block.type = qFromLittleEndian<quint32>(file.constData() + at);
        const quint32 total = qFromLittleEndian<quint32>(file.constData() + at + 4);
        // The order matters: the range checks come first, so the trailing length is read only once
        // `total` is known to lie within the file. A total of 0 would otherwise read before the
        // block and keep the loop on the spot.
        if (total % 4 || total < 12 || total > quint32(file.size() - at)
            || qFromLittleEndian<quint32>(file.constData() + at + total - 4) != total) {
            *fault = QStringLiteral("bad length %1 of the block at %2").arg(total).arg(at);
            return blocks;
        }
        // Drops the type and the leading length in front and the trailing length behind, 12 bytes
        // together.
        block.body = file.mid(at + 8, int(total) - 12);
        blocks.append(block);
        at += int(total);
    }
    return blocks;
}

// A file that cannot be opened gives an empty list, as an empty file does; only the fault text
// tells them apart.
QList<Block> readBlocksOf(const QString &path, QString *fault)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *fault = file.errorString();
        return {};
    }
    return readBlocks(file.readAll(), fault);
}

// "SHB", "IDB 147", "EPB": the block sequence in short.
QStringList blockSummary(const QList<Block> &blocks)
{
    QStringList summary;
    for (const Block &block : blocks) {
        if (block.type == SectionHeaderBlock)
            summary << QStringLiteral("SHB");
        else if (block.type == InterfaceDescriptionBlock)
            summary << QStringLiteral("IDB %1").arg(block.linkType());
        else if (block.type == EnhancedPacketBlock)
            summary << QStringLiteral("EPB");
        else
            summary << QString::number(block.type);
    }
    return summary;
}

QList<Block> packetsOf(const QList<Block> &blocks)
{
    QList<Block> packets;
    for (const Block &block : blocks) {
        if (block.type == EnhancedPacketBlock)
            packets << block;
    }
    return packets;
}

// The sequence number of the serial frame in a LINKTYPE_USER0 packet.
int serialSequence(const QByteArray &packet)
{
    // The packet starts with a kind byte and a name length, then the name. For "/dev/ttyUSB0", 12
    // bytes long, the frame starts at 14. The cast to uchar keeps lengths above 127 from turning
    // negative.
    const int frameStart = 2 + uchar(packet[1]);
    return qFromLittleEndian<quint16>(packet.constData() + frameStart + frame::SequenceOffset);
}

// ---------------------------------------------------------------------------
// The known capture: one packet per record, decoded fields compared with
// what was written.

struct Record
{
    QString name;
    // Holds the record's content already; the writer and the timestamp are supplied when the
    // capture is written.
    std::function<void(PcapngWriter &, qint64 usec)> write;
};

// The serial frame of the worked example (message 6, sequence 1, payload
// 11 22) with its checksum, and the same frame as a UDP datagram.
const QByteArray WorkedSerial = QByteArray::fromHex("afe50200000001000600112" "2b138");
// Header and payload equal those of the serial frame, but the checksum differs, 88d1 against b138:
// it depends on the link form. A serial frame put into a wrapper unchanged therefore has to be
// flagged.
const QByteArray WorkedUdp = QByteArray::fromHex("5ba4f11a1400afe502000000010006001122" "88d1");
// The serial frame forwarded unchanged inside a UDP wrapper.
const QByteArray SerialFrameInWrapper = QByteArray::fromHex("5ba4f11a1400") + WorkedSerial;

QByteArray withLastByteFlipped(QByteArray bytes)
{
    // Flips one bit of the checksum, so the message fields still decode as sent. The array must
    // not be empty; the caller's copy stays as it is.
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
    return bytes;
}

// An acknowledgement whose checksum lost a bit, and the expert note it gets.
QByteArray ackFrame() { return frameOf(LinkForm::Udp, 8, 3, Payload().zeros(2).u8(3).u8(7)); }
QByteArray corruptedAck() { return withLastByteFlipped(ackFrame()); }
QString corruptedAckNote()
{
    // The last two bytes as hex, in the order they are sent. Taking both values from the frames
    // keeps the expected note in step with ackFrame.
    auto checksumOf = [](const QByteArray &bytes) { return bytes.right(2).toHex(); };
    return QStringLiteral("Bad checksum: 0x%1, calculated 0x%2")
        .arg(QString::fromLatin1(checksumOf(corruptedAck())), QString::fromLatin1(checksumOf(ackFrame())));
}

// The full 42 bytes of message 1. The numbers have exact binary forms, so tshark's decimal text
// can be compared literally; "serial short payload" sends only the first 3 bytes.
QByteArray gimbalState()
{
    return Payload().u8(0).f32(1.5f).f32(-12.25f).f32(270.5f).u8(0).f64(116.375).f64(39.5).f32(52.25f)
        .f32(1500.5f).u32(0x900);
}

// The channels count up from 1001 to 1018 and the nine values after them down from -1 to -9, so a
// field read at the wrong offset or without its sign shows as a wrong number.
QByteArray carrierState()
{
    Payload payload;
    payload.u8(1).f32(3.5f).f32(-4.5f).f32(90.0f);
    for (int channel = 1; channel <= 18; ++channel)
        payload.u16(1000 + channel);
    for (int value = 1; value <= 9; ++value)
        payload.u16(-value);
    return payload;
}

// The leading 0xFF must decode as -1, while the same byte in the function map must decode as 255.
// The map has 18 entries: four given here and fourteen times 0xFF from the loop.
QByteArray parameterBlock()
{
    Payload payload;
    payload.u8(0xFF).u16(120).u16(-35).u16(0).u8(2).u16(-1).u16(7).u16(300);
    payload.u8(0).u8(0xFF).u8(17).u8(6);
    for (int function = 5; function <= 18; ++function)
        payload.u8(0xFF);
    payload.u8(1).ip("192.168.1.20").u8(24).ip("192.168.1.1").u8(1).u8(3).ip("10.0.0.5").ip("10.0.0.9");
    payload.u16(5600).u16(5601).u16(14550).u16(4464).u32(0x1001);
    return payload;
}

// At two bytes a character, a limit of 255 bytes would split the 128th character; 127 characters,
// 254 bytes, are what the expectations allow.
const QString LongPortName = QString(200, QChar(0xE9)); // 400 bytes of UTF-8

// Names tie these records to knownExpectations, so they must be unique and spelled the same there.
// The position gives the packet number, which holds only while each record writes exactly one
// packet.
QVector<Record> knownRecords()
{
    const QHostAddress peer(QStringLiteral("127.0.0.2"));
    const QHostAddress mappedPeer(QStringLiteral("::ffff:127.0.0.2"));
    const QHostAddress peer6(QStringLiteral("::1"));
    auto udp = [](Direction direction, QHostAddress address, quint16 port, QHostAddress local, quint16 localPort,
                  QByteArray datagram) {
        // Captures by value, because the returned function runs after the arguments and the locals
        // of knownRecords are gone.
        return [=](PcapngWriter &w, qint64 usec) {
            w.writeUdp(direction, address, port, local, localPort, datagram, usec);
        };
    };
    auto serial = [](Direction direction, QString port, QByteArray bytes) {
        return [=](PcapngWriter &w, qint64 usec) { w.writeSerial(direction, port, bytes, usec); };
    };
    auto dropped = [](QString link, QString reason, QByteArray bytes) {
        return [=](PcapngWriter &w, qint64 usec) { w.writeDropped(link, reason, bytes, usec); };
    };
    // In layout order: command code 9, sequence 42, zoom kind 3 with value 1234, four unused
    // bytes, control 1, two unused bytes, then pitch -300 and heading 450.
    const QByteArray zoom = Payload().u8(9).u8(42).u8(3).u16(1234).zeros(4).u8(1).zeros(2).u16(-300).u16(450);
    // The four letters at the end go beyond the known layout; they must turn up as extra bytes,
    // 6d6f7265, without an expert note.
    const QByteArray device =
        Payload().zeros(16).u8(2).u16(15).u16(23).zeros(12).ip("192.168.1.20").u8(0).raw("more");
    // The empty line between the two addresses must not count as an address itself: the text is
    // expected whole, and the address field twice.
    const QByteArray streams =
        Payload().ip("192.168.1.10").u8(1).raw("rtsp://192.168.1.10/main\n\nudp://239.0.0.1:5600");
    // Intact messages stand beside ones the dissector has to flag: a payload of 3 bytes where 42
    // are needed, a swapped checksum, a serial frame in a UDP wrapper, and dropped data. The
    // datagram with two messages checks that decoding goes on behind the first.
    return {
        {"udp request", udp(Direction::ToController, peer, 40001, Console, ConsolePort,
                            frameOf(LinkForm::Udp, 100, 6, request(10)))},
        {"udp ack", udp(Direction::FromController, mappedPeer, 40001, Console, ConsolePort,
                        frameOf(LinkForm::Udp, 7, 3, Payload().zeros(2).u8(2).u8(200)))},
        {"udp corrupted ack", udp(Direction::FromController, peer, 40001, Console, ConsolePort,
                                  corruptedAck())},
        {"udp zoom command", udp(Direction::ToController, peer, 40001, Console, ConsolePort,
                                 frameOf(LinkForm::Udp, 65535, 4, zoom))},
        {"udp gimbal state, other ports", udp(Direction::FromController, peer, 40002, Console, 50000,
                                               frameOf(LinkForm::Udp, 8, 1, gimbalState()))},
        {"ipv6 carrier state", udp(Direction::FromController, peer6, 40003, peer6, ConsolePort,
                                   frameOf(LinkForm::Udp, 9, 10, carrierState()))},
        {"serial device info", serial(Direction::FromController, SerialPort,
                                      frameOf(LinkForm::Serial, 10, 0, device))},
        {"serial parameter block", serial(Direction::ToController, SerialPort,
                                          frameOf(LinkForm::Serial, 11, 20, parameterBlock()))},
        {"serial stream block", serial(Direction::FromController, SerialPort,
                                       frameOf(LinkForm::Serial, 12, 21, streams))},
        {"serial empty stream text", serial(Direction::FromController, SerialPort,
                                            frameOf(LinkForm::Serial, 13, 21, Payload().ip("10.1.2.3").u8(0)))},
        {"serial short payload", serial(Direction::FromController, SerialPort,
                                        frameOf(LinkForm::Serial, 14, 1, gimbalState().left(3)))},
        {"worked example serial", serial(Direction::ToController, SerialPort, WorkedSerial)},
        {"worked example udp", udp(Direction::ToController, peer, 40001, Console, ConsolePort, WorkedUdp)},
        {"checksum low byte first", serial(Direction::FromController, SerialPort,
                                           WorkedSerial.left(12) + QByteArray::fromHex("38b1"))},
        {"serial frame in udp wrapper", udp(Direction::FromController, peer, 40001, Console, ConsolePort,
                                            SerialFrameInWrapper)},
        {"two messages in one datagram",
         udp(Direction::FromController, peer, 40001, Console, ConsolePort,
             frameOf(LinkForm::Udp, 1, 6, request(0)) + frameOf(LinkForm::Udp, 2, 6, request(1)))},
        {"dropped udp datagram", dropped(PcapngWriter::udpLinkName(mappedPeer, 40001), "crc16 error",
                                         SerialFrameInWrapper)},
        {"dropped serial bytes", dropped(SerialPort, "length error", QByteArray::fromHex("afe5f50100000500" "0100"))},
        {"dropped noise on ipv6", dropped(PcapngWriter::udpLinkName(peer6, 5000), "no wrapper", "noise")},
        {"long port name", serial(Direction::FromController, LongPortName,
                                  frameOf(LinkForm::Serial, 15, 6, request(21)))},
    };
}

// One field of one packet as text. A field that occurs several times has its values joined by
// commas, and one that is absent is expected as an empty string.
struct Expectation
{
    QString record;
    QString field;
    QString value;
};

// Builds the comma-joined form of a repeated field: (-1, 9, -1) gives "-1,-2" down to "-9", and a
// step of 0 repeats the first value.
QString repeatedValues(int first, int count, int step)
{
    QStringList values;
    for (int k = 0; k < count; ++k)
        values << QString::number(first + k * step);
    return values.join(',');
}

QVector<Expectation> knownExpectations()
{
    // Stays empty: a packet without an expert message has no value for that field, so a stray note
    // on a good packet fails the comparison.
    const QString noNotes;
    // Lengths can be checked by hand: "udp request" has 6 bytes of wrapper, 10 of header, 9 of
    // payload and 2 of checksum, 27 in all. "dropped serial bytes" claims 501 bytes of payload, so
    // 513 with header and checksum, one more than the 512 a receiver takes, and only 10 of them
    // are there.
    return {
        {"udp request", "frame.interface_name", "udp"},
        {"udp request", "frame.time_epoch", "1700000000.123456000"},
        {"udp request", "frame.p2p_dir", "0"},
        {"udp request", "ip.src", "127.0.0.1"},
        {"udp request", "ip.dst", "127.0.0.2"},
        {"udp request", "udp.srcport", "2342"},
        {"udp request", "udp.dstport", "40001"},
        {"udp request", "ip.checksum.status", "1"},
        {"udp request", "udp.checksum.status", "1"},
        {"udp request", "quorvex.wrapper.len", "27"},
        {"udp request", "quorvex.len", "9"},
        {"udp request", "quorvex.seq", "100"},
        {"udp request", "quorvex.msgid", "6"},
        {"udp request", "quorvex.req.msgid", "10"},
        {"udp request", "quorvex.crc.status", "1"},
        {"udp request", "_ws.expert.message", noNotes},
        {"udp ack", "frame.time_epoch", "1700000000.123457000"},
        {"udp ack", "frame.p2p_dir", "1"},
        {"udp ack", "ip.src", "127.0.0.2"},
        {"udp ack", "ip.dst", "127.0.0.1"},
        {"udp ack", "udp.srcport", "40001"},
        {"udp ack", "udp.dstport", "2342"},
        {"udp ack", "quorvex.msgid", "3"},
        {"udp ack", "quorvex.ack.code", "2"},
        {"udp ack", "quorvex.ack.command", "200"},
        {"udp ack", "quorvex.crc.status", "1"},
        {"udp ack", "_ws.expert.message", noNotes},
        {"udp corrupted ack", "quorvex.msgid", "3"},
        {"udp corrupted ack", "quorvex.seq", "8"},
        {"udp corrupted ack", "quorvex.ack.code", "3"},
        {"udp corrupted ack", "quorvex.ack.command", "7"},
        {"udp corrupted ack", "quorvex.crc.status", "0"},
        {"udp corrupted ack", "_ws.expert.message", corruptedAckNote()},
        {"udp zoom command", "quorvex.seq", "65535"},
        {"udp zoom command", "quorvex.cmd.code", "9"},
        {"udp zoom command", "quorvex.cmd.seq", "42"},
        {"udp zoom command", "quorvex.cmd.zoom_kind", "3"},
        {"udp zoom command", "quorvex.cmd.zoom_value", "1234"},
        {"udp zoom command", "quorvex.cmd.control", "1"},
        {"udp zoom command", "quorvex.cmd.pitch", "-300"},
        {"udp zoom command", "quorvex.cmd.heading", "450"},
        {"udp zoom command", "_ws.expert.message", noNotes},
        {"udp gimbal state, other ports", "udp.dstport", "50000"},
        {"udp gimbal state, other ports", "quorvex.msgid", "1"},
        {"udp gimbal state, other ports", "quorvex.gimbal.roll", "1.5"},
        {"udp gimbal state, other ports", "quorvex.gimbal.pitch", "-12.25"},
        {"udp gimbal state, other ports", "quorvex.gimbal.yaw", "270.5"},
        {"udp gimbal state, other ports", "quorvex.gimbal.target_longitude", "116.375"},
        {"udp gimbal state, other ports", "quorvex.gimbal.target_latitude", "39.5"},
        {"udp gimbal state, other ports", "quorvex.gimbal.target_altitude", "52.25"},
        {"udp gimbal state, other ports", "quorvex.gimbal.distance", "1500.5"},
        {"udp gimbal state, other ports", "quorvex.gimbal.function_bits", "0x00000900"},
        {"udp gimbal state, other ports", "quorvex.crc.status", "1"},
        {"udp gimbal state, other ports", "_ws.expert.message", noNotes},
        {"ipv6 carrier state", "frame.interface_name", "udp6"},
        {"ipv6 carrier state", "ipv6.src", "::1"},
        {"ipv6 carrier state", "udp.checksum.status", "1"},
        {"ipv6 carrier state", "quorvex.carrier.gnss", "1"},
        {"ipv6 carrier state", "quorvex.carrier.roll", "3.5"},
        {"ipv6 carrier state", "quorvex.carrier.pitch", "-4.5"},
        {"ipv6 carrier state", "quorvex.carrier.yaw", "90"},
        {"ipv6 carrier state", "quorvex.carrier.sbus", repeatedValues(1001, 18, 1)},
        {"ipv6 carrier state", "quorvex.carrier.test", repeatedValues(-1, 9, -1)},
        {"ipv6 carrier state", "quorvex.crc.status", "1"},
        {"ipv6 carrier state", "_ws.expert.message", noNotes},
        {"serial device info", "frame.interface_name", SerialPort},
        {"serial device info", "frame.p2p_dir", "1"},
        {"serial device info", "quorvex_capture.kind", "1"},
        {"serial device info", "quorvex_capture.link", SerialPort},
        {"serial device info", "quorvex.seq", "10"},
        {"serial device info", "quorvex.info.system_type", "2"},
        {"serial device info", "quorvex.info.controller_version", "15"},
        {"serial device info", "quorvex.info.gimbal_version", "23"},
        {"serial device info", "quorvex.info.self_ip", "192.168.1.20"},
        {"serial device info", "quorvex.extra", "6d6f7265"},
        {"serial device info", "quorvex.crc.status", "1"},
        {"serial device info", "_ws.expert.message", noNotes},
        {"serial parameter block", "frame.p2p_dir", "0"},
        {"serial parameter block", "quorvex_capture.kind", "0"},
        {"serial parameter block", "quorvex.msgid", "20"},
        {"serial parameter block", "quorvex.param.gps_installation", "-1"},
        {"serial parameter block", "quorvex.param.gps_offset_x", "120"},
        {"serial parameter block", "quorvex.param.gps_offset_y", "-35"},
        {"serial parameter block", "quorvex.param.imu_installation", "2"},
        {"serial parameter block", "quorvex.param.imu_offset_x", "-1"},
        {"serial parameter block", "quorvex.param.imu_offset_z", "300"},
        {"serial parameter block", "quorvex.param.sbus_map", "0,255,17,6," + repeatedValues(255, 14, 0)},
        {"serial parameter block", "quorvex.param.dhcp", "1"},
        {"serial parameter block", "quorvex.param.self_ip", "192.168.1.20"},
        {"serial parameter block", "quorvex.param.subnet_prefix", "24"},
        {"serial parameter block", "quorvex.param.gateway_ip", "192.168.1.1"},
        {"serial parameter block", "quorvex.param.service_type1", "1"},
        {"serial parameter block", "quorvex.param.service_type2", "3"},
        {"serial parameter block", "quorvex.param.dest_ip1", "10.0.0.5"},
        {"serial parameter block", "quorvex.param.dest_ip2", "10.0.0.9"},
        {"serial parameter block", "quorvex.param.source_port1", "5600"},
        {"serial parameter block", "quorvex.param.source_port2", "5601"},
        {"serial parameter block", "quorvex.param.dest_port1", "14550"},
        {"serial parameter block", "quorvex.param.dest_port2", "4464"},
        {"serial parameter block", "quorvex.param.sbus_inverse_mask", "0x00001001"},
        {"serial parameter block", "quorvex.crc.status", "1"},
        {"serial parameter block", "_ws.expert.message", noNotes},
        {"serial stream block", "quorvex.stream.camera_ip", "192.168.1.10"},
        {"serial stream block", "quorvex.stream.type", "1"},
        {"serial stream block", "quorvex.stream.text", "rtsp://192.168.1.10/main\\n\\nudp://239.0.0.1:5600"},
        {"serial stream block", "quorvex.stream.address", "rtsp://192.168.1.10/main,udp://239.0.0.1:5600"},
        {"serial stream block", "quorvex.crc.status", "1"},
        {"serial stream block", "_ws.expert.message", noNotes},
        {"serial empty stream text", "quorvex.stream.camera_ip", "10.1.2.3"},
        {"serial empty stream text", "quorvex.stream.type", "0"},
        {"serial empty stream text", "quorvex.stream.text", ""},
        {"serial empty stream text", "_ws.expert.message", noNotes},
        {"serial short payload", "quorvex.msgid", "1"},
        {"serial short payload", "quorvex.len", "3"},
        {"serial short payload", "quorvex.crc.status", "1"},
        {"serial short payload", "_ws.expert.message", "Short payload: message 1 needs 42 bytes, has 3"},
        {"worked example serial", "quorvex.seq", "1"},
        {"worked example serial", "quorvex.msgid", "6"},
        {"worked example serial", "quorvex.crc", "0xb138"},
        {"worked example serial", "quorvex.crc.status", "1"},
        {"worked example serial", "_ws.expert.message", "Short payload: message 6 needs 9 bytes, has 2"},
        {"worked example udp", "quorvex.wrapper.len", "20"},
        {"worked example udp", "quorvex.crc", "0x88d1"},
        {"worked example udp", "quorvex.crc.status", "1"},
        {"worked example udp", "_ws.expert.message", "Short payload: message 6 needs 9 bytes, has 2"},
        {"checksum low byte first", "quorvex.crc.status", "0"},
        {"checksum low byte first", "_ws.expert.message",
         "Short payload: message 6 needs 9 bytes, has 2,Bad checksum: 0x38b1, calculated 0xb138"},
        {"serial frame in udp wrapper", "quorvex.crc.status", "0"},
        {"serial frame in udp wrapper", "quorvex.crc.calculated", "0x88d1"},
        {"serial frame in udp wrapper", "_ws.expert.message",
         "Short payload: message 6 needs 9 bytes, has 2,Bad checksum: 0xb138, calculated 0x88d1"},
        {"two messages in one datagram", "quorvex.seq", "1,2"},
        {"two messages in one datagram", "quorvex.req.msgid", "0,1"},
        {"two messages in one datagram", "quorvex.crc.status", "1,1"},
        {"two messages in one datagram", "_ws.expert.message", noNotes},
        {"dropped udp datagram", "frame.interface_name", "dropped"},
        {"dropped udp datagram", "quorvex_capture.kind", "2"},
        {"dropped udp datagram", "quorvex_capture.link", "udp 127.0.0.2:40001"},
        {"dropped udp datagram", "quorvex_capture.reason", "crc16 error"},
        {"dropped udp datagram", "quorvex.crc.status", "0"},
        {"dropped udp datagram", "_ws.expert.message",
         "Dropped by the console: crc16 error,Short payload: message 6 needs 9 bytes, has 2,"
         "Bad checksum: 0xb138, calculated 0x88d1"},
        {"dropped serial bytes", "quorvex_capture.reason", "length error"},
        {"dropped serial bytes", "quorvex.len", "501"},
        {"dropped serial bytes", "quorvex.msgid", "1"},
        {"dropped serial bytes", "quorvex.crc.status", ""},
        {"dropped serial bytes", "_ws.expert.message",
         "Dropped by the console: length error,Frame of 513 bytes is longer than a receiver takes (512),"
         "Frame truncated: 10 of 513 bytes present"},
        {"dropped noise on ipv6", "quorvex_capture.link", "udp [::1]:5000"},
        {"dropped noise on ipv6", "quorvex_capture.data", "6e6f697365"},
        {"dropped noise on ipv6", "quorvex.msgid", ""},
        {"dropped noise on ipv6", "_ws.expert.message", "Dropped by the console: no wrapper"},
        // 400 bytes of name cut to whole characters within 255 bytes.
        {"long port name", "quorvex_capture.link_len", "254"},
        {"long port name", "quorvex_capture.link", QString(127, QChar(0xE9))},
        {"long port name", "quorvex.req.msgid", "21"},
        {"long port name", "_ws.expert.message", noNotes},
    };
}

// One random record for the robustness run: frames of every message id the
// console knows and others, with random payload lengths, cut, stretched or
// with bytes flipped, and plain noise, on all three kinds of interface.
void writeRandomRecord(PcapngWriter &writer, QRandomGenerator &random, qint64 usec)
{
    static const quint16 knownIds[] = {0, 1, 3, 4, 6, 10, 20, 21};
    // Three times in four the id comes from the table, so that the message layouts get exercised;
    // the bound of 8 must match the number of entries.
    const quint16 msgId = random.bounded(4) ? knownIds[random.bounded(8)] : quint16(random.bounded(65536));
    // Two in three payloads are shorter than 80 bytes; the rest reach up to 599, past the 500 that
    // fit into a frame of 512 bytes.
    const int payloadLength = random.bounded(3) ? random.bounded(80) : random.bounded(600);
    QByteArray payload(payloadLength, '\0');
    for (char &byte : payload)
        byte = char(random.bounded(256));
    // 0 writes a UDP packet, 1 a serial one and 2 a dropped one; dropped data is built in the UDP
    // form.
    const int link = random.bounded(3);
    const LinkForm form = link == 1 ? LinkForm::Serial : LinkForm::Udp;
    QByteArray bytes = frameOf(form, quint16(random.bounded(65536)), msgId, payload);
    switch (random.bounded(5)) {
    case 0: // cut anywhere
        // The bound is one more than the size, so both an empty record and an uncut one can occur.
        bytes.truncate(random.bounded(bytes.size() + 1));
        break;
    case 1: // a few bytes changed, header fields included
        // The upper bound is exclusive: one to three bytes change. The frame holds at least its
        // header and checksum here, so the index range is not empty.
        for (int k = random.bounded(1, 4); k > 0; --k)
            bytes[random.bounded(bytes.size())] = char(random.bounded(256));
        break;
    case 2: // more behind it
        // Anything from nothing to the whole frame again, which makes two complete messages in one
        // record.
        bytes += bytes.left(random.bounded(bytes.size() + 1));
        break;
    case 3: // noise
        bytes = payload;
        break;
    default:
        break;
    }
    if (link == 0) {
        writer.writeUdp(random.bounded(2) ? Direction::FromController : Direction::ToController, Console, 40000,
                        Console, ConsolePort, bytes, usec);
    } else if (link == 1) {
        writer.writeSerial(random.bounded(2) ? Direction::FromController : Direction::ToController, SerialPort,
                           bytes, usec);
    } else {
        // The name is drawn apart from the form, so the bytes of a UDP datagram also appear under
        // a serial port's name.
        writer.writeDropped(random.bounded(2) ? SerialPort : QStringLiteral("udp 127.0.0.1:40000"),
                            QStringLiteral("crc16 error"), bytes, usec);
    }
}

// Appends packets of random bytes, mostly a few bytes long, to a capture's
// first interface: LINKTYPE_USER0 packets that another program might have
// written, or whose header is cut or makes no sense.
void appendRandomPackets(const QString &path, int count, QRandomGenerator &random)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    for (int i = 0; i < count; ++i) {
        // Two in three packets have 0 to 11 bytes, the rest up to 299. Sizes of 0 and 1 are too
        // short even for the kind and name length.
        QByteArray data(random.bounded(3) ? random.bounded(12) : random.bounded(300), '\0');
        for (char &byte : data)
            byte = char(random.bounded(256));
        if (data.size() > 1 && random.bounded(2)) {
            // a known kind, dropped data most often, and lengths that end
            // around the end of the packet
            data[0] = char(random.bounded(2) ? PcapngWriter::DroppedKind : random.bounded(4));
            // May be as large as the size minus 1, which lets the name run past the end of the
            // packet; then there is no room for a reason length, and none is written below.
            const int nameLength = random.bounded(data.size());
            data[1] = char(nameLength);
            const int reasonAt = 2 + nameLength;
            // Bytes left behind the reason's length byte. With 10 bytes of data and a name of 5,
            // the length byte is at 7 and 2 bytes follow; the length written is then 1, 2 or 3:
            // one short, exact, or one too many.
            const int afterReasonLength = data.size() - reasonAt - 1;
            if (afterReasonLength >= 0)
                data[reasonAt] = char(qMax(0, afterReasonLength - 1 + random.bounded(3)));
        }
        // Rounds up to a multiple of 4, as pcapng blocks require: 5 bytes of data take 8, which
        // makes a block of 40.
        const int padded = (data.size() + 3) / 4 * 4;
        // 28 bytes of fields stand before the data and 4 of trailing length behind it. The fields
        // left at zero are the timestamp and the interface number, so the packet belongs to the
        // first interface, which the caller must have made a serial one.
        QByteArray block(32 + padded, '\0');
        qToLittleEndian(EnhancedPacketBlock, block.data());
        qToLittleEndian(quint32(block.size()), block.data() + 4);
        qToLittleEndian(quint32(data.size()), block.data() + 20); // captured
        qToLittleEndian(quint32(data.size()), block.data() + 24); // original
        block.replace(28, data.size(), data);
        qToLittleEndian(quint32(block.size()), block.data() + block.size() - 4);
        QCOMPARE(file.write(block), qint64(block.size()));
    }
}

} // namespace

// initTestCase writes the known capture and runs tshark over it once; the many rows of
// decodedFields only look up the stored result. The other tests write files of their own in the
// shared temporary folder, each under its own name.
class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void everyBlockIsCompleteOnDisk();
    void oversizedDatagramIsCutToOnePacket();
    void openFailureIsReported();

    void sinkWritesEveryRecordInOrder();
    void sinkRefusesRecordsBeyondItsQueue();
    void sinkReportsFailedOpen();
    void fullDiskEndsAfterTheLastWholePacket_data();
    void fullDiskEndsAfterTheLastWholePacket();

    void decodedFields_data();
    void decodedFields();
    void randomTrafficDecodesWithoutErrors();

private:
    QString pathOf(const QString &name) const { return dir.filePath(name); }
    void requireTshark();

    QTemporaryDir dir;
    // Packet number (from 1) of each known record, and its decoded fields.
    QHash<QString, int> packetOf;
    QVector<QHash<QString, QString>> decoded;
    // Kept instead of failing initTestCase, after which QtTest would run no test function at all,
    // including those that need no tshark. decodedFields reports it.
    QString tsharkFault;
};

void TestCapture::initTestCase()
{
    QVERIFY(dir.isValid());
    // Without tshark there is nothing to decode: packetOf and decoded stay empty, while the tests
    // that split the files themselves still have what they need.
    if (tsharkPath().isEmpty())
        return;

    PcapngWriter writer;
    QString error;
    QVERIFY2(writer.open(pathOf("known.pcapng"), &error), qPrintable(error));
    const QVector<Record> records = knownRecords();
    for (int i = 0; i < records.size(); ++i) {
        // The offset of one microsecond per record gives each packet a timestamp of its own, and
        // packet numbers start at 1.
        records[i].write(writer, FirstTimestamp + i);
        packetOf.insert(records[i].name, i + 1);
    }
    writer.close();

    QStringList fields;
    // Many expectations share a field; each field is asked of tshark once, and the one table then
    // serves all rows.
    for (const Expectation &expected : knownExpectations()) {
        if (!fields.contains(expected.field))
            fields << expected.field;
    }
    const TsharkFields table = tsharkFields(pathOf("known.pcapng"), fields, dir.path());
    if (!table.result.ok()) {
        tsharkFault = QStringLiteral("tshark failed (%1): %2")
                          .arg(table.result.exitCode)
                          .arg(table.result.problems.join('\n'));
        return;
    }
    decoded = table.packets;
}

void TestCapture::requireTshark()
{
    if (tsharkPath().isEmpty())
        QSKIP("tshark is not installed");
}

void TestCapture::everyBlockIsCompleteOnDisk()
{
    // The file is read while the writer still holds it open, as after a
    // console that was killed: every record must already be on disk, whole,
    // and each interface described once, before its first packet.
    PcapngWriter writer;
    QVERIFY(writer.open(pathOf("growing.pcapng")));
    const QByteArray frame = frameOf(LinkForm::Serial, 1, 6, request(0));
    const QByteArray datagram = frameOf(LinkForm::Udp, 1, 6, request(0));
    // The steps refer to the writer and the byte arrays above, so they can run only inside this
    // function. Their order decides which of them meets an interface for the first time.
    const QVector<std::function<void()>> steps = {
        [&] { writer.writeUdp(Direction::ToController, QHostAddress("127.0.0.2"), 40000, Console, ConsolePort,
                              datagram, FirstTimestamp); },
        [&] { writer.writeUdp(Direction::FromController, QHostAddress("::1"), 40000, QHostAddress::AnyIPv6,
                              ConsolePort, datagram, FirstTimestamp); },
        [&] { writer.writeSerial(Direction::ToController, SerialPort, frame, FirstTimestamp); },
        [&] { writer.writeSerial(Direction::FromController, SerialPort, frame, FirstTimestamp); },
        [&] { writer.writeSerial(Direction::FromController, "/dev/ttyUSB1", frame, FirstTimestamp); },
        [&] { writer.writeDropped(SerialPort, "crc16 error", frame, FirstTimestamp); },
        [&] { writer.writeDropped("udp 127.0.0.2:40000", "crc16 error", datagram, FirstTimestamp); },
        [&] { writer.writeUdp(Direction::FromController, QHostAddress("::ffff:127.0.0.2"), 40000, Console,
                              ConsolePort, datagram, FirstTimestamp); },
    };
    // 228 is raw IPv4, 229 raw IPv6 and 147 the user link type. Each serial port gets an
    // interface, and dropped data of both links shares one. The last step adds only a packet: its
    // IPv4-mapped address belongs to the IPv4 interface of the first step.
    const QStringList expected{"SHB",     "IDB 228", "EPB", "IDB 229", "EPB", "IDB 147", "EPB", "EPB",
                               "IDB 147", "EPB",     "IDB 147", "EPB", "EPB", "EPB"};
    QString fault;
    // Opening alone must already put the section header on disk.
    QCOMPARE(blockSummary(readBlocksOf(pathOf("growing.pcapng"), &fault)), expected.mid(0, 1));
    int expectedBlocks = 1;
    // After the first step the count goes from 1 to 3, because entry 1 is an interface. The fourth
    // step finds a packet at entry 7 and adds one. value() gives an empty string beyond the end,
    // so a list that is too short fails the comparison instead of the lookup.
    for (const auto &step : steps) {
        step();
        // one new packet, after a new interface where the step needs one
        expectedBlocks += expected.value(expectedBlocks).startsWith("IDB") ? 2 : 1;
        const QList<Block> blocks = readBlocksOf(pathOf("growing.pcapng"), &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(blockSummary(blocks), expected.mid(0, expectedBlocks));
    }
}

void TestCapture::oversizedDatagramIsCutToOnePacket()
{
    PcapngWriter writer;
    QVERIFY(writer.open(pathOf("oversized.pcapng")));
    QVERIFY(writer.writeUdp(Direction::FromController, QHostAddress("127.0.0.2"), 40000, Console, ConsolePort,
                            QByteArray(70000, 'x'), FirstTimestamp));
    QString fault;
    const QList<Block> packets = packetsOf(readBlocksOf(pathOf("oversized.pcapng"), &fault));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(packets.size(), 1);
    // An IPv4 packet can hold no more than 65535 bytes, as its total length has 16 bits; 65507 of
    // them are left for data behind 28 bytes of headers.
    QCOMPARE(packets[0].capturedLength(), 65535u);
    // The original length still tells what arrived: the 70000 bytes plus 20 of IPv4 and 8 of UDP
    // header.
    QCOMPARE(packets[0].originalLength(), 70000u + 28);
    // IPv4 total length: the whole packet as captured
    QCOMPARE(qFromBigEndian<quint16>(packets[0].packet().constData() + 2), quint16(65535));
}

void TestCapture::openFailureIsReported()
{
    PcapngWriter writer;
    QString error;
    QVERIFY(!writer.open(pathOf("missing/folder/capture.pcapng"), &error));
    QVERIFY(!error.isEmpty());
    // After a failed open the writer must refuse records and say so by its return value.
    QVERIFY(!writer.writeSerial(Direction::ToController, SerialPort, WorkedSerial, FirstTimestamp));
}

void TestCapture::sinkWritesEveryRecordInOrder()
{
    constexpr int Records = 300;
    // Declared outside the block so that it outlives the sink and can be read once the sink's
    // destructor is through.
    SinkEvents events;
    {
        CaptureSink sink;
        events.watch(sink);
        sink.open(pathOf("sink.pcapng"));
        // Half from this thread, half from another, one after the other.
        for (int seq = 0; seq < Records / 2; ++seq)
            sink.writeSerial(Direction::FromController, SerialPort, frameOf(LinkForm::Serial, quint16(seq), 1, {}),
                             FirstTimestamp + seq);
        // The thread uses the sink by reference, so it has to end before the sink does; wait()
        // ensures that. It starts only after the first half was handed over, which makes the
        // expected order definite.
        QThread *other = QThread::create([&sink] {
            for (int seq = Records / 2; seq < Records; ++seq)
                sink.writeSerial(Direction::FromController, SerialPort,
                                 frameOf(LinkForm::Serial, quint16(seq), 1, {}), FirstTimestamp + seq);
        });
        other->start();
        QVERIFY(other->wait());
        delete other;
        // Has to be asked while the sink still exists. 300 small records must fit into the queue
        // even if nothing has been written yet.
        QCOMPARE(sink.lostRecords(), 0u);
        // The sink is destroyed here: it finishes writing first.
    }
    QCOMPARE(events.opens, 1);
    QCOMPARE(events.openFailures, QStringList());
    QCOMPARE(events.writeFailures, QStringList());
    QString fault;
    const QList<Block> packets = packetsOf(readBlocksOf(pathOf("sink.pcapng"), &fault));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(packets.size(), Records);
    // The sequence number in each frame is the order in which it was handed over, so a lost,
    // doubled or swapped record shows as a mismatch.
    for (int seq = 0; seq < Records; ++seq)
        QCOMPARE(serialSequence(packets[seq].packet()), seq);
}

void TestCapture::sinkRefusesRecordsBeyondItsQueue()
{
    {
        CaptureSink sink;
        sink.open(pathOf("refused.pcapng"));
        // This record alone must be too much for the queue, so the result does not depend on how
        // fast the sink empties it.
        sink.writeDropped(SerialPort, "length error", QByteArray(int(CaptureSink::MaxQueuedBytes), 'x'),
                          FirstTimestamp);
        sink.writeSerial(Direction::FromController, SerialPort, WorkedSerial, FirstTimestamp + 1);
        // One record is lost, and the check on the file below shows which: the small one written
        // after the refusal was still accepted.
        QCOMPARE(sink.lostRecords(), 1u);
    }
    QString fault;
    const QList<Block> packets = packetsOf(readBlocksOf(pathOf("refused.pcapng"), &fault));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(packets.size(), 1);
    QVERIFY(packets[0].packet().endsWith(WorkedSerial));
}

void TestCapture::sinkReportsFailedOpen()
{
    SinkEvents events;
    {
        CaptureSink sink;
        events.watch(sink);
        sink.open(pathOf("missing/folder/capture.pcapng"));
        // The record is handed over although the open fails; it must disappear without a second
        // report.
        sink.writeSerial(Direction::FromController, SerialPort, WorkedSerial, FirstTimestamp);
    }
    QCOMPARE(events.opens, 0);
    QCOMPARE(events.openFailures.size(), 1);
    QVERIFY(!events.openFailures[0].isEmpty());
    // Not again for the write after it.
    QCOMPARE(events.writeFailures, QStringList());
}

void TestCapture::fullDiskEndsAfterTheLastWholePacket_data()
{
    QTest::addColumn<int>("datagramBytes");
    QTest::newRow("small datagrams") << 40;
    // Larger than a page of the disk: the disk takes part of one.
    QTest::newRow("large datagrams") << 6000;
}

void TestCapture::fullDiskEndsAfterTheLastWholePacket()
{
    QFETCH(int, datagramBytes);
    // Three times 64 KiB makes 4915 datagrams of 40 bytes or 32 of 6000, before the headers that
    // each packet adds.
    constexpr int DiskKib = 64;
    SmallDisk disk(DiskKib);
    if (!disk.skipReason().isEmpty())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.filePath("full.pcapng");
    // Three times what the disk holds.
    const int records = 3 * DiskKib * 1024 / datagramBytes;
    // The number at the start identifies the datagram and the dots fill it to a fixed size, so the
    // comparison at the end checks order and content together.
    const auto datagram = [datagramBytes](int seq) {
        return QByteArray::number(seq).leftJustified(datagramBytes, '.');
    };
    SinkEvents events;
    {
        CaptureSink sink;
        events.watch(sink);
        sink.open(path);
        for (int seq = 0; seq < records; ++seq)
            sink.writeUdp(Direction::FromController, QHostAddress("127.0.0.2"), 40000, Console, ConsolePort,
                          datagram(seq), FirstTimestamp + seq);
    }
    QCOMPARE(events.opens, 1);
    // One report only, although many records are still handed over after the disk is full.
    QCOMPARE(events.writeFailures.size(), 1);
    QVERIFY2(events.writeFailures[0].contains(SmallDisk::fullReason()), qPrintable(events.writeFailures[0]));

    QString fault;
    // Checked before readCapture, which accepts a file cut short: only the strict split into
    // blocks shows whether a piece of an unfinished packet was left behind.
    const QList<Block> blocks = readBlocksOf(path, &fault);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QList<CapturedPacket> packets;
    QVERIFY2(readCapture(path, &packets, &fault), qPrintable(fault));
    QCOMPARE(packets.size(), packetsOf(blocks).size());
    // Some packets must have fitted and some not, or the disk was not the limit and the test would
    // prove nothing.
    QVERIFY(packets.size() > 0 && packets.size() < records);
    for (int seq = 0; seq < packets.size(); ++seq)
        QCOMPARE(packets[seq].bytes, datagram(seq));

    if (tsharkPath().isEmpty())
        return;
    // Without further arguments tshark prints one line for each packet, so the number of lines is
    // the number of packets it read.
    const TsharkResult read = runTshark(path, {}, dir.path());
    QVERIFY2(read.ok(), qPrintable(read.problems.join('\n')));
    QCOMPARE(read.output.split('\n', Qt::SkipEmptyParts).size(), packets.size());
}

void TestCapture::decodedFields_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    for (const Expectation &expected : knownExpectations()) {
        QTest::addRow("%s: %s", qPrintable(expected.record), qPrintable(expected.field))
            << expected.record << expected.field << expected.value;
    }
}

void TestCapture::decodedFields()
{
    requireTshark();
    QVERIFY2(tsharkFault.isEmpty(), qPrintable(tsharkFault));
    QFETCH(QString, record);
    QFETCH(QString, field);
    QFETCH(QString, value);
    // Packets are found by position, so the counts must agree first; a record that wrote two
    // packets or none would shift those behind it.
    QCOMPARE(decoded.size(), knownRecords().size());
    QVERIFY2(packetOf.contains(record), qPrintable(record));
    // Packet numbers start at 1 and the list at 0. value() gives an empty string for a field the
    // packet does not have, which is what some expectations ask for.
    QCOMPARE(decoded[packetOf[record] - 1].value(field), value);
}

void TestCapture::randomTrafficDecodesWithoutErrors()
{
    requireTshark();
    // 500 records, then packets with broken capture headers.
    constexpr int Records = 500;
    // The environment variable replays or varies a run; the seed is part of the failure messages
    // below, so a failing run can be repeated.
    const quint32 seed = qEnvironmentVariableIsSet("QC_CAPTURE_SEED")
        ? quint32(qEnvironmentVariableIntValue("QC_CAPTURE_SEED"))
        : 20240229u;
    QRandomGenerator random(seed);
    PcapngWriter writer;
    QVERIFY(writer.open(pathOf("random.pcapng")));
    // The first interface is a serial one, for the packets appended below.
    writer.writeSerial(Direction::FromController, SerialPort, WorkedSerial, FirstTimestamp);
    // Starts at 1 because the serial record above is the first of the 500.
    for (int i = 1; i < Records; ++i)
        writeRandomRecord(writer, random, FirstTimestamp + i);
    // Closed before a second handle appends to the file, so that the raw packets land behind the
    // last block of the writer.
    writer.close();
    constexpr int RawPackets = 300;
    appendRandomPackets(pathOf("random.pcapng"), RawPackets, random);

    // The full detail output makes tshark dissect each packet completely, not just as far as a
    // summary line needs.
    const TsharkResult result = runTshark(pathOf("random.pcapng"), {"-V"}, dir.path());
    const QString context = QStringLiteral("seed %1").arg(seed);
    const QString fault = tsharkDecodingFault(result);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(context, fault)));
    // 500 records and 300 raw packets: finding "Frame 800:" shows that tshark got to the last
    // packet instead of stopping early without an error.
    QVERIFY2(result.output.contains(QStringLiteral("Frame %1:").arg(Records + RawPackets)), qPrintable(context));
}

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_pcapngwriter.moc"
