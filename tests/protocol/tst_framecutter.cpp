#include "support/framestestdata.h"
#include "framecutter.h"

#include <QtTest>

using namespace framestest;

Q_DECLARE_METATYPE(LinkForm)

namespace {

using Chunks = QList<QByteArray>;
using Frames = QList<QByteArray>;

struct CutResult
{
    Frames frames;
    QStringList log;
    // What reached the drop sink.
    QStringList dropReasons;
    QList<QByteArray> dropped;
};

CutResult cut(LinkForm form, const Chunks &chunks)
{
    CutResult result;
    DebugLogCapture capture;
    FrameCutter cutter(
        form,
        [&result](const uchar *frame, int length) {
            result.frames << QByteArray(reinterpret_cast<const char *>(frame), length);
        },
        [&result](const QString &reason, const uchar *bytes, int length) {
            result.dropReasons << reason;
            result.dropped << QByteArray(reinterpret_cast<const char *>(bytes), length);
        });
    for (const QByteArray &chunk : chunks)
        cutter.feed(chunk);
    result.log = capture.lines();
    return result;
}

void addColumns()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QStringList>("log");
}

// Each row's stream is also fed one byte per chunk: the outcome must not
// depend on how the bytes were split.
void verifyRow(LinkForm form)
{
    QFETCH(Chunks, chunks);
    QFETCH(Frames, frames);
    QFETCH(QStringList, log);

    const CutResult asGiven = cut(form, chunks);
    QCOMPARE(asGiven.frames, frames);
    QCOMPARE(asGiven.log, log);
    // Every logged drop reaches the drop sink under the logged text.
    QCOMPARE(asGiven.dropReasons, log);

    const CutResult byteByByte = cut(form, bytewise(chunks.join()));
    QCOMPARE(byteByByte.frames, frames);
    QCOMPARE(byteByByte.log, log);
}

const QStringList noLog;
const QStringList crcError{"crc16 error"};
const QStringList lengthError{"length error"};

QByteArray withSwappedChecksum(QByteArray bytes)
{
    const int last = bytes.size() - 1;
    const char high = bytes.at(last - 1);
    bytes[last - 1] = bytes.at(last);
    bytes[last] = high;
    return bytes;
}

QByteArray withBadChecksum(QByteArray bytes)
{
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
    return bytes;
}

QByteArray wrapper(int wrappedLength)
{
    QByteArray bytes = hex("5BA4F11A0000");
    bytes[4] = char(wrappedLength);
    bytes[5] = char(wrappedLength >> 8);
    return bytes;
}

} // namespace

class TestFrameCutter : public QObject
{
    Q_OBJECT

private slots:
    void serialStream_data()
    {
        addColumns();
        const QByteArray s1 = build(LinkForm::Serial, 1, 6, hex("1122"));
        const QByteArray s2 = build(LinkForm::Serial, 2, 0, payloadOf(40));
        const QByteArray s3 = build(LinkForm::Serial, 3, 1, payloadOf(3));
        const QByteArray garbage = hex("00 AF 11 E5 5B A4 F1 1A AF");
        QVERIFY(uchar(s1.at(s1.size() - 2)) != uchar(s1.at(s1.size() - 1)));

        QTest::newRow("one byte per chunk") << bytewise(s1) << Frames{s1} << noLog;
        QTest::newRow("two frames, garbage between")
            << Chunks{garbage + s1 + garbage + s2 + garbage} << Frames{s1, s2} << noLog;
        QTest::newRow("AF AF E5 starts at the second AF") << Chunks{hex("AF") + s1} << Frames{s1} << noLog;
        const QByteArray longest = build(LinkForm::Serial, 4, 21, payloadOf(500));
        QCOMPARE(longest.size(), 512);
        QTest::newRow("length 500") << Chunks{longest, s1} << Frames{longest, s1} << noLog;
        // The bytes after the length field are hunted through: s1 follows
        // right behind it.
        QTest::newRow("length 501") << Chunks{hex("AFE5F501") + s1} << Frames{s1} << lengthError;
        QTest::newRow("length 65535") << Chunks{hex("AFE5FFFF") + s1} << Frames{s1} << lengthError;
        // The bad frame carries a complete good frame as payload: it is
        // dropped whole, not searched again.
        QTest::newRow("bad crc, then good frame")
            << Chunks{withBadChecksum(build(LinkForm::Serial, 5, 6, s3)) + s2} << Frames{s2} << crcError;
        QTest::newRow("checksum low byte first") << Chunks{withSwappedChecksum(s1), s2} << Frames{s2} << crcError;
        QTest::newRow("udp coverage on serial")
            << Chunks{unwrapped(build(LinkForm::Udp, 1, 6, hex("1122")))} << Frames{} << crcError;
        QTest::newRow("wrapped datagram on serial")
            << Chunks{build(LinkForm::Udp, 1, 6, hex("1122")), s2} << Frames{s2} << crcError;
    }

    void serialStream() { verifyRow(LinkForm::Serial); }

    void udpStream_data()
    {
        addColumns();
        const QByteArray d1 = build(LinkForm::Udp, 1, 6, hex("1122"));
        const QByteArray d2 = build(LinkForm::Udp, 2, 0, payloadOf(40));
        const QByteArray d3 = build(LinkForm::Udp, 3, 1, payloadOf(3));
        const QByteArray f1 = unwrapped(d1), f2 = unwrapped(d2), f3 = unwrapped(d3);
        const QByteArray garbage = hex("00 5B 11 5B A4 1A AF E5 5B A4 F1 00 5B");
        QVERIFY(uchar(d1.at(d1.size() - 2)) != uchar(d1.at(d1.size() - 1)));

        QTest::newRow("one byte per chunk") << bytewise(d1) << Frames{f1} << noLog;
        QTest::newRow("two frames, garbage between")
            << Chunks{garbage + d1 + garbage + d2 + garbage} << Frames{f1, f2} << noLog;
        QTest::newRow("5B restarts the wrapper sync")
            << Chunks{hex("5B 5BA4 5BA4F1") + d1} << Frames{f1} << noLog;
        const QByteArray longest = build(LinkForm::Udp, 4, 21, payloadOf(494));
        QCOMPARE(longest.size(), 512);
        QTest::newRow("length 494, O = 512") << Chunks{longest, d1} << Frames{unwrapped(longest), f1} << noLog;
        // O = 513: dropped as soon as O is in; the frame bytes behind it are
        // hunted through and hold no wrapper sync.
        QTest::newRow("length 495, O = 513")
            << Chunks{build(LinkForm::Udp, 4, 21, payloadOf(495)) + d1} << Frames{f1} << lengthError;
        QTest::newRow("bad crc, then good frame") << Chunks{withBadChecksum(d3) + d2} << Frames{f2} << crcError;
        QTest::newRow("checksum low byte first") << Chunks{withSwappedChecksum(d1), d2} << Frames{f2} << crcError;
        const QByteArray s1 = build(LinkForm::Serial, 1, 6, hex("1122"));
        QTest::newRow("serial coverage inside a wrapper")
            << Chunks{wrapper(s1.size() + 6) + s1, d2} << Frames{f2} << crcError;
        QTest::newRow("bare frame") << Chunks{f1 + s1} << Frames{} << noLog;
        QTest::newRow("two wrapped messages in one datagram") << Chunks{d1 + d2, d3} << Frames{f1, f2, f3} << noLog;
        // The extra bytes belong to the message even when they hold a whole
        // datagram: it is not looked at.
        QTest::newRow("O above N + 18")
            << Chunks{wrapper(d1.size() + d2.size()) + f1 + d2 + d3} << Frames{f1, f3} << noLog;
        QTest::newRow("O below N + 18") << Chunks{wrapper(d1.size() - 1) + f1 + d2} << Frames{f2} << noLog;
        // The seventh byte is taken even though O says 5: the first byte of
        // the datagram right behind is consumed and that datagram missed.
        QTest::newRow("O below 7") << Chunks{wrapper(5) + d1 + d2} << Frames{f2} << noLog;
        QTest::newRow("O above 512")
            << Chunks{wrapper(600) + payloadOf(700) + d1} << Frames{f1} << lengthError;
        QTest::newRow("O 65535") << Chunks{wrapper(0xFFFF), payloadOf(512), payloadOf(512) + d1} << Frames{f1}
                                 << lengthError;
    }

    void udpStream() { verifyRow(LinkForm::Udp); }

    // What the drop sink gets: the whole frame or wrapped message that failed
    // its checksum, or the header up to a length that cannot be.
    void droppedBytes_data()
    {
        QTest::addColumn<LinkForm>("form");
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QByteArray>("dropped");
        const QByteArray s1 = build(LinkForm::Serial, 1, 6, hex("1122"));
        const QByteArray d1 = build(LinkForm::Udp, 1, 6, hex("1122"));
        QTest::newRow("serial bad crc") << LinkForm::Serial << Chunks{withBadChecksum(s1), s1}
                                        << withBadChecksum(s1);
        QTest::newRow("serial length 501") << LinkForm::Serial << Chunks{hex("AFE5F501") + s1} << hex("AFE5F501");
        QTest::newRow("udp bad crc") << LinkForm::Udp << bytewise(withBadChecksum(d1) + d1) << withBadChecksum(d1);
        QTest::newRow("udp O above 512") << LinkForm::Udp << Chunks{wrapper(600) + payloadOf(700) + d1}
                                         << wrapper(600);
    }
    void droppedBytes()
    {
        QFETCH(LinkForm, form);
        QFETCH(Chunks, chunks);
        QFETCH(QByteArray, dropped);
        const CutResult result = cut(form, chunks);
        QCOMPARE(result.dropped, QList<QByteArray>{dropped});
        QCOMPARE(result.frames.size(), 1);
    }
};

QTEST_MAIN(TestFrameCutter)

#include "tst_framecutter.moc"
