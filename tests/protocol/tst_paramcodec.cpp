// Conversions of the parameter block between form values and payload bytes,
// without a window.

#include <QtTest>
#include <cstring>

#include "bytes.h"
#include "devicedata.h"
#include "paramcodec.h"

namespace {

// Copies the octets, so the result stays valid after the by-value array is gone, and QCOMPARE can
// print both sides on a mismatch.
QByteArray bytes(std::array<quint8, 4> octets)
{
    return QByteArray(reinterpret_cast<const char *>(octets.data()), 4);
}

// A device block with a distinct value in every field the form shows.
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
    // Every third entry, starting at 0, is 0xFF for no channel; the others count down, so k = 1
    // gives 16 and k = 2 gives 15. Only the 13 entries the form shows are set here.
    for (int k = 0; k < 13; ++k)
        d.sbusMap[k] = quint8(k % 3 == 0 ? 0xFF : 17 - k);
    // Sets bits 0, 2, 9, 11 and 12, all within the 13 inversion switches of the form, so the form
    // can carry the mask without loss.
    d.sbusInverseMask = 0x1A05;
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
    // Three lines with an empty one in the middle. The empty line has to keep its place, or the
    // third text would move to the second editor.
    std::strcpy(d.streamText, "rtsp://192.168.144.108:554/main\n\nrtsp://x/3");
    return d;
}

QByteArray parameterPayload(const DeviceData &device)
{
    // The writer fills a buffer owned by the caller, so the array must have the full block size
    // before its pointer is handed over.
    QByteArray payload(ParamCodec::ParameterBlockSize, '\0');
    ParamCodec::writeParameterBlock(device, reinterpret_cast<uchar *>(payload.data()));
    return payload;
}

QByteArray streamPayload(const DeviceData &device)
{
    // The stream block has a variable length: the buffer is sized for the longest one, then cut to
    // the length the writer returns. Without the cut, the unused tail would take part in every
    // comparison.
    QByteArray payload(ParamCodec::StreamBlockMaxSize, '\0');
    payload.truncate(ParamCodec::writeStreamBlock(device, reinterpret_cast<uchar *>(payload.data())));
    return payload;
}

// Bytes at which two payloads differ.
QList<int> differingBytes(const QByteArray &a, const QByteArray &b)
{
    // Runs to the longer length and counts each position past the shorter array's end as a
    // difference, so arrays of 3 and 5 bytes differ at least at 3 and 4. The size checks come
    // first in the condition and keep at() within range.
    QList<int> at;
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a.at(i) != b.at(i))
            at << i;
    }
    return at;
}

} // namespace

// QTest::addColumn and QFETCH need the record as a metatype. The macro has to stand at global
// scope and ahead of the first use in a data function.
Q_DECLARE_METATYPE(DeviceData)

class TestParamCodec : public QObject
{
    Q_OBJECT

private slots:
    // Blanks around a number are accepted because the form pads its texts. Anything else that is
    // not a whole number gives 0 rather than its leading digits: "12a" is 0, not 12.
    void number_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "1234" << qint64(1234);
        QTest::newRow("padded as shown") << "80  " << qint64(80);
        QTest::newRow("blanks both sides") << "  -25 " << qint64(-25);
        QTest::newRow("fraction") << "1.5" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("inner blank") << "1 2" << qint64(0);
        QTest::newRow("letters") << "12a" << qint64(0);
        // The result is not narrowed to a field's width here; 70000 comes back whole although it
        // does not fit in 16 bits.
        QTest::newRow("beyond 16 bits") << "70000" << qint64(70000);
    }
    void number()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(ParamCodec::number(text), value);
    }

    // Each part is converted by itself: a missing or malformed part becomes 0 and leaves its
    // neighbours alone, so "1.x.3.4" gives 1, 0, 3, 4.
    void octets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << "10.0.0.5" << QByteArray::fromHex("0a000005");
        QTest::newRow("padded as shown") << "192.168.  1. 20" << QByteArray::fromHex("c0a80114");
        QTest::newRow("missing parts") << "10.1" << QByteArray::fromHex("0a010000");
        QTest::newRow("malformed part") << "1.x.3.4" << QByteArray::fromHex("01000304");
        // A part above 255 is reduced to its low 8 bits, not clamped: 256 gives 0 and 257 gives 1.
        QTest::newRow("low 8 bits") << "256.257.1.1" << QByteArray::fromHex("00010101");
        QTest::newRow("empty") << "" << QByteArray(4, '\0');
    }
    void octets()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes(ParamCodec::octets(text)), expected);
    }

    void prefixLength_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("length");
        QTest::newRow("/24") << "255.255.255.0" << 24;
        // Only the leading one bits count. The first octet gives 8, the zero octet ends the run,
        // and the later 255 adds nothing.
        QTest::newRow("gap stops the count") << "255.0.255.0" << 8;
        QTest::newRow("/32") << "255.255.255.255" << 32;
        QTest::newRow("/0") << "0.0.0.0" << 0;
        // Two full octets give 16 and the top bit of 128 adds one more.
        QTest::newRow("/17") << "255.255.128.0" << 17;
        QTest::newRow("padded /24 as shown") << "255.255.255.  0" << 24;
    }
    void prefixLength()
    {
        QFETCH(QString, mask);
        QFETCH(int, length);
        QCOMPARE(int(ParamCodec::prefixLength(mask)), length);
    }

    // Covers both ends, 0 and 32. The mask text is padded with blanks, so this also checks that
    // the reader accepts the writer's own padding.
    void maskTextReadsBackToItsLength()
    {
        for (int length = 0; length <= 32; ++length)
            QCOMPARE(int(ParamCodec::prefixLength(ParamCodec::subnetMaskText(quint8(length)))), length);
    }

    void subnetMaskText_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "  0.  0.  0.  0";
        QTest::newRow("24") << 24 << "255.255.255.  0";
        QTest::newRow("32") << 32 << "255.255.255.255";
        // Lengths above 32 are shown as the full mask. That text reads back as 32, so such a
        // length cannot be recovered from the form alone.
        QTest::newRow("above 32") << 40 << "255.255.255.255";
        QTest::newRow("255") << 255 << "255.255.255.255";
    }
    void subnetMaskText()
    {
        QFETCH(int, length);
        QFETCH(QString, text);
        QCOMPARE(ParamCodec::subnetMaskText(quint8(length)), text);
    }

    // Address parts are right-aligned in three places, ports left-aligned in four and model
    // numbers in two. Longer values run over the width instead of being cut, as 14550 does.
    // Versions count tenths: 123 is V12.3.
    void displayFormats()
    {
        const quint8 address[4] = {192, 168, 1, 20};
        QCOMPARE(ParamCodec::ipv4Text(address), QStringLiteral("192.168.  1. 20"));
        QCOMPARE(ParamCodec::portText(80), QStringLiteral("80  "));
        QCOMPARE(ParamCodec::portText(14550), QStringLiteral("14550"));
        QCOMPARE(ParamCodec::versionText(15), QStringLiteral("V1.5"));
        QCOMPARE(ParamCodec::versionText(123), QStringLiteral("V12.3"));
        QCOMPARE(ParamCodec::modelNumberText(3), QStringLiteral("3 "));
        QCOMPARE(ParamCodec::modelNumberText(200), QStringLiteral("200"));
    }

    // Index 0 of the selection means no channel and stands for 0xFF in the block; any other index
    // is the zero-based entry plus one, so entry 17 is index 18. The test checks both directions
    // with the same rows.
    void sbusChannel_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("index");
        QTest::newRow("no channel") << 0xFF << 0;
        QTest::newRow("channel 1") << 0 << 1;
        QTest::newRow("channel 18") << 17 << 18;
    }
    void sbusChannel()
    {
        QFETCH(int, entry);
        QFETCH(int, index);
        QCOMPARE(ParamCodec::sbusMapIndex(quint8(entry)), index);
        QCOMPARE(int(ParamCodec::channel(index)), entry);
    }

    void splitStreamText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        // An empty text still yields one empty line, not an empty list.
        QTest::newRow("empty") << QByteArray() << QStringList{""};
        QTest::newRow("one line") << QByteArray("rtsp://a") << QStringList{"rtsp://a"};
        QTest::newRow("empty middle line") << QByteArray("a\n\nc") << QStringList{"a", "", "c"};
        QTest::newRow("five lines") << QByteArray("1\n2\n3\n4\n5") << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("8-bit characters") << QByteArray("caf\xe9") << QStringList{QString::fromLatin1("caf\xe9")};
    }
    void splitStreamText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        // The area starts zeroed and the rows are far shorter than 384 bytes, so a zero byte
        // follows each copied text and ends it.
        char area[384] = {};
        std::memcpy(area, text.constData(), size_t(text.size()));
        QCOMPARE(ParamCodec::splitStreamText(area, 384), lines);
    }

    void splitStreamTextStopsAtTheAreaEnd()
    {
        // The area has no terminating zero, and the 8 bytes behind it hold the same letter. A
        // reader that ran past the given size would return more than 384 characters and fail the
        // comparison.
        char area[384 + 8];
        std::memset(area, 'x', sizeof area);
        QCOMPARE(ParamCodec::splitStreamText(area, 384), QStringList{QString(384, QLatin1Char('x'))});
    }

    // The editors are joined with line breaks and the breaks at the end are then removed, so
    // unused editors at the end leave no trace, while an empty one in the middle keeps its line.
    void joinedStreamText_data()
    {
        QTest::addColumn<QStringList>("editors");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("first editor only") << QStringList{"12345678", "", "", ""} << QByteArray("12345678");
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << QByteArray();
        // Both the breaks typed after b and those that join the two empty editors disappear.
        QTest::newRow("line break ending the last text") << QStringList{"a", "b\n\n", "", ""} << QByteArray("a\nb");
        QTest::newRow("inner breaks stay") << QStringList{"a", "", "c\nd", ""} << QByteArray("a\n\nc\nd");
        QTest::newRow("carriage return stays") << QStringList{"a\r", "", "", ""} << QByteArray("a\r");
        // The text is sent as Latin-1, and a character outside that set becomes a question mark.
        QTest::newRow("outside Latin-1") << QStringList{QStringLiteral("流"), "", "", ""} << QByteArray("?");
    }
    void joinedStreamText()
    {
        QFETCH(QStringList, editors);
        QFETCH(QByteArray, text);
        QCOMPARE(ParamCodec::joinedStreamText(editors), text);
    }

    // In the log the editors are separated by semicolons. The empty second editor still gets its
    // place, which shows as two semicolons in a row.
    void streamLogLine()
    {
        QCOMPARE(ParamCodec::streamLogLine({"a", "", QString::fromLatin1("\xe9"), QStringLiteral("流")}),
                 QString::fromLatin1("a;;\xe9;?"));
    }

    // The text is limited to 384 bytes, and the cut flag must be raised from 385 on, not at the
    // exact fit.
    void streamBlockCutsOverlongText_data()
    {
        QTest::addColumn<int>("textLength");
        QTest::addColumn<int>("sentLength");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits exactly") << 384 << 384 << false;
        QTest::newRow("one too many") << 385 << 384 << true;
        QTest::newRow("far too long") << 2000 << 384 << true;
    }
    void streamBlockCutsOverlongText()
    {
        QFETCH(int, textLength);
        QFETCH(int, sentLength);
        QFETCH(bool, cut);
        ParameterForm form;
        form.streams = QStringList{QString(textLength, QLatin1Char('s')), "", "", ""};
        // The buffer is longer than the block and filled with 0x55, so that a write past the
        // returned length can be seen.
        QByteArray payload(ParamCodec::StreamBlockMaxSize + 8, '\x55');
        const ParamCodec::UploadRecord upload = ParamCodec::recordFromForm(form);
        // The returned length includes the 5 header bytes in front of the text: 389 for each row
        // here.
        QCOMPARE(ParamCodec::writeStreamBlock(upload.record, reinterpret_cast<uchar *>(payload.data())),
                 5 + sentLength);
        QCOMPARE(upload.textCut, cut);
        QCOMPARE(payload.mid(5, sentLength), QByteArray(sentLength, 's'));
        // Everything behind the sent bytes must still hold the fill value.
        QCOMPARE(payload.mid(5 + sentLength), QByteArray(payload.size() - 5 - sentLength, '\x55'));
    }

    // Every byte of a device's message 20 lands in a field of the record and
    // goes out again unchanged: nothing of the block is lost on its way
    // through the console.
    void parameterBlockSurvivesTheRecord()
    {
        uchar received[ParamCodec::ParameterBlockSize];
        // The step 37 is odd, so the byte values repeat only after 256 positions: 0x80, 0xA5, 0xCA
        // and so on. Two exchanged bytes therefore show up.
        for (int i = 0; i < ParamCodec::ParameterBlockSize; ++i)
            received[i] = uchar(0x80 + 37 * i);
        DeviceData device;
        ParamCodec::readParameterBlock(received, device);
        // Starts at zero, and none of the first 128 values of the pattern is zero, so a byte the
        // writer skips there is reported as a difference.
        uchar sent[ParamCodec::ParameterBlockSize] = {};
        ParamCodec::writeParameterBlock(device, sent);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(sent), sizeof sent),
                 QByteArray(reinterpret_cast<char *>(received), sizeof received));
    }

    // Device blocks holding values no widget can show.
    void uploadKeepsWhatTheFormCannotShow_data()
    {
        QTest::addColumn<DeviceData>("device");
        const DeviceData base = sampleDevice();
        // Every row starts from a fresh copy of the sample record and applies its one change, so
        // rows cannot influence each other. The parameter is auto because each lambda has its own
        // type.
        const auto row = [&](const char *name, auto change) {
            DeviceData d = base;
            change(d);
            QTest::newRow(name) << d;
        };
        row("as the form shows it", [](DeviceData &) {});
        row("GNSS mounting 5", [](DeviceData &d) { d.gpsInstallation = 5; });
        row("GNSS mounting -1", [](DeviceData &d) { d.gpsInstallation = -1; });
        row("IMU mounting 30", [](DeviceData &d) { d.imuInstallation = 30; });
        row("service types 4 and 255", [](DeviceData &d) { d.serviceType1 = 4, d.serviceType2 = 255; });
        row("stream type 2", [](DeviceData &d) { d.streamType = 2; });
        row("S.BUS entries 18 and 254", [](DeviceData &d) { d.sbusMap[0] = 18, d.sbusMap[12] = 254; });
        // The form shows 13 map entries; these are the five behind them, indexes 13 to 17.
        row("functions 14 to 18 mapped", [](DeviceData &d) {
            for (int k = 13; k < 18; ++k)
                d.sbusMap[k] = quint8(k);
        });
        // The mask also keeps bit 0 set, so a visible switch and the hidden upper bits have to
        // survive together.
        row("inversion bits 13 to 31", [](DeviceData &d) { d.sbusInverseMask = 0xFFFFE001u; });
        row("prefix 40", [](DeviceData &d) { d.subnetPrefixLength = 40; });
        row("six stream lines", [](DeviceData &d) { std::strcpy(d.streamText, "l1\nl2\nl3\nl4\nl5\nl6"); });
        // Joining editor texts drops a break at the end, so this block comes back unchanged only
        // if the unedited text is taken from the device.
        row("trailing line break", [](DeviceData &d) { std::strcpy(d.streamText, "a\n"); });
        // Fills the whole 384 bytes, which leaves no terminating zero within that length. The text
        // must still count as fitting, not as cut.
        row("384-byte text", [](DeviceData &d) { std::memset(d.streamText, 's', 384); });
    }
    void uploadKeepsWhatTheFormCannotShow()
    {
        QFETCH(DeviceData, device);
        // The form as first shown is the reference for what the user changed. A value that equals
        // it is taken from the device record, even where the form could not display that record's
        // value.
        const ParameterForm shown = ParamCodec::shownForm(device);

        // Passing the same form as edited and shown means no edit at all, so both payloads must
        // match the device's byte for byte.
        const ParamCodec::UploadRecord unchanged = ParamCodec::uploadRecord(shown, shown, device);
        QCOMPARE(parameterPayload(unchanged.record), parameterPayload(device));
        QCOMPARE(streamPayload(unchanged.record), streamPayload(device));
        QVERIFY(!unchanged.textCut);

        ParameterForm edited = shown;
        // The first offset sits in bytes 1 and 2, low byte first. It goes from -120 (88 FF) to
        // 1234 (D2 04), so both bytes change and both positions must be listed.
        edited.gpsOffset[0] = QStringLiteral("1234");
        const ParamCodec::UploadRecord offset = ParamCodec::uploadRecord(edited, shown, device);
        QCOMPARE(differingBytes(parameterPayload(offset.record), parameterPayload(device)), (QList<int>{1, 2}));
        QCOMPARE(le::i16(reinterpret_cast<const uchar *>(parameterPayload(offset.record).constData()) + 1), qint16(1234));
        QCOMPARE(streamPayload(offset.record), streamPayload(device));

        // An edited stream editor: its line changes, the lines beyond the
        // fourth follow unchanged, the header stays.
        edited = shown;
        edited.streams[0] = QStringLiteral("new");
        const ParamCodec::UploadRecord stream = ParamCodec::uploadRecord(edited, shown, device);
        // The expected text is built from all lines of the device, not just the four in the
        // editors: the six-line row gives new, l2, l3, l4, l5, l6. In the row with a trailing
        // break the join drops that break, as the text is now an edited one.
        QStringList lines = ParamCodec::splitStreamText(device.streamText, int(sizeof device.streamText));
        lines[0] = QStringLiteral("new");
        QCOMPARE(streamPayload(stream.record), streamPayload(device).left(5) + ParamCodec::joinedStreamText(lines));
        QCOMPARE(parameterPayload(stream.record), parameterPayload(device));
    }

    // One edited widget changes exactly the bytes of its own field.
    void oneEditChangesOneField_data()
    {
        // The names are plain strings matched by the if chain in the test. An unknown name would
        // edit nothing, give an empty list of differences and fail its row.
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QList<int>>("bytes");
        QTest::newRow("GNSS mounting") << "gpsInstallation" << QList<int>{0};
        // The map starts at byte 14, so its thirteenth entry is at 14 + 12 = 26.
        QTest::newRow("S.BUS map 13") << "sbusMap13" << QList<int>{26};
        // The mask takes bytes 60 to 63 with the low byte first, so the first switch, bit 0,
        // touches only byte 60.
        QTest::newRow("inversion 1") << "sbusInverse1" << QList<int>{60};
        QTest::newRow("subnet mask") << "subnetMask" << QList<int>{37};
        QTest::newRow("destination 1") << "destIp1" << QList<int>{44, 45, 46, 47};
        QTest::newRow("destination port 2") << "destPort2" << QList<int>{58, 59};
    }
    void oneEditChangesOneField()
    {
        QFETCH(QString, widget);
        QFETCH(QList<int>, bytes);
        DeviceData device = sampleDevice();
        // This map entry and the top inversion bit below lie outside the form. If an edit rebuilt
        // the block from the form alone, bytes 29 and 63 would also turn up as differences.
        device.sbusMap[15] = 3;
        device.sbusInverseMask |= 0x80000000u;
        const ParameterForm shown = ParamCodec::shownForm(device);
        ParameterForm edited = shown;
        if (widget == "gpsInstallation")
            edited.gpsInstallation = 2;
        else if (widget == "sbusMap13")
            edited.sbusMap[12] = 5;
        else if (widget == "sbusInverse1")
            edited.sbusInverse[0] = !edited.sbusInverse[0];
        else if (widget == "subnetMask")
            edited.subnetMask = QStringLiteral("255.255.0.0");
        else if (widget == "destIp1")
            edited.destIp1 = QStringLiteral("1.2.3.4");
        else if (widget == "destPort2")
            edited.destPort2 = QStringLiteral("1");
        const ParamCodec::UploadRecord upload = ParamCodec::uploadRecord(edited, shown, device);
        QCOMPARE(differingBytes(parameterPayload(upload.record), parameterPayload(device)), bytes);
    }

    // The form made from a device block encodes back to the same block.
    void deviceBlockSurvivesTheForm()
    {
        const DeviceData device = sampleDevice();
        const ParameterForm form = ParamCodec::formFromDevice(device);

        // This record is made without the device block, so it can hold only what the form carries.
        // The sample has to stay within the form's ranges for the comparison to work.
        const DeviceData sent = ParamCodec::recordFromForm(form).record;
        // The last field starts at byte 60 and is 4 bytes long, which makes 64.
        uchar block[64];
        ParamCodec::writeParameterBlock(sent, block);
        // The mounting is a signed byte; the cast restores the sign before the comparison.
        QCOMPARE(qint8(block[0]), device.gpsInstallation);
        QCOMPARE(le::i16(block + 1), device.gpsOffsetX);
        QCOMPARE(le::i16(block + 5), device.gpsOffsetZ);
        QCOMPARE(qint8(block[7]), device.imuInstallation);
        QCOMPARE(le::i16(block + 8), device.imuOffsetX);
        QCOMPARE(le::i16(block + 12), device.imuOffsetZ);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 14), 13),
                 QByteArray(reinterpret_cast<const char *>(device.sbusMap), 13));
        // The five map entries behind the thirteenth have no widget, so a record built from the
        // form alone sends them as zero.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 27), 5), QByteArray(5, '\0'));
        QCOMPARE(block[32], quint8(1));
        // Addresses go out in reading order, first octet first, unlike the ports and offsets,
        // which have their low byte first.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 33), 4), QByteArray::fromHex("c0a80114"));
        QCOMPARE(block[37], device.subnetPrefixLength);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 38), 4), QByteArray::fromHex("c0a80101"));
        QCOMPARE(block[42], quint8(2));
        QCOMPARE(block[43], quint8(3));
        // The two destination addresses lie side by side in bytes 44 to 51 and are checked
        // together.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(block + 44), 8), QByteArray::fromHex("0a0000050a000009"));
        QCOMPARE(le::u16(block + 52), device.sourcePort1);
        QCOMPARE(le::u16(block + 54), device.sourcePort2);
        QCOMPARE(le::u16(block + 56), device.destPort1);
        QCOMPARE(le::u16(block + 58), device.destPort2);
        QCOMPARE(le::u32(block + 60), device.sbusInverseMask);

        uchar stream[ParamCodec::StreamBlockMaxSize];
        // Built from the terminated string, so the size counts neither the final zero nor the
        // unused rest of the field.
        const QByteArray text(device.streamText);
        QCOMPARE(ParamCodec::writeStreamBlock(sent, stream), 5 + text.size());
        QCOMPARE(QByteArray(reinterpret_cast<char *>(stream), 5), QByteArray::fromHex("c0a8906c01"));
        QCOMPARE(QByteArray(reinterpret_cast<char *>(stream + 5), text.size()), text);
    }
};

// Supplies main() for this test program. The moc file is included below because the Q_OBJECT class
// is defined in this source file, not in a header.
QTEST_MAIN(TestParamCodec)

#include "tst_paramcodec.moc"
