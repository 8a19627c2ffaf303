/*
 * Checks the CRC-16 routine and the framing built on it for the serial and UDP links. The CRC is
 * compared with a known value and with two slower, independent routines, then built frames are
 * compared byte by byte with expected ones. Intact frames must pass on their own link and fail on
 * the other, whose checksum covers a different range, and malformed bytes must be refused as
 * unfit.
 */
#include "support/framestestdata.h"
#include "crc16.h"
#include "frame.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace framestest;

// Lets QtTest carry a LinkForm in a data column and fetch it again.
Q_DECLARE_METATYPE(LinkForm)

namespace {

quint16 crcOf(const QByteArray &bytes)
{
    return crc16(reinterpret_cast<const uchar *>(bytes.constData()), quint16(bytes.size()));
}

// The four-bits-at-a-time routine as documented, straight from the table.
quint16 crcByNibbles(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (char c : bytes) {
        const uchar b = uchar(c);
        // The high four bits go first. The top four CRC bits, combined with the data bits, pick
        // the table entry, and the cast drops what is shifted past 16 bits. For byte 0x31 from 0:
        // entry 3 gives 0x3063, then 0x0630 ^ entry 2 (0x2042) gives 0x2672.
        crc = quint16((crc << 4) ^ crc16tables::nibble[(crc >> 12) ^ (b >> 4)]);
        crc = quint16((crc << 4) ^ crc16tables::nibble[(crc >> 12) ^ (b & 0x0F)]);
    }
    return crc;
}

// Bit by bit, from the polynomial alone.
quint16 crcByBits(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (char c : bytes) {
        // The byte enters at the top of the register, so bit 15 decides each of the eight steps.
        crc ^= quint16(uchar(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint16((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

FrameCheck check(LinkForm form, const QByteArray &bytes)
{
    return checkFrame(form, reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
}

} // namespace

class TestCrcFrame : public QObject
{
    Q_OBJECT

private slots:
    void checkValue()
    {
        QCOMPARE(crcOf("123456789"), quint16(0x31C3));
        // Length 0 leaves the start value 0, and the null pointer must not be read.
        QCOMPARE(crc16(nullptr, 0), quint16(0));
    }

    void nibbleTable()
    {
        // Entry k is k times 0x1021, for example 8 * 0x1021 = 0x8108.
        const quint16 expected[16] = {0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
                                      0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF};
        for (int k = 0; k < 16; ++k)
            QCOMPARE(crc16tables::nibble[size_t(k)], expected[k]);
    }

    void agreesWithNibbleAndBitRoutines()
    {
        // The fixed seed repeats the same byte strings on each run, so a failure can be
        // reproduced. Lengths run from 0 to 599.
        QRandomGenerator random(2342);
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes(int(random.bounded(600)), '\0');
            for (char &byte : bytes)
                byte = char(random.bounded(256));
            QCOMPARE(crcOf(bytes), crcByNibbles(bytes));
            QCOMPARE(crcOf(bytes), crcByBits(bytes));
        }
    }

    void builtFrames_data()
    {
        QTest::addColumn<LinkForm>("form");
        QTest::addColumn<quint16>("sequence");
        QTest::addColumn<quint16>("msgId");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected");

        // After the two sync bytes the payload length 2 stands low byte first, and so do the
        // sequence and the message number; the checksum stands high byte first.
        QTest::newRow("serial example") << LinkForm::Serial << quint16(1) << quint16(6) << hex("1122")
                                        << hex("AFE50200000001000600 1122 B138");
        // The same frame behind a six-byte wrapper, whose last two bytes give the whole size:
        // 0x0014 = 20 = 2 + 18. The checksum differs because it leaves out the sync bytes.
        QTest::newRow("udp example") << LinkForm::Udp << quint16(1) << quint16(6) << hex("1122")
                                     << hex("5BA4F11A1400 AFE50200000001000600 1122 88D1");
        QTest::newRow("serial header fields") << LinkForm::Serial << quint16(0xBEEF) << quint16(0x0115) << QByteArray()
                                              << hex("AFE50000 0000 EFBE 1501") + QByteArray(2, '?');
    }

    void builtFrames()
    {
        QFETCH(LinkForm, form);
        QFETCH(quint16, sequence);
        QFETCH(quint16, msgId);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);

        const QByteArray built = build(form, sequence, msgId, payload);
        QCOMPARE(built.size(), expected.size());
        // '?' marks checksum bytes that this row does not pin down.
        for (int i = 0; i < expected.size(); ++i) {
            if (expected[i] != '?')
                QCOMPARE(uchar(built[i]), uchar(expected[i]));
        }
    }

    void intactFramePasses_data()
    {
        QTest::addColumn<LinkForm>("form");
        QTest::addColumn<int>("payloadLength");

        // 500 and 494 are the largest payloads tried on each link; both make 512 bytes: 500 + 12
        // and 494 + 18.
        for (int length : {0, 1, 2, 494, 500}) {
            QTest::addRow("serial N=%d", length) << LinkForm::Serial << length;
            if (length <= 494)
                QTest::addRow("udp N=%d", length) << LinkForm::Udp << length;
        }
    }

    // The CRC over the covered bytes followed by the checksum (high byte
    // first) is 0, the checked frame is the N + 12 frame bytes, and the same
    // frame fails the other link's coverage.
    void intactFramePasses()
    {
        QFETCH(LinkForm, form);
        QFETCH(int, payloadLength);

        const QByteArray bytes = build(form, 7, 21, payloadOf(payloadLength));
        const bool udp = form == LinkForm::Udp;
        const QByteArray bare = udp ? unwrapped(bytes) : bytes;
        QCOMPARE(bare.size(), payloadLength + 12);
        QCOMPARE(bytes.size(), payloadLength + (udp ? 18 : 12));
        // On UDP the covered bytes start after the two sync bytes, on serial at the first byte.
        QCOMPARE(crcOf(bare.mid(udp ? 2 : 0)), quint16(0));

        const FrameCheck result = check(form, bytes);
        QCOMPARE(result.status, FrameCheck::Valid);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(result.frame), result.frameLength), bare);

        if (udp) {
            // Sync and length still fit the serial form, so the refusal must come from the
            // checksum and not from the shape.
            QCOMPARE(check(LinkForm::Serial, bare).status, FrameCheck::BadChecksum);
        } else if (payloadLength <= 494) {
            // The wrapper gets its true size, low byte first, or the frame would be unfit before
            // its checksum counted. A payload of 494 gives 512 = 0x0200, stored as 00 02.
            QByteArray wrapped = hex("5BA4F11A0000") + bare;
            wrapped[4] = char(wrapped.size());
            wrapped[5] = char(wrapped.size() >> 8);
            QCOMPARE(check(LinkForm::Udp, wrapped).status, FrameCheck::BadChecksum);
        }
    }

    void unfitBytes_data()
    {
        QTest::addColumn<LinkForm>("form");
        QTest::addColumn<QByteArray>("bytes");

        const QByteArray serial = build(LinkForm::Serial, 1, 6, hex("1122"));
        const QByteArray udp = build(LinkForm::Udp, 1, 6, hex("1122"));
        QTest::newRow("serial cut short") << LinkForm::Serial << serial.left(serial.size() - 1);
        QTest::newRow("serial no sync") << LinkForm::Serial << QByteArray(serial).replace(1, 1, "\xE6");
        // F5 01 is 0x01F5 = 501, one above the largest payload tried. The 600 bytes that follow
        // are enough for such a frame, so shortage is not the reason for refusal.
        QTest::newRow("serial N=501") << LinkForm::Serial << hex("AFE5F501") + QByteArray(600, '\0');
        QTest::newRow("udp bare frame") << LinkForm::Udp << unwrapped(udp);
        // 0x13 is 19, one below the 20 that a payload of 2 needs.
        QTest::newRow("udp O below N+18") << LinkForm::Udp << QByteArray(udp).replace(4, 1, "\x13");
        // The size field still says 20 while 19 bytes are there.
        QTest::newRow("udp O beyond the bytes") << LinkForm::Udp << udp.left(udp.size() - 1);
    }

    void unfitBytes()
    {
        QFETCH(LinkForm, form);
        QFETCH(QByteArray, bytes);
        QCOMPARE(check(form, bytes).status, FrameCheck::Unfit);
    }
};

QTEST_MAIN(TestCrcFrame)

#include "tst_crcframe.moc"
