// Reading the console's captures back (for the simulated controller's
// replay): what PcapngWriter wrote comes back packet by packet, a file cut
// short gives the packets before the cut, and broken files are refused with
// a reason, never read past their bytes.

#include "pcapngreader.h"
#include "pcapngwriter.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

Q_DECLARE_METATYPE(LinkForm)

namespace {

using Direction = PcapngWriter::Direction;
using Kind = CapturedPacket::Kind;

// Shared by all records written here, so the tests tell packets apart by kind, form and bytes, not
// by time.
constexpr qint64 Timestamp = 1700000000000000;
const QString SerialPort = QStringLiteral("ttyUSB0");

QByteArray bytesOf(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// What one written record must read back as; the tests compare these with the packets by position.
struct Written
{
    Kind kind;
    LinkForm form;
    QByteArray bytes;
};

// One record of every kind the console writes, and what each reads back as.
QList<Written> writeEveryKind(PcapngWriter &writer)
{
    // The two bytes after the first four are the little-endian length of the whole datagram: 14 00
    // is 20 bytes here, 12 00 is 18 in the reply below.
    const QByteArray datagram = bytesOf("5ba4f11a1400afe50200000001000600112288d1");
    const QByteArray reply = bytesOf("5ba4f11a1200afe500000000070000001234");
    const QByteArray frame = bytesOf("afe50200000001000600112" "2b138");
    const QHostAddress console(QHostAddress::LocalHost);
    // The order of these calls must match the list returned at the end, entry by entry. The last
    // call writes an empty datagram, which still counts as a packet with no bytes.
    writer.writeUdp(Direction::ToController, QHostAddress("192.168.144.108"), 40000, console, 2342, datagram, Timestamp);
    writer.writeUdp(Direction::FromController, QHostAddress("::ffff:192.168.144.108"), 40000, console, 2342, reply,
                    Timestamp);
    writer.writeUdp(Direction::FromController, QHostAddress("fe80::1"), 40001, QHostAddress("fe80::2"), 2342, reply,
                    Timestamp);
    writer.writeSerial(Direction::ToController, SerialPort, frame, Timestamp);
    writer.writeSerial(Direction::FromController, SerialPort, frame + frame, Timestamp);
    writer.writeDropped(SerialPort, QStringLiteral("length error"), bytesOf("afe5f501"), Timestamp);
    writer.writeDropped(PcapngWriter::udpLinkName(QHostAddress("192.168.144.108"), 40000),
                        QStringLiteral("crc16 error"), reply, Timestamp);
    writer.writeUdp(Direction::FromController, QHostAddress("192.168.144.108"), 40000, console, 2342, QByteArray(),
                    Timestamp);
    // Dropped records carry no direction. Their form has to come from the link name: a serial
    // port's name gives Serial, one made by udpLinkName gives Udp.
    return {{Kind::ToController, LinkForm::Udp, datagram},      {Kind::FromController, LinkForm::Udp, reply},
            {Kind::FromController, LinkForm::Udp, reply},       {Kind::ToController, LinkForm::Serial, frame},
            {Kind::FromController, LinkForm::Serial, frame + frame},
            {Kind::Dropped, LinkForm::Serial, bytesOf("afe5f501")}, {Kind::Dropped, LinkForm::Udp, reply},
            {Kind::FromController, LinkForm::Udp, QByteArray()}};
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The capture in memory: thousands of variants of it are read.
bool readBytes(QByteArray bytes, QList<CapturedPacket> *packets, QString *error)
{
    // QBuffer works on the array it is pointed to, so the array must outlive it; the by-value
    // parameter does, and the caller's bytes stay untouched.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readCapture(buffer, packets, error);
}

// The length of the first block of `bytes`, which starts at `at`.
int blockLength(const QByteArray &bytes, int at)
{
    // The length stands behind the 4-byte block type and counts the whole block, so adding it to
    // `at` gives the start of the next block.
    return int(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
}

} // namespace

class TestPcapngReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void everyKindReadsBack();
    void fileCutShortGivesPacketsBeforeTheCut();
    void brokenFileIsRefused_data();
    void brokenFileIsRefused();
    void missingFileIsRefused();
    void brokenPacketsArePassedOver();
    void damagedBytesNeverCrash();

private:
    QString pathOf(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QList<Written> expected;
    QByteArray capture;
};

// Writes the capture once. The other tests work on copies of its bytes, so none of them can spoil
// it for the next.
void TestPcapngReader::initTestCase()
{
    QVERIFY(dir.isValid());
    PcapngWriter writer;
    QVERIFY(writer.open(pathOf("every-kind.pcapng")));
    expected = writeEveryKind(writer);
    writer.close();
    capture = fileBytes(pathOf("every-kind.pcapng"));
}

void TestPcapngReader::everyKindReadsBack()
{
    QList<CapturedPacket> packets;
    QString error;
    QVERIFY2(readCapture(pathOf("every-kind.pcapng"), &packets, &error), qPrintable(error));
    // The sizes have to agree before the loop, which indexes both lists by the same position.
    QCOMPARE(packets.size(), expected.size());
    for (int i = 0; i < packets.size(); ++i) {
        QCOMPARE(packets[i].kind, expected[i].kind);
        QCOMPARE(packets[i].form, expected[i].form);
        QCOMPARE(packets[i].bytes, expected[i].bytes);
    }
}

// A console killed while writing leaves a block cut anywhere.
void TestPcapngReader::fileCutShortGivesPacketsBeforeTheCut()
{
    // The section header is the least a capture needs: a shorter file is refused, and from this
    // size on any cut is accepted.
    const int sectionEnd = blockLength(capture, 0);
    for (int size = 0; size < capture.size(); ++size) {
        QList<CapturedPacket> packets;
        QString error;
        const bool read = readBytes(capture.left(size), &packets, &error);
        QCOMPARE(read, size >= sectionEnd);
        if (!read) {
            QCOMPARE(error, QStringLiteral("not a pcapng file"));
            continue;
        }
        // At least the last byte is missing, so at least the last packet must be missing too;
        // those that did come back have to be the first ones, unchanged.
        QVERIFY(packets.size() < expected.size());
        for (int i = 0; i < packets.size(); ++i)
            QCOMPARE(packets[i].bytes, expected[i].bytes);
    }
}

void TestPcapngReader::brokenFileIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const int sectionEnd = blockLength(capture, 0);
    // Offsets of the second block: it starts at sectionEnd, and its trailing length field is the 4
    // bytes before secondEnd.
    const int secondEnd = sectionEnd + blockLength(capture, sectionEnd);

    QTest::newRow("text") << QByteArray("1,Q10F,2,3\n2,Q30T,2,3,4\n") << "not a pcapng file";
    QTest::newRow("packet before any section") << capture.mid(sectionEnd) << "not a pcapng file";
    QByteArray bigEndian = capture;
    // Offset 8 of a section header is the byte-order mark. Written big-endian it reads 1A 2B 3C
    // 4D, where a little-endian file has 4D 3C 2B 1A.
    qToBigEndian<quint32>(0x1A2B3C4D, bigEndian.data() + 8);
    QTest::newRow("big-endian section") << bigEndian << "the section at byte 0 is not little-endian pcapng";
    // The packets before the second section are intact, yet the read must still fail, and the
    // reason must name the offset in the file, not in the section.
    QByteArray secondSection = capture + capture.left(sectionEnd);
    qToBigEndian<quint32>(0x1A2B3C4D, secondSection.data() + capture.size() + 8);
    QTest::newRow("big-endian second section")
        << secondSection << QStringLiteral("the section at byte %1 is not little-endian pcapng").arg(capture.size());
    // Changes only the leading length of the second block; its trailing copy keeps the true value.
    const auto withLength = [&](quint32 length) {
        QByteArray bytes = capture;
        qToLittleEndian(length, bytes.data() + sectionEnd + 4);
        return bytes;
    };
    const QString damaged = QStringLiteral("damaged block at byte %1").arg(sectionEnd);
    QTest::newRow("length not a multiple of 4") << withLength(quint32(blockLength(capture, sectionEnd) + 2)) << damaged;
    QTest::newRow("length below the framing") << withLength(8) << damaged;
    // 0xFFFFFFFC is a multiple of 4, so the alignment rule lets it through; it has to be caught by
    // comparing it with the bytes left, without overflowing a signed offset.
    QTest::newRow("length of 4 GiB") << withLength(0xFFFFFFFC) << damaged;
    QByteArray trailer = capture;
    qToLittleEndian<quint32>(4, trailer.data() + secondEnd - 4);
    QTest::newRow("lengths that differ") << trailer << damaged;
}

void TestPcapngReader::brokenFileIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QList<CapturedPacket> packets;
    QString reason;
    QVERIFY(!readBytes(bytes, &packets, &reason));
    QCOMPARE(reason, error);
}

void TestPcapngReader::missingFileIsRefused()
{
    QList<CapturedPacket> packets;
    QString error;
    QVERIFY(!readCapture(pathOf("no-such-file.pcapng"), &packets, &error));
    QVERIFY(!error.isEmpty());
}

// Packets whose headers do not fit are left out; the rest are read.
void TestPcapngReader::brokenPacketsArePassedOver()
{
    PcapngWriter writer;
    QVERIFY(writer.open(pathOf("odd.pcapng")));
    const QByteArray frame = bytesOf("afe50200000001000600112" "2b138");
    writer.writeSerial(Direction::FromController, SerialPort, frame, Timestamp);
    // The 300-character name is stored as 255 bytes, which the offset of the second patch below
    // relies on.
    writer.writeSerial(Direction::FromController, QString(300, QLatin1Char('x')), frame, Timestamp);
    writer.close();
    QByteArray bytes = fileBytes(pathOf("odd.pcapng"));
    // The first packet's link name claims more bytes than the packet holds,
    // and its kind byte becomes one the console never writes in the second.
    const int nameLengthAt = bytes.indexOf(frame) - SerialPort.size() - 1;
    // The length byte stands just before the name. It now claims 255 bytes, while the packet holds
    // 23: 2 of header, 7 of name and 14 of frame.
    bytes[nameLengthAt] = char(0xFF);
    // Back from the last frame over 255 bytes of name and 2 of header lies the kind byte.
    bytes[bytes.lastIndexOf(frame) - 255 - 2] = char(7);
    writer.open(pathOf("more.pcapng"));
    writer.writeSerial(Direction::ToController, SerialPort, frame, Timestamp);
    writer.close();

    QList<CapturedPacket> packets;
    QString error;
    // The second file follows as a section of its own. Its packet is the only one expected, which
    // shows that reading went on after both broken packets.
    QVERIFY2(readBytes(bytes + fileBytes(pathOf("more.pcapng")), &packets, &error), qPrintable(error));
    QCOMPARE(packets.size(), 1);
    QCOMPARE(packets[0].kind, Kind::ToController);
    QCOMPARE(packets[0].bytes, frame);
}

// Run under the sanitizers, this finds any read past a block or packet.
void TestPcapngReader::damagedBytesNeverCrash()
{
    // The fixed seed makes a failing round come back on the next run.
    QRandomGenerator random(20240301u);
    for (int round = 0; round < 2000; ++round) {
        // Each round starts from the intact capture, so damage does not pile up; one to four bytes
        // are then overwritten.
        QByteArray bytes = capture;
        const int changes = 1 + int(random.bounded(4u));
        for (int k = 0; k < changes; ++k)
            bytes[int(random.bounded(quint32(bytes.size())))] = char(random.bounded(256u));
        QList<CapturedPacket> packets;
        QString error;
        // Damage may hit payload bytes and leave a readable file, so success is accepted; a
        // refusal has to come with a reason.
        if (!readBytes(bytes, &packets, &error))
            QVERIFY(!error.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestPcapngReader)
#include "tst_pcapngreader.moc"
