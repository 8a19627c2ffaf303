// The table of parameter fields: where each field lies in messages 20 and 21,
// how the form's entries read into values and values into entries, and the
// record on its way to the payload and back. Without a window.

#include <QtTest>
#include <cstring>

#include "bytes.h"
#include "devicedata.h"
#include "messages.h"
#include "paramcodec.h"
#include "paramtable.h"

using ParamTable::Field;
using ParamTable::Kind;
using ParamTable::Problem;

namespace {

// Any number other than message 20 gives the size of message 21's header, so callers may pass only
// these two messages.
int blockSize(quint16 message)
{
    return message == MsgId::ParameterBlock ? ParamTable::ParameterBlockSize : ParamTable::StreamHeaderSize;
}

// Message 20's payload, or message 21's header, as the table writes the record.
QByteArray payloadOf(quint16 message, const DeviceData &device)
{
    // The buffer starts with 0x5A in every byte instead of zeros. A byte that writeBlock leaves
    // out then shows up in the comparisons, where a zero would often look right.
    QByteArray payload(blockSize(message), '\x5A');
    ParamTable::writeBlock(message, device, reinterpret_cast<uchar *>(payload.data()));
    return payload;
}

// Starts with a buffer of the largest size and cuts it to the length writeStreamBlock returns, so
// the size of the result is the length of the message: header plus text.
QByteArray streamPayload(const DeviceData &device)
{
    QByteArray payload(ParamCodec::StreamBlockMaxSize, '\0');
    payload.truncate(ParamCodec::writeStreamBlock(device, reinterpret_cast<uchar *>(payload.data())));
    return payload;
}

// A field's bits as they lie in the payload, byte by byte from its offset.
QByteArray bitsOnTheWire(const Field &field)
{
    // Example: the bits 0x1000 in a four-byte number give 00 10 00 00, the lowest byte first. In
    // an address, the byte at i = 0 is shifted by 24 and so takes the top octet.
    QByteArray mask(field.width, '\0');
    for (int i = 0; i < field.width; ++i) {
        // Addresses go first octet (the top byte) first, numbers little-endian.
        const int shift = field.kind == Kind::Address ? 8 * (field.width - 1 - i) : 8 * i;
        mask[i] = char((field.bits >> shift) & 0xFF);
    }
    return mask;
}

// The value of every field at one end of its range.
qint64 edge(const Field &field, bool high)
{
    return high ? field.high : field.low;
}

// A record with a distinct value in every parameter field.
DeviceData sampleDevice()
{
    DeviceData d;
    d.gpsInstallation = 0;
    d.gpsOffsetX = -120;
    d.gpsOffsetY = 33;
    d.gpsOffsetZ = 32767;
    d.imuInstallation = 13;
    d.imuOffsetX = -32768;
    d.imuOffsetY = 0;
    d.imuOffsetZ = 7;
    // Functions 1, 4, 7 and so on have no channel; the others count down. Function 2 (k = 1) gets
    // 16 and function 18 (k = 17) gets 0, values that valuesLieInTheRecordMembers expects.
    for (int k = 0; k < 18; ++k)
        d.sbusMap[k] = quint8(k % 3 == 0 ? 0xFF : 17 - k);
    // Bits 0, 2, 9, 11 and 12 reverse functions 1, 3, 10, 12 and 13. Bit 31 lies above the 18
    // functions and belongs to other_reversal_bits.
    d.sbusInverseMask = 0x80001A05;
    d.dhcpEnabled = 1;
    const quint8 self[4] = {192, 168, 1, 20}, gateway[4] = {192, 168, 1, 1}, dest1[4] = {10, 0, 0, 5},
                 dest2[4] = {10, 0, 0, 9}, camera[4] = {192, 168, 144, 108};
    std::memcpy(d.selfIp, self, 4);
    std::memcpy(d.gatewayIp, gateway, 4);
    std::memcpy(d.destIp1, dest1, 4);
    std::memcpy(d.destIp2, dest2, 4);
    std::memcpy(d.cameraIp, camera, 4);
    d.subnetPrefixLength = 21;
    d.serviceType1 = 2;
    d.serviceType2 = 3;
    d.sourcePort1 = 80;
    d.sourcePort2 = 65535;
    d.destPort1 = 5760;
    d.destPort2 = 14550;
    d.streamType = 1;
    // The text has an empty line in the middle, so a reader or writer that drops empty lines would
    // be noticed.
    std::strcpy(d.streamText, "rtsp://192.168.144.108:554/main\n\nrtsp://x/3");
    return d;
}

// Turns the number into a name so that a failed comparison prints words. The list is indexed by
// the value of the enumerator and has to keep the order of Problem; a number outside 0 to 4 is
// printed as it is.
QString problemName(int problem)
{
    static const char *const names[] = {"None", "Incomplete", "OutOfRange", "NotAMask", "NotLatin1"};
    return problem >= 0 && problem < 5 ? QString::fromLatin1(names[problem]) : QString::number(problem);
}

// Gives the optional a text form, so that "no prefix" and a length can be compared and printed by
// the same QCOMPARE.
QString prefixText(std::optional<quint8> prefix)
{
    return prefix ? QString::number(*prefix) : QStringLiteral("none");
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data first to fill the rows for
// its namesake. The tests share no state: each builds its own records, mostly from sampleDevice or
// from an empty DeviceData.
class TestParamTable : public QObject
{
    Q_OBJECT

private slots:
    // --- The table itself ------------------------------------------------------

    void everyKeyOnceAndFoundByName()
    {
        const QVector<Field> &fields = ParamTable::fields();
        QSet<QString> keys;
        int channels = 0, reversed = 0;
        QStringList sections;
        for (int index = 0; index < fields.size(); ++index) {
            const Field &field = fields.at(index);
            QVERIFY2(!keys.contains(field.key), qPrintable(field.key));
            keys.insert(field.key);
            // Compares addresses, not contents: find has to return the entry inside the table that
            // fields() refers to. Other tests, such as wireLayout, rely on this to recognise a
            // field by its pointer.
            QCOMPARE(ParamTable::find(field.key), &field);
            QCOMPARE(ParamTable::indexOf(field), index);
            // The whole field has to lie inside its block. writeBlock gets only a pointer and no
            // size, so an entry reaching past the end would make it write outside the buffer.
            QVERIFY(field.offset >= 0 && field.offset + field.width <= blockSize(field.message));
            QVERIFY(field.low <= field.high);
            QVERIFY(field.bits != 0);
            // The comparison yields 0 or 1, so the sums count the fields of each kind. Both must
            // come to the number of S.BUS functions.
            channels += field.kind == Kind::Channel;
            reversed += field.kind == Kind::Reversed;
            // A section's keys stand together in the file.
            if (sections.isEmpty() || sections.last() != field.section) {
                // A section that was seen before and now starts again means its keys are split,
                // and the file would need the same heading twice.
                QVERIFY2(!sections.contains(field.section), qPrintable(field.section));
                sections << field.section;
            }
        }
        QCOMPARE(channels, ParamTable::SbusFunctions);
        QCOMPARE(reversed, ParamTable::SbusFunctions);
        QCOMPARE(sections, (QStringList{"mounting", "sbus", "network", "services", "camera"}));
        // There are 18 functions, so a nineteenth must not be found. The stream lines are no
        // fields of the table either: their text has a variable length and is handled by functions
        // of its own.
        QVERIFY(!ParamTable::find(QStringLiteral("function19_channel")));
        QVERIFY(!ParamTable::find(QStringLiteral("stream1")));
        QVERIFY(!ParamTable::find(QString()));
    }

    void fieldNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::newRow("offset") << "gnss_offset_x" << "GPS dist_x(mm)";
        QTest::newRow("channel of function 13") << "function13_channel" << "S.BUS Setting 13";
        QTest::newRow("reversal of function 5") << "function5_reversed" << "S.BUS Setting 5 Rev";
        QTest::newRow("port") << "service1_source_port" << "Service 1 source port";
        QTest::newRow("mask") << "subnet_mask" << "Subnet Mask";
    }
    // In English; the window translates them (its own test).
    void fieldNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        const Field *field = ParamTable::find(key);
        QVERIFY(field);
        QCOMPARE(field->name(), english);
    }

    // --- The wire layout ---------------------------------------------------------

    // Each field, set alone to all ones, sets exactly the bits the table
    // gives it, inside its own bytes; together they cover every bit of
    // message 20 and of message 21's header, each bit once.
    void everyPayloadBitBelongsToExactlyOneField_data()
    {
        QTest::addColumn<int>("message");
        QTest::newRow("message 20") << int(MsgId::ParameterBlock);
        QTest::newRow("message 21 header") << int(MsgId::StreamBlock);
    }
    void everyPayloadBitBelongsToExactlyOneField()
    {
        QFETCH(int, message);
        const int size = blockSize(quint16(message));
        // One list per bit of the block, filled with the keys of the fields that set it. Keeping
        // the keys and not just a count lets the failure message name the fields that overlap.
        QVector<QStringList> owners(size * 8);
        for (const Field &field : ParamTable::fields()) {
            if (field.message != message)
                continue;
            DeviceData alone;
            // The value has 32 ones whatever the width of the field, so setValue has to cut it to
            // the field's own bits. Anything that spilled into a neighbour would make the payload
            // differ from the expected one.
            ParamTable::setValue(alone, field, 0xFFFFFFFFll);
            const QByteArray payload = payloadOf(quint16(message), alone);

            QByteArray expected(size, '\0');
            // Only the bytes of this field are replaced, by its mask; all others must be zero.
            // Since payloadOf starts from 0x5A, this also shows that the whole block is written
            // each time.
            expected.replace(field.offset, field.width, bitsOnTheWire(field));
            QVERIFY2(payload == expected, qPrintable(field.key + ": " + payload.toHex(' ')));
            for (int bit = 0; bit < size * 8; ++bit) {
                // Bits are numbered through the block, lowest bit of a byte first: bit 100 is bit
                // 4 of byte 12, as 100 = 12 * 8 + 4.
                if (uchar(payload.at(bit / 8)) & (1u << (bit % 8)))
                    owners[bit] << field.key;
            }
        }
        for (int bit = 0; bit < size * 8; ++bit) {
            // An empty list means a bit no field carries, which would be lost between receiving
            // and sending. Two or more keys mean fields that overwrite each other.
            QVERIFY2(owners.at(bit).size() == 1,
                     qPrintable(QStringLiteral("byte %1 bit %2: %3")
                                    .arg(bit / 8)
                                    .arg(bit % 8)
                                    .arg(owners.at(bit).join(QLatin1Char(',')))));
        }
    }

    // One field at a time, in the record and on the wire: its bytes, its byte
    // order, and the same value read back from them.
    void wireLayout_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("at");
        QTest::addColumn<QByteArray>("bytes");

        // The key also serves as the name of the row, and the position counts from the start of
        // the field's own message. The last two rows therefore start again at 0 and 4, in message
        // 21.
        const auto row = [](const char *key, qint64 value, int at, const QByteArray &bytes) {
            QTest::newRow(key) << QString::fromLatin1(key) << value << at << bytes;
        };
        row("gnss_mounting", 253, 0, QByteArray("\xFD"));
        // -1234 is 0xFB2E in 16 bits and travels with its low byte first: 2E FB.
        row("gnss_offset_x", -1234, 1, QByteArray("\x2E\xFB"));
        row("gnss_offset_y", 2345, 3, QByteArray("\x29\x09"));
        // The length is given because the bytes contain a zero. Without it, QByteArray would stop
        // at the zero and the row would expect nothing.
        row("gnss_offset_z", -32768, 5, QByteArray("\x00\x80", 2));
        row("imu_mounting", 5, 7, QByteArray("\x05"));
        row("imu_offset_x", 32767, 8, QByteArray("\xFF\x7F"));
        row("imu_offset_y", -1, 10, QByteArray("\xFF\xFF"));
        row("imu_offset_z", 77, 12, QByteArray("\x4D\x00", 2));
        row("function1_channel", 0xFF, 14, QByteArray("\xFF"));
        // The channels take one byte per function from byte 14 on, so function 4 lies at 14 + 3 =
        // 17. The value is counted from 0: 6 means channel 7.
        row("function4_channel", 6, 17, QByteArray("\x06"));
        row("function13_channel", 12, 26, QByteArray("\x0C"));
        row("function14_channel", 13, 27, QByteArray("\x0D"));
        row("function18_channel", 17, 31, QByteArray("\x11"));
        row("dhcp", 1, 32, QByteArray("\x01"));
        row("address", 0xC0A80114, 33, QByteArray("\xC0\xA8\x01\x14"));
        row("subnet_mask", 24, 37, QByteArray("\x18"));
        row("gateway", 0x0A000001, 38, QByteArray("\x0A\x00\x00\x01", 4));
        row("service1_type", 2, 42, QByteArray("\x02"));
        row("service2_type", 3, 43, QByteArray("\x03"));
        row("service1_destination", 0x0A000005, 44, QByteArray("\x0A\x00\x00\x05", 4));
        row("service2_destination", 0xAC10030C, 48, QByteArray("\xAC\x10\x03\x0C"));
        row("service1_source_port", 5000, 52, QByteArray("\x88\x13"));
        row("service2_source_port", 5001, 54, QByteArray("\x89\x13"));
        row("service1_destination_port", 65535, 56, QByteArray("\xFF\xFF"));
        row("service2_destination_port", 80, 58, QByteArray("\x50\x00", 2));
        row("function1_reversed", 1, 60, QByteArray("\x01"));
        // Function 13 has bit 12 of the four reversal bytes that start at byte 60. 12 / 8 = 1 and
        // 12 % 8 = 4, so it is bit 4 of byte 61, which is 0x10.
        row("function13_reversed", 1, 61, QByteArray("\x10"));
        row("function18_reversed", 1, 62, QByteArray("\x02"));
        // The value keeps the position of its bits and is not shifted down. In little-endian order
        // it is 00 00 FC FF, so the first byte that is not zero lies at 62.
        row("other_reversal_bits", 0xFFFC0000, 62, QByteArray("\xFC\xFF"));
        row("camera_address", 0xC0A8906C, 0, QByteArray("\xC0\xA8\x90\x6C"));
        row("stream_type", 1, 4, QByteArray("\x01"));
    }
    void wireLayout()
    {
        QFETCH(QString, key);
        QFETCH(qint64, value);
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        const Field *field = ParamTable::find(key);
        QVERIFY(field);

        DeviceData device;
        ParamTable::setValue(device, *field, value);
        QCOMPARE(ParamTable::value(device, *field), value);
        QByteArray expected(blockSize(field->message), '\0');
        expected.replace(at, bytes.size(), bytes);
        const QByteArray payload = payloadOf(field->message, device);
        // Compared as hex text so that a failure prints readable bytes. The expected bytes are
        // written out in the row and do not come from the table, so a wrong offset in the table
        // cannot confirm itself.
        QCOMPARE(payload.toHex(' '), expected.toHex(' '));

        DeviceData back;
        ParamTable::readBlock(field->message, reinterpret_cast<const uchar *>(payload.constData()), back);
        // Goes through the fields of both messages: the one that was set must come back with its
        // value, every other must still be 0. The field is recognised by its address, since find
        // returns a pointer into the table.
        for (const Field &other : ParamTable::fields())
            QCOMPARE(ParamTable::value(back, other), &other == field ? value : 0);
    }

    // The values lie in the record's own members, so that the dispatcher,
    // the live display and the parameter file see what the table sets.
    void valuesLieInTheRecordMembers()
    {
        const DeviceData d = sampleDevice();
        const auto value = [&d](const char *key) {
            const Field *field = ParamTable::find(QString::fromLatin1(key));
            // A key that is not found gives a number none of the checks expects, so a misspelt key
            // fails the comparison instead of dereferencing a null pointer.
            return field ? ParamTable::value(d, *field) : Q_INT64_C(-999999);
        };
        QCOMPARE(value("gnss_offset_x"), qint64(-120));
        QCOMPARE(value("imu_offset_x"), qint64(-32768));
        QCOMPARE(value("function1_channel"), qint64(0xFF));
        QCOMPARE(value("function2_channel"), qint64(16));
        QCOMPARE(value("function18_channel"), qint64(0));
        // The reversal fields each read one bit of 0x80001A05. Its last digit, 5, sets bits 0 and
        // 2: functions 1 and 3 are reversed, function 2 is not.
        QCOMPARE(value("function1_reversed"), qint64(1));
        QCOMPARE(value("function2_reversed"), qint64(0));
        QCOMPARE(value("function3_reversed"), qint64(1));
        // Only bit 31 of the sample lies above the functions. It is returned in its place, and the
        // bits of functions 10, 12 and 13 do not appear in it.
        QCOMPARE(value("other_reversal_bits"), qint64(0x80000000));
        QCOMPARE(value("address"), qint64(0xC0A80114));
        QCOMPARE(value("gateway"), qint64(0xC0A80101));
        QCOMPARE(value("service2_destination"), qint64(0x0A000009));
        QCOMPARE(value("camera_address"), qint64(0xC0A8906C));
        QCOMPARE(value("subnet_mask"), qint64(21));
        QCOMPARE(value("service2_source_port"), qint64(65535));
    }

    // Entries as an operator types them, one payload each.
    void entriesOnTheWire_data()
    {
        QTest::addColumn<QStringList>("entries"); // key=entry
        QTest::addColumn<int>("at");
        QTest::addColumn<QByteArray>("bytes");

        // The form's selector has "None" at index 0, so entry 0 becomes 0xFF and entry 7 becomes
        // channel value 6. The two functions lie side by side in bytes 16 and 17.
        QTest::newRow("function 3 none, function 4 channel 7")
            << QStringList{"function3_channel=0", "function4_channel=7"} << 16 << QByteArray("\xFF\x06");
        QTest::newRow("mask /24") << QStringList{"subnet_mask=255.255.255.0"} << 37 << QByteArray("\x18");
        QTest::newRow("mask /32") << QStringList{"subnet_mask=255.255.255.255"} << 37 << QByteArray("\x20");
        QTest::newRow("mask /24 as the form shows it")
            << QStringList{"subnet_mask=255.255.255.  0"} << 37 << QByteArray("\x18");
        QTest::newRow("address as the form shows it")
            << QStringList{"address=192.168.  1. 20"} << 33 << QByteArray("\xC0\xA8\x01\x14");
        // Both fields live in the same four bytes, so setting the second must keep the bit of the
        // first. Function 1 is bit 0 of byte 60, function 13 bit 4 of byte 61.
        QTest::newRow("functions 1 and 13 reversed")
            << QStringList{"function1_reversed=1", "function13_reversed=1"} << 60
            << QByteArray("\x01\x10\x00\x00", 4);
        QTest::newRow("each destination its own")
            << QStringList{"service1_destination=10.0.0.5", "service2_destination=10.0.0.9"} << 44
            << QByteArray("\x0A\x00\x00\x05\x0A\x00\x00\x09", 8);
        QTest::newRow("port as the form shows it")
            << QStringList{"service1_source_port=80  "} << 52 << QByteArray("\x50\x00", 2);
        // -50 is 0xFFCE in 16 bits, sent as CE FF.
        QTest::newRow("negative offset") << QStringList{"imu_offset_y=-50"} << 10 << QByteArray("\xCE\xFF");
    }
    void entriesOnTheWire()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        DeviceData device;
        for (const QString &entry : entries) {
            // Splits at the first equals sign: the key stands to its left, and everything to its
            // right is passed on as the entry with its blanks, just as the form would hand it
            // over.
            const int equals = entry.indexOf(QLatin1Char('='));
            const Field *field = ParamTable::find(entry.left(equals));
            QVERIFY2(field, qPrintable(entry));
            const ParamTable::Reading reading = ParamTable::read(*field, entry.mid(equals + 1));
            // The value is used only after this check, because a reading with a problem carries no
            // value to rely on.
            QVERIFY2(reading.ok(), qPrintable(entry));
            ParamTable::setValue(device, *field, reading.value);
        }
        QByteArray expected(ParamTable::ParameterBlockSize, '\0');
        expected.replace(at, bytes.size(), bytes);
        QCOMPARE(payloadOf(MsgId::ParameterBlock, device).toHex(' '), expected.toHex(' '));
    }

    // A record with every field at an end of its range goes out and comes
    // back unchanged; the alternating rows catch a field that spills into
    // its neighbour.
    void roundTripAtEdgeValues_data()
    {
        QTest::addColumn<int>("pattern");
        QTest::newRow("every field lowest") << 0;
        QTest::newRow("every field highest") << 1;
        QTest::newRow("alternating, lowest first") << 2;
        QTest::newRow("alternating, highest first") << 3;
    }
    void roundTripAtEdgeValues()
    {
        QFETCH(int, pattern);
        const QVector<Field> &fields = ParamTable::fields();
        // Pattern 0 takes every low end and pattern 1 every high end. Pattern 2 takes the high end
        // at odd positions of the table and pattern 3 at even ones, so between them each field is
        // tried at both ends beside neighbours at the opposite end.
        const auto highAt = [pattern](int index) {
            return pattern == 1 || (pattern == 2 && index % 2 == 1) || (pattern == 3 && index % 2 == 0);
        };
        DeviceData sent;
        for (int index = 0; index < fields.size(); ++index)
            ParamTable::setValue(sent, fields.at(index), edge(fields.at(index), highAt(index)));
        // Patterns 1 and 3 fill the stream text to its capacity, 0 and 2 leave it empty. The empty
        // text matters as well: the text that received already holds must then disappear.
        if (pattern % 2 == 1)
            std::memset(sent.streamText, '~', ParamTable::StreamTextCapacity);

        const QByteArray block = payloadOf(MsgId::ParameterBlock, sent);
        const QByteArray stream = streamPayload(sent);
        // Everything received before is replaced.
        DeviceData received = sampleDevice();
        ParamTable::readBlock(MsgId::ParameterBlock, reinterpret_cast<const uchar *>(block.constData()), received);
        // The length of the message is passed because nothing in it says how long the text is:
        // whatever follows the header is text.
        ParamCodec::readStreamBlock(reinterpret_cast<const uchar *>(stream.constData()), stream.size(), received);

        for (int index = 0; index < fields.size(); ++index) {
            const Field &field = fields.at(index);
            QVERIFY2(ParamTable::value(received, field) == edge(field, highAt(index)), qPrintable(field.key));
        }
        QCOMPARE(QByteArray(received.streamText), QByteArray(sent.streamText));
        // Encoding the received record again catches differences the field values do not show, and
        // has to give the same bytes.
        QCOMPARE(payloadOf(MsgId::ParameterBlock, received), block);
        QCOMPARE(streamPayload(received), stream);
    }

    // Every byte of a controller's message 20 lands in a field of the record
    // and goes out again unchanged: nothing of the block is lost on its way
    // through the console.
    void parameterBlockSurvivesTheRecord_data()
    {
        QTest::addColumn<QByteArray>("received");
        // The bytes start at 0x80 and go up by 37, modulo 256: 80, A5, CA and so on. As 37 is odd,
        // no value repeats within the block, so two swapped bytes cannot go unnoticed.
        QByteArray ascending(ParamTable::ParameterBlockSize, '\0');
        for (int i = 0; i < ascending.size(); ++i)
            ascending[i] = char(0x80 + 37 * i);
        QTest::newRow("a different byte each") << ascending;
        QTest::newRow("all ones") << QByteArray(ParamTable::ParameterBlockSize, '\xFF');
        // Sets just the top bit of each byte. A 16-bit offset reads 0x8080, which is -32640, so a
        // wrong sign extension on the way in or out would change the bytes.
        QTest::newRow("all 0x80") << QByteArray(ParamTable::ParameterBlockSize, '\x80');
    }
    void parameterBlockSurvivesTheRecord()
    {
        QFETCH(QByteArray, received);
        DeviceData device;
        ParamCodec::readParameterBlock(reinterpret_cast<const uchar *>(received.constData()), device);
        // The buffer starts with zeros, and none of the rows contains a zero byte. A byte that
        // writeParameterBlock leaves out therefore shows as a difference.
        QByteArray sent(ParamTable::ParameterBlockSize, '\0');
        ParamCodec::writeParameterBlock(device, reinterpret_cast<uchar *>(sent.data()));
        QCOMPARE(sent.toHex(' '), received.toHex(' '));
    }

    // The worked payload of a whole record, field by field.
    void recordOnTheWire()
    {
        // Checks the payload at offsets written out here, independently of the table. If an offset
        // in the table moved, reading and writing would still agree with each other, but this test
        // would fail.
        const DeviceData device = sampleDevice();
        uchar block[ParamTable::ParameterBlockSize];
        ParamCodec::writeParameterBlock(device, block);
        QCOMPARE(qint8(block[0]), device.gpsInstallation);
        QCOMPARE(le::i16(block + 1), device.gpsOffsetX);
        QCOMPARE(le::i16(block + 3), device.gpsOffsetY);
        QCOMPARE(le::i16(block + 5), device.gpsOffsetZ);
        QCOMPARE(qint8(block[7]), device.imuInstallation);
        QCOMPARE(le::i16(block + 8), device.imuOffsetX);
        QCOMPARE(le::i16(block + 12), device.imuOffsetZ);
        // The channel bytes go out exactly as they lie in the record, 0xFF for "none" included,
        // with no conversion to the numbers shown in the form.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 14), 18),
                 QByteArray(reinterpret_cast<const char *>(device.sbusMap), 18));
        QCOMPARE(block[32], quint8(1));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 33), 4), QByteArray::fromHex("c0a80114"));
        QCOMPARE(block[37], device.subnetPrefixLength);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 38), 4), QByteArray::fromHex("c0a80101"));
        QCOMPARE(block[42], quint8(2));
        QCOMPARE(block[43], quint8(3));
        // The two destinations lie next to each other in bytes 44 to 51, so one comparison covers
        // both addresses and their order.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 44), 8), QByteArray::fromHex("0a0000050a000009"));
        QCOMPARE(le::u16(block + 52), device.sourcePort1);
        QCOMPARE(le::u16(block + 54), device.sourcePort2);
        QCOMPARE(le::u16(block + 56), device.destPort1);
        QCOMPARE(le::u16(block + 58), device.destPort2);
        QCOMPARE(le::u32(block + 60), device.sbusInverseMask);

        uchar stream[ParamCodec::StreamBlockMaxSize];
        const QByteArray text(device.streamText);
        // The return value is the length of the whole message: 4 bytes of camera address, 1 of
        // stream type, then the text without its terminator.
        QCOMPARE(ParamCodec::writeStreamBlock(device, stream), 5 + text.size());
        QCOMPARE(QByteArray(reinterpret_cast<char *>(stream), 5), QByteArray::fromHex("c0a8906c01"));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(stream + 5), text.size()), text);
    }

    // --- The form's entries -------------------------------------------------------

    void read_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("problem");
        QTest::addColumn<qint64>("value"); // when there is no problem

        const int none = int(Problem::None), incomplete = int(Problem::Incomplete),
                  outOfRange = int(Problem::OutOfRange), notAMask = int(Problem::NotAMask);
        // The value is looked at only for rows without a problem; the others pass 0 to fill the
        // column.
        const auto row = [](const char *name, const char *key, const QString &entry, int problem, qint64 value) {
            QTest::newRow(name) << QString::fromLatin1(key) << entry << problem << value;
        };
        // Numbers: decimal, blanks around them allowed.
        row("offset", "gnss_offset_x", "1234", none, 1234);
        row("offset -50 (signed)", "imu_offset_y", "-50", none, -50);
        row("offset blanks both sides", "gnss_offset_z", "  -25 ", none, -25);
        row("offset lowest", "imu_offset_x", "-32768", none, -32768);
        // A whole number outside the range is OutOfRange. Text that is no whole number, such as
        // "1.5", "-" or "12a", is Incomplete, as is an empty entry. The two cases must stay apart,
        // because they tell the operator different things.
        row("offset below", "imu_offset_x", "-32769", outOfRange, 0);
        row("offset above", "gnss_offset_y", "32768", outOfRange, 0);
        row("offset fraction", "gnss_offset_x", "1.5", incomplete, 0);
        row("offset empty", "gnss_offset_x", "", incomplete, 0);
        row("offset only blanks", "gnss_offset_x", "   ", incomplete, 0);
        row("offset lone sign", "gnss_offset_x", "-", incomplete, 0);
        row("offset inner blank", "gnss_offset_x", "1 2", incomplete, 0);
        row("offset letters", "gnss_offset_x", "12a", incomplete, 0);
        row("port as shown", "service1_source_port", "80  ", none, 80);
        row("port blanks both sides", "service2_destination_port", "  80  ", none, 80);
        row("port highest", "service1_destination_port", "65535", none, 65535);
        row("port 65536", "service1_source_port", "65536", outOfRange, 0);
        row("port 70000", "service2_source_port", "70000", outOfRange, 0);
        row("port negative", "service1_source_port", "-1", outOfRange, 0);
        row("port empty", "service1_source_port", "", incomplete, 0);
        // Selectors and boxes: their index or check state.
        row("mounting index", "gnss_mounting", "5", none, 5);
        // A combo box in Qt reports index -1 when nothing is selected. That must not be taken for
        // a value.
        row("mounting without selection", "imu_mounting", "-1", outOfRange, 0);
        row("reversal box ticked", "function7_reversed", "1", none, 1);
        row("reversal box cleared", "function7_reversed", "0", none, 0);
        row("DHCP on", "dhcp", "1", none, 1);
        // Channels: index 0 is "None".
        row("channel index 0", "function1_channel", "0", none, 0xFF);
        row("channel index 1", "function2_channel", "1", none, 0);
        row("channel index 18", "function13_channel", "18", none, 17);
        // The index is checked before it is turned into a byte. 256 - 1 = 255 would otherwise give
        // 0xFF, the mark for "None", and a wrong index would silently switch the function off.
        row("channel index 256", "function13_channel", "256", outOfRange, 0);
        row("channel index -1", "function13_channel", "-1", outOfRange, 0);
        // Addresses.
        row("address", "service1_destination", "10.0.0.5", none, 0x0A000005);
        row("address as shown", "address", "192.168.  1. 20", none, 0xC0A80114);
        row("address with blanks", "gateway", " 10 . 0 . 0 . 1 ", none, 0x0A000001);
        // The value is 4294967295 and not -1, which is why values are carried as 64-bit signed
        // numbers: they hold all addresses as well as the negative offsets.
        row("address highest", "camera_address", "255.255.255.255", none, 0xFFFFFFFF);
        row("address half typed", "address", "192.168.", incomplete, 0);
        row("address two parts", "address", "10.1", incomplete, 0);
        row("address five parts", "address", "1.2.3.4.5", incomplete, 0);
        row("address letter", "address", "1.x.3.4", incomplete, 0);
        // An octet above 255 makes the address Incomplete, not OutOfRange; the latter is reported
        // for plain numbers and indexes.
        row("address octet 256", "address", "192.168.1.256", incomplete, 0);
        row("address empty", "gateway", "", incomplete, 0);
        // The subnet mask: the length of its prefix.
        row("mask /24", "subnet_mask", "255.255.255.0", none, 24);
        row("mask /24 as shown", "subnet_mask", "255.255.255.  0", none, 24);
        // Two full octets give 16 ones, and 128 adds one more: the prefix is 17.
        row("mask /17", "subnet_mask", "255.255.128.0", none, 17);
        row("mask /32", "subnet_mask", "255.255.255.255", none, 32);
        row("mask /0", "subnet_mask", "0.0.0.0", none, 0);
        row("mask with a hole", "subnet_mask", "255.255.0.255", notAMask, 0);
        row("mask with a gap", "subnet_mask", "255.0.255.0", notAMask, 0);
        row("mask lowest bit only", "subnet_mask", "0.0.0.1", notAMask, 0);
        // The entry is read as an address first, so a half-typed mask is Incomplete and not
        // NotAMask.
        row("mask half typed", "subnet_mask", "255.255", incomplete, 0);
    }
    void read()
    {
        QFETCH(QString, key);
        QFETCH(QString, entry);
        QFETCH(int, problem);
        QFETCH(qint64, value);
        const Field *field = ParamTable::find(key);
        QVERIFY(field);
        const ParamTable::Reading reading = ParamTable::read(*field, entry);
        QCOMPARE(problemName(int(reading.problem)), problemName(problem));
        QCOMPARE(reading.ok(), problem == int(Problem::None));
        if (reading.ok())
            QCOMPARE(reading.value, value);
    }

    // What the form shows for a value reads back as that value.
    void shownEntriesReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text"); // null: a selector's or a box's index
        QTest::addColumn<int>("index");

        const auto row = [](const char *name, const char *key, qint64 value, const QString &text, int index) {
            QTest::newRow(name) << QString::fromLatin1(key) << value << text << index;
        };
        // Ports are filled up with blanks on the right to four characters, and a port of five
        // digits is shown in full. The entry has to be accepted with these blanks.
        row("port 80", "service1_source_port", 80, "80  ", 0);
        row("port 14550", "service2_destination_port", 14550, "14550", 0);
        row("port 0", "service1_destination_port", 0, "0   ", 0);
        row("offset", "gnss_offset_x", -1234, "-1234", 0);
        row("address", "address", 0xC0A80114, "192.168.  1. 20", 0);
        row("address zero", "gateway", 0, "  0.  0.  0.  0", 0);
        row("mask /0", "subnet_mask", 0, "  0.  0.  0.  0", 0);
        row("mask /24", "subnet_mask", 24, "255.255.255.  0", 0);
        row("mask /32", "subnet_mask", 32, "255.255.255.255", 0);
        // A null string marks rows that are shown by index. It has to be QString() and not "",
        // because the test tells the two kinds apart with isNull.
        row("channel none", "function1_channel", 0xFF, QString(), 0);
        row("channel 1", "function1_channel", 0, QString(), 1);
        row("channel 18", "function13_channel", 17, QString(), 18);
        row("reversed", "function2_reversed", 1, QString(), 1);
        row("DHCP on", "dhcp", 1, QString(), 1);
        row("mounting", "gnss_mounting", 5, QString(), 5);
    }
    void shownEntriesReadBack()
    {
        QFETCH(QString, key);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QFETCH(int, index);
        const Field *field = ParamTable::find(key);
        QVERIFY(field);
        QString entry;
        // Selectors and boxes hand over their index as text, so both kinds of widget end up in the
        // same read call below.
        if (text.isNull()) {
            QCOMPARE(ParamTable::entryIndex(*field, value), index);
            entry = QString::number(index);
        } else {
            QCOMPARE(ParamTable::entryText(*field, value), text);
            entry = text;
        }
        const ParamTable::Reading reading = ParamTable::read(*field, entry);
        QCOMPARE(problemName(int(reading.problem)), problemName(0));
        QCOMPARE(reading.value, value);
    }

    void everyMaskShownReadsBackToItsLength()
    {
        const Field *mask = ParamTable::find(QStringLiteral("subnet_mask"));
        QVERIFY(mask);
        for (int length = 0; length <= 32; ++length) {
            const ParamTable::Reading reading = ParamTable::read(*mask, ParamTable::entryText(*mask, length));
            QVERIFY(reading.ok());
            QCOMPARE(reading.value, qint64(length));
        }
    }

    // Values no widget can take, shown as near as the form gets.
    void valuesBeyondTheForm_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        // Prefixes above 32 are shown as the longest mask. Reading that entry gives 32 and not 40,
        // so this direction alone loses the value; the test therefore checks only what is shown.
        QTest::newRow("prefix 40") << "subnet_mask" << qint64(40) << "255.255.255.255" << 0;
        QTest::newRow("prefix 255") << "subnet_mask" << qint64(255) << "255.255.255.255" << 0;
        QTest::newRow("DHCP byte 7 ticks the box") << "dhcp" << qint64(7) << QString() << 1;
        // The byte is taken as signed, 253 - 256 = -3, which no entry of a selector has.
        QTest::newRow("mounting code 253 as a signed byte") << "gnss_mounting" << qint64(253) << QString() << -3;
    }
    void valuesBeyondTheForm()
    {
        QFETCH(QString, key);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QFETCH(int, index);
        const Field *field = ParamTable::find(key);
        QVERIFY(field);
        if (text.isNull())
            QCOMPARE(ParamTable::entryIndex(*field, value), index);
        else
            QCOMPARE(ParamTable::entryText(*field, value), text);
    }

    void masksAndPrefixes()
    {
        // The end of the range needs care: a 32-bit value shifted by 32 - 0 = 32 places is
        // undefined in C++, so length 0 cannot come from a plain shift.
        QCOMPARE(ParamTable::maskOf(0), 0u);
        QCOMPARE(ParamTable::maskOf(1), 0x80000000u);
        QCOMPARE(ParamTable::maskOf(24), 0xFFFFFF00u);
        QCOMPARE(ParamTable::maskOf(32), 0xFFFFFFFFu);
        // Lengths above 32 give the full mask, which is what the form shows for a prefix of 40.
        QCOMPARE(ParamTable::maskOf(40), 0xFFFFFFFFu);
        for (int length = 0; length <= 32; ++length)
            QCOMPARE(prefixText(ParamTable::prefixOf(ParamTable::maskOf(length))), QString::number(length));
        QCOMPARE(prefixText(ParamTable::prefixOf(0xFFFF00FFu)), QStringLiteral("none"));
        QCOMPARE(prefixText(ParamTable::prefixOf(0x00000001u)), QStringLiteral("none"));
        // This number has 31 ones in a row, but the top bit is clear. Counting ones alone would
        // wrongly call it a prefix of 31.
        QCOMPARE(prefixText(ParamTable::prefixOf(0x7FFFFFFFu)), QStringLiteral("none"));
    }

    // --- The stream text ---------------------------------------------------------

    void streamLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        // An empty text is one empty line, not an empty list, just as a break at the end adds an
        // empty line. Joining the lines with breaks thus gives back the text.
        QTest::newRow("empty") << QByteArray() << QStringList{""};
        QTest::newRow("one line") << QByteArray("rtsp://a") << QStringList{"rtsp://a"};
        QTest::newRow("empty middle line") << QByteArray("a\n\nc") << QStringList{"a", "", "c"};
        QTest::newRow("trailing line break") << QByteArray("a\n") << QStringList{"a", ""};
        QTest::newRow("five lines") << QByteArray("1\n2\n3\n4\n5") << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("8-bit characters") << QByteArray("caf\xe9") << QStringList{QString::fromLatin1("caf\xe9")};
    }
    void streamLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        DeviceData device;
        ParamTable::setStreamText(device, text);
        QCOMPARE(ParamTable::streamLines(device), lines);
    }

    void streamLinesStopAtTheAreaEnd()
    {
        DeviceData device;
        // Fills the whole array, so no terminator is left in it. streamLines must then stop by
        // itself after 384 characters and not run on into the members behind.
        std::memset(device.streamText, 'x', sizeof device.streamText);
        QCOMPARE(ParamTable::streamLines(device), QStringList{QString(384, QLatin1Char('x'))});
    }

    void setStreamTextLeavesNoRemains()
    {
        DeviceData device;
        // A long text comes first so that the short one has something to cover. Copying only "ab"
        // and a terminator would leave the remaining 'l' behind it.
        ParamTable::setStreamText(device, QByteArray(384, 'l'));
        ParamTable::setStreamText(device, "ab");
        QCOMPARE(QByteArray(device.streamText), QByteArray("ab"));
        QVERIFY(std::all_of(device.streamText + 2, std::end(device.streamText), [](char c) { return c == 0; }));
        // Cut to what the record keeps, its terminator kept.
        ParamTable::setStreamText(device, QByteArray(500, 'm'));
        QCOMPARE(QByteArray(device.streamText), QByteArray(384, 'm'));
    }

    void readStreams_data()
    {
        QTest::addColumn<QStringList>("editors");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("problem");
        QTest::addColumn<bool>("cut");
        const int none = int(Problem::None);
        QTest::newRow("first editor only") << QStringList{"12345678", "", "", ""} << QByteArray("12345678") << none
                                           << false;
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << QByteArray() << none << false;
        // The editors are joined with line breaks, which gives "a\nb\n\n\n\n". All breaks at the
        // end are then removed, whether they come from the text or from the empty editors behind
        // it.
        QTest::newRow("line break ending the last text") << QStringList{"a", "b\n\n", "", ""} << QByteArray("a\nb")
                                                         << none << false;
        QTest::newRow("inner breaks stay") << QStringList{"a", "", "c\nd", ""} << QByteArray("a\n\nc\nd") << none
                                           << false;
        // Only line breaks are removed at the end; other characters, a carriage return among them,
        // are part of the text.
        QTest::newRow("carriage return stays") << QStringList{"a\r", "", "", ""} << QByteArray("a\r") << none
                                               << false;
        QTest::newRow("lines beyond the editors") << QStringList{"1", "2", "3", "4", "5", "6"}
                                                  << QByteArray("1\n2\n3\n4\n5\n6") << none << false;
        QTest::newRow("8-bit characters") << QStringList{QString::fromLatin1("caf\xe9")} << QByteArray("caf\xe9")
                                          << none << false;
        QTest::newRow("outside Latin-1") << QStringList{QStringLiteral("流"), "", "", ""} << QByteArray()
                                         << int(Problem::NotLatin1) << false;
        // The record holds the text as a terminated string, so a zero inside would cut off
        // everything behind it. It is refused as NotLatin1, although the character exists in
        // Latin-1.
        QTest::newRow("a zero character") << QStringList{QString(QChar(0)) + "a"} << QByteArray()
                                          << int(Problem::NotLatin1) << false;
        QTest::newRow("fits exactly") << QStringList{QString(384, 's')} << QByteArray(384, 's') << none << false;
        QTest::newRow("one too many") << QStringList{QString(385, 's')} << QByteArray(384, 's') << none << true;
        // 300 characters, one line break and 83 more make 384, so the second text loses 217
        // characters. Cutting is reported through the flag alone; the problem stays None and the
        // shortened text can be used.
        QTest::newRow("far too long, over several editors")
            << QStringList{QString(300, 's'), QString(300, 't')} << QByteArray(300, 's') + '\n' + QByteArray(83, 't')
            << none << true;
    }
    void readStreams()
    {
        QFETCH(QStringList, editors);
        QFETCH(QByteArray, text);
        QFETCH(int, problem);
        QFETCH(bool, cut);
        const ParamTable::StreamReading reading = ParamTable::readStreams(editors);
        QCOMPARE(problemName(int(reading.problem)), problemName(problem));
        QCOMPARE(reading.cut, cut);
        // With a problem there is no text to use, so the rest is checked only for rows without
        // one.
        if (reading.problem == Problem::None) {
            QCOMPARE(reading.text, text);
            // What goes out as message 21: the header, then the text alone.
            DeviceData device = sampleDevice();
            ParamTable::setStreamText(device, reading.text);
            const QByteArray payload = streamPayload(device);
            QCOMPARE(payload.size(), ParamTable::StreamHeaderSize + text.size());
            QCOMPARE(payload.mid(ParamTable::StreamHeaderSize), text);
        }
    }

    void streamLineNames()
    {
        // Lines are counted from 1. Names up to the fourth line have no blank before the number,
        // but the fifth has one, so the two forms must not be unified without changing the
        // expected names.
        QCOMPARE(ParamTable::streamLineName(1), QStringLiteral("Stream1"));
        QCOMPARE(ParamTable::streamLineName(4), QStringLiteral("Stream4"));
        QCOMPARE(ParamTable::streamLineName(5), QStringLiteral("Stream 5"));
    }

    // --- Whole records --------------------------------------------------------------

    // Every parameter, the stream text too, and nothing else.
    void copyParametersTakesEveryFieldAndNothingElse()
    {
        const DeviceData from = sampleDevice();
        DeviceData to;
        // Fills all but the last byte, so the old text is as long as it can be and still
        // terminated. The copied text is shorter, and the check further down looks for any 'q'
        // left behind it.
        std::memset(to.streamText, 'q', sizeof to.streamText - 1);
        // These members are not parameters. They are given values other than zero so that an
        // assignment of the whole record, which would replace them with those of from, does not
        // pass.
        to.systemType = 9;
        to.controllerVersion = 15;
        to.frameSequence = 1234;
        to.gimbalRoll = 1.5f;
        to.sbusChannels[3] = -7;
        ParamTable::copyParameters(from, to);
        QCOMPARE(payloadOf(MsgId::ParameterBlock, to), payloadOf(MsgId::ParameterBlock, from));
        QCOMPARE(streamPayload(to), streamPayload(from));
        QVERIFY(std::all_of(to.streamText + std::strlen(from.streamText), std::end(to.streamText),
                            [](char c) { return c == 0; }));
        QCOMPARE(int(to.systemType), 9);
        QCOMPARE(int(to.controllerVersion), 15);
        QCOMPARE(int(to.frameSequence), 1234);
        QCOMPARE(to.gimbalRoll, 1.5f);
        QCOMPARE(int(to.sbusChannels[3]), -7);

        // Exotic values come along exactly: a prefix no mask has, mapped
        // functions beyond the form's, reversal bits above the functions.
        DeviceData exotic = from;
        exotic.subnetPrefixLength = 40;
        exotic.sbusMap[17] = 254;
        // Bits 0 and 13 to 31 are set: functions 1 and 14 to 18 are reversed, and every bit above
        // the functions is set too.
        exotic.sbusInverseMask = 0xFFFFE001u;
        exotic.dhcpEnabled = 7;
        ParamTable::copyParameters(exotic, to);
        QCOMPARE(payloadOf(MsgId::ParameterBlock, to), payloadOf(MsgId::ParameterBlock, exotic));
    }

    // Setting a field changes its own bits and no other: an edit of one
    // widget leaves everything else as the controller sent it.
    void setValueTouchesOnlyItsField()
    {
        const DeviceData base = sampleDevice();
        for (const Field &field : ParamTable::fields()) {
            DeviceData changed = base;
            // Picks an end of the range that differs from the present value, so that the call
            // really changes something. gnss_offset_z is 32767 in the sample, its highest value,
            // so it is set to -32768.
            const qint64 other = ParamTable::value(base, field) == field.high ? field.low : field.high;
            ParamTable::setValue(changed, field, other);
            QCOMPARE(ParamTable::value(changed, field), other);
            const QByteArray before = payloadOf(field.message, base), after = payloadOf(field.message, changed);
            QByteArray allowed(before.size(), '\0');
            allowed.replace(field.offset, field.width, bitsOnTheWire(field));
            for (int i = 0; i < before.size(); ++i) {
                const uchar differs = uchar(before.at(i) ^ after.at(i));
                // The XOR has a one wherever a bit changed. Masking out the field's own bits must
                // leave nothing, which is stricter than comparing bytes: the reversal fields share
                // theirs with others.
                QVERIFY2((differs & ~uchar(allowed.at(i))) == 0,
                         qPrintable(QStringLiteral("%1 changed byte %2").arg(field.key).arg(i)));
            }
            QCOMPARE(QByteArray(changed.streamText), QByteArray(base.streamText));
        }
    }

    void streamLogLine()
    {
        // The lines are joined with semicolons. An empty line keeps its place between two of them,
        // and a character outside Latin-1 becomes a question mark.
        QCOMPARE(ParamCodec::streamLogLine({"a", "", QString::fromLatin1("\xe9"), QStringLiteral("流")}),
                 QString::fromLatin1("a;;\xe9;?"));
    }

    void identityTexts()
    {
        const quint8 address[4] = {192, 168, 1, 20};
        // Each octet is set right-aligned in three places, the same form in which the address
        // entries are shown and read back.
        QCOMPARE(ParamCodec::ipv4Text(address), QStringLiteral("192.168.  1. 20"));
        // The last digit of the number goes behind the point: 15 becomes 1.5 and 123 becomes 12.3.
        QCOMPARE(ParamCodec::versionText(15), QStringLiteral("V1.5"));
        QCOMPARE(ParamCodec::versionText(123), QStringLiteral("V12.3"));
        // Short numbers are filled up with a blank on the right to two characters; longer ones
        // such as 200 are not cut.
        QCOMPARE(ParamCodec::modelNumberText(3), QStringLiteral("3 "));
        QCOMPARE(ParamCodec::modelNumberText(200), QStringLiteral("200"));
    }
};

// Supplies main for this test program. The moc output follows because the class with Q_OBJECT is
// defined in this source file.
QTEST_MAIN(TestParamTable)

#include "tst_paramtable.moc"
