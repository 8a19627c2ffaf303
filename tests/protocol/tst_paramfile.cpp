// The parameter file: what it writes reads back to the same bytes, and every
// fault in a file is refused with its line and field named.

#include <QtTest>
#include <cstring>

#include "paramfile.h"

namespace {

// A controller holding values no widget of the form can show.
ParamFile::Contents exoticContents()
{
    // Several tests depend on these exact values: the expected lines in writesWhatAnOperatorReads,
    // the text replaced in refusesFaultyFiles, and the bytes of data/exotic.ini. Change a value
    // here and those have to follow.
    ParamFile::Contents c;
    c.header.model = 2;
    c.header.modelName = QStringLiteral("Q30T");
    c.header.controllerVersion = 123;
    c.header.gimbalVersion = 7;
    c.header.saved = QDateTime(QDate(2026, 12, 16), QTime(10, 40, 5), Qt::UTC);
    DeviceData &d = c.parameters;
    // The file shows this signed byte unsigned: -3 is written as gnss_mounting=253, since 256 - 3
    // = 253.
    d.gpsInstallation = -3;
    d.gpsOffsetX = -32768;
    d.gpsOffsetY = 32767;
    d.imuInstallation = 30;
    d.imuOffsetZ = -1;
    // Function 1 gets 0xFF, which the file writes as "none". The others get k * 14, at most 17 *
    // 14 = 238, so each still fits a byte. The file counts channels from 1, so function 2 with the
    // value 14 appears as function2_channel=15.
    for (int k = 0; k < 18; ++k)
        d.sbusMap[k] = quint8(k == 0 ? 0xFF : k * 14);
    // The low 18 bits belong to the functions, bit 0 to function 1. The final 5 sets bits 0 and 2,
    // so functions 1 and 3 are reversed and function 2 is not. Bits 18 to 31 belong to no function
    // and are written together as other_reversal_bits=0xfffc0000.
    d.sbusInverseMask = 0xFFFC0005;
    d.dhcpEnabled = 7;
    const quint8 self[4] = {192, 168, 1, 20}, gateway[4] = {0, 0, 0, 0}, dest[4] = {255, 255, 255, 255};
    std::memcpy(d.selfIp, self, 4);
    std::memcpy(d.gatewayIp, gateway, 4);
    std::memcpy(d.destIp1, dest, 4);
    std::memcpy(d.destIp2, self, 4);
    std::memcpy(d.cameraIp, self, 4);
    // No mask has 40 leading ones, so the file holds the bare number, subnet_mask=40, instead of a
    // dotted mask.
    d.subnetPrefixLength = 40;
    d.serviceType1 = 9;
    d.serviceType2 = 255;
    d.sourcePort1 = 65535;
    d.destPort2 = 1;
    d.streamType = 5;
    // Six lines, one with blanks at both ends, filling all 384 bytes.
    QByteArray text = "rtsp://a\n  spaced  \n\n\"quoted\"\nx\n";
    // The five lines above take 32 bytes with their line breaks, so the sixth consists of 352 'z'
    // and the text ends exactly at the limit.
    text += QByteArray(384 - text.size(), 'z');
    std::memcpy(d.streamText, text.constData(), 384);
    return c;
}

// Compares records by their parameter fields alone, so padding and members that are not listed
// cannot disturb the result. A new parameter must be added here too, or the round-trip tests will
// not notice when it gets lost.
QByteArray parameterBytes(const DeviceData &d)
{
    // Every parameter field, in record order.
    QByteArray b;
    // Taking the field by reference keeps an array's type, so sizeof gives the whole array: 4
    // bytes for an address, 18 for sbusMap. The stream text is likewise taken whole, so bytes left
    // over behind its terminator count as a difference.
    auto add = [&b](const auto &field) { b.append(reinterpret_cast<const char *>(&field), int(sizeof field)); };
    add(d.gpsInstallation), add(d.gpsOffsetX), add(d.gpsOffsetY), add(d.gpsOffsetZ);
    add(d.imuInstallation), add(d.imuOffsetX), add(d.imuOffsetY), add(d.imuOffsetZ);
    add(d.sbusMap), add(d.sbusInverseMask), add(d.dhcpEnabled), add(d.selfIp), add(d.subnetPrefixLength);
    add(d.gatewayIp), add(d.serviceType1), add(d.serviceType2), add(d.destIp1), add(d.destIp2);
    add(d.sourcePort1), add(d.sourcePort2), add(d.destPort1), add(d.destPort2), add(d.cameraIp);
    add(d.streamType), add(d.streamText);
    return b;
}

// Replaces every occurrence of the pattern, not just the first. If the pattern does not occur, the
// text comes back unchanged; a row of refusesFaultyFiles built that way fails, because the
// unchanged file is read without an error.
QByteArray replaced(const QByteArray &text, const QByteArray &from, const QByteArray &to)
{
    QByteArray copy = text;
    return copy.replace(from, to);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs before its
// namesake and fills the table, and the namesake is then called once per row, fetching the columns
// by name.
class TestParamFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryByte_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("values no widget shows") << 0;
        QTest::newRow("all zero") << 1;
        // The break at the end makes a second, empty line. It has to come back from the file, or
        // the text read would be one byte shorter than the text written.
        QTest::newRow("text with trailing line break") << 2;
    }
    void roundTripKeepsEveryByte()
    {
        QFETCH(int, variant);
        ParamFile::Contents original = exoticContents();
        if (variant == 1)
            original.parameters = DeviceData{};
        if (variant == 2) {
            // The area is cleared first because strcpy writes only 13 bytes here, terminator
            // included. The rest of the exotic text would otherwise stay behind it, and
            // parameterBytes compares those bytes as well.
            std::memset(original.parameters.streamText, 0, 384);
            std::strcpy(original.parameters.streamText, "rtsp://only\n");
        }
        const QByteArray file = ParamFile::write(original);
        ParamFile::Contents back;
        ParamFile::Error error;
        QVERIFY2(ParamFile::read(file, &back, &error), qPrintable(error.describe("f")));
        QCOMPARE(parameterBytes(back.parameters), parameterBytes(original.parameters));
        QCOMPARE(back.header.model, original.header.model);
        QCOMPARE(back.header.modelName, original.header.modelName);
        QCOMPARE(back.header.controllerVersion, original.header.controllerVersion);
        QCOMPARE(back.header.gimbalVersion, original.header.gimbalVersion);
        QCOMPARE(back.header.saved, original.header.saved);
        // Writing the record just read must give the same file again, which also covers the layout
        // and spelling that the comparisons of single fields cannot see.
        QCOMPARE(ParamFile::write(back), file);
    }

    // Each expected piece ends in a line break, so a longer value cannot pass for a shorter one:
    // subnet_mask=400 would not match. A stream line with blanks at its ends is put in quotes, and
    // so is one that has quotes of its own, which gives the doubled quotes of stream4.
    void writesWhatAnOperatorReads()
    {
        const QString file = QString::fromUtf8(ParamFile::write(exoticContents()));
        for (const char *line : {"[file]\nformat=1\nmodel=2\nmodel_name=Q30T\ncontroller_firmware=12.3\n",
                                 "gnss_mounting=253\n", "function1_channel=none\n", "function2_channel=15\n",
                                 "function3_reversed=yes\n", "function2_reversed=no\n",
                                 "other_reversal_bits=0xfffc0000\n", "dhcp=7\n", "address=192.168.1.20\n",
                                 "subnet_mask=40\n", "service1_source_port=65535\n", "stream1=rtsp://a\n",
                                 "stream2=\"  spaced  \"\n", "stream3=\n", "stream4=\"\"quoted\"\"\n"})
            QVERIFY2(file.contains(QLatin1String(line)), line);
    }

    void refusesFaultyFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("reason");
        ParamFile::Contents plain = exoticContents();
        plain.parameters.subnetPrefixLength = 24;
        const QByteArray good = ParamFile::write(plain);
        // Counts the line breaks before the first occurrence and adds one, because reported lines
        // are numbered from 1. The rows thus stay right when keys are added to the file.
        const auto lineOf = [&good](const QByteArray &start) {
            return good.left(good.indexOf(start)).count('\n') + 1;
        };
        QTest::newRow("not INI") << QByteArray("hello world\nthis is text") << 1 << QString() << "not a parameter file";
        QTest::newRow("INI of something else") << QByteArray("[General]\nWindows_title=x\n") << 1 << "[General]"
                                               << "unknown section";
        // A line of 0 means that the fault belongs to no single line. Without its format key the
        // file is not taken for a parameter file at all, so no field is named either.
        QTest::newRow("no header") << replaced(good, "format=1\n", "") << 0 << QString() << "not a parameter file";
        QTest::newRow("newer format") << replaced(good, "format=1\n", "format=2\n") << 3 << "format"
                                      << "file format version 2 is newer than this console reads";
        // A key that is absent has no line to point to, so the line is 0, but the field is still
        // named.
        QTest::newRow("missing key") << replaced(good, "gateway=0.0.0.0\n", "") << 0 << "gateway" << "missing";
        QTest::newRow("octet 256") << replaced(good, "address=192.168.1.20", "address=192.168.1.256")
                                   << lineOf("address=") << "address" << "malformed address: 192.168.1.256";
        QTest::newRow("three octets") << replaced(good, "address=192.168.1.20", "address=192.168.1")
                                      << lineOf("address=") << "address" << "malformed address: 192.168.1";
        QTest::newRow("octet with a leading zero")
            << replaced(good, "address=192.168.1.20", "address=192.168.1.020") << lineOf("address=") << "address"
            << "malformed address: 192.168.1.020";
        QTest::newRow("port 70000") << replaced(good, "service1_source_port=65535", "service1_source_port=70000")
                                    << lineOf("service1_source_port") << "service1_source_port"
                                    << "value out of range or malformed: 70000";
        QTest::newRow("offset not a number") << replaced(good, "imu_offset_z=-1", "imu_offset_z=-1mm")
                                             << lineOf("imu_offset_z") << "imu_offset_z"
                                             << "value out of range or malformed: -1mm";
        QTest::newRow("mask with a gap") << replaced(good, "subnet_mask=255.255.255.0", "subnet_mask=255.0.255.0")
                                         << lineOf("subnet_mask") << "subnet_mask"
                                         << "malformed subnet mask: 255.0.255.0";
        // Channels in the file start at 1 and no channel is spelled "none", so 0 is refused. In
        // the form, by contrast, index 0 stands for "None".
        QTest::newRow("channel 0") << replaced(good, "function1_channel=none", "function1_channel=0")
                                   << lineOf("function1_channel") << "function1_channel"
                                   << "value out of range or malformed: 0";
        QTest::newRow("stream line too long") << replaced(good, "stream1=rtsp://a", "stream1=rtsp://" + QByteArray(400, 'a'))
                                              << lineOf("stream1=") << "stream1" << "stream text of 407 bytes, longer than 384";
        // The three bytes are valid UTF-8 for one character outside Latin-1. The file passes as
        // text, and the fault is found only when the line is to be stored with one byte per
        // character.
        QTest::newRow("stream not Latin-1") << replaced(good, "stream1=rtsp://a", "stream1=rtsp://\xe4\xb8\xad")
                                            << lineOf("stream1=") << "stream1"
                                            << "stream line holds characters the controller cannot store";
        // The extra line goes directly below dhcp, hence the + 1. In the next row, too, it is the
        // second dhcp line that is reported, not the first.
        QTest::newRow("unknown key") << replaced(good, "dhcp=7\n", "dhcp=7\ndns=1.1.1.1\n") << lineOf("dhcp=") + 1
                                     << "dns" << "unknown key";
        QTest::newRow("key twice") << replaced(good, "dhcp=7\n", "dhcp=7\ndhcp=no\n") << lineOf("dhcp=") + 1 << "dhcp"
                                   << "key given twice";
        // The byte 0xFF occurs nowhere in UTF-8. The text is refused as a whole, so neither a line
        // nor a field is given.
        QTest::newRow("not UTF-8") << replaced(good, "Q30T", "Q30\xff") << 0 << QString() << "not UTF-8 text";
        QTest::newRow("line without =") << replaced(good, "dhcp=7\n", "dhcp=7\ngarbage\n") << lineOf("dhcp=") + 1
                                        << QString() << "line not understood: garbage";
    }
    void refusesFaultyFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QString, field);
        QFETCH(QString, reason);
        ParamFile::Contents contents;
        // A marker that has to survive the call: when reading fails, the caller's contents keep
        // the model name they had.
        contents.header.modelName = QStringLiteral("untouched");
        ParamFile::Error error;
        QVERIFY(!ParamFile::read(file, &contents, &error));
        QCOMPARE(error.line, line);
        QCOMPARE(error.field, field);
        // Line and field are left out of the message when they are 0 or empty. A missing gateway
        // reads "a.ini, gateway: missing", and a text that is not UTF-8 reads "a.ini: not UTF-8
        // text".
        QCOMPARE(error.describe(QStringLiteral("a.ini")),
                 QStringLiteral("a.ini") + (line ? QStringLiteral(", line %1").arg(line) : QString())
                     + (field.isEmpty() ? QString() : QStringLiteral(", ") + field) + QStringLiteral(": ") + reason);
        QCOMPARE(contents.header.modelName, QStringLiteral("untouched"));
    }

    // The same file on every system: data/exotic.ini was written on Linux;
    // read and written again here (also under Windows), it keeps every byte.
    void fileReadsBackOnEverySystem()
    {
        const QString written = QFINDTESTDATA("data/exotic.ini");
        QVERIFY(!written.isEmpty());
        QFile committed(written);
        // Opened without QIODevice::Text, which would turn line ends of \r\n into \n on reading
        // and hide a difference between systems.
        QVERIFY(committed.open(QIODevice::ReadOnly));
        const QByteArray bytes = committed.readAll();

        ParamFile::Contents read;
        ParamFile::Error error;
        QVERIFY2(ParamFile::readFile(written, &read, &error), qPrintable(error.describe(written)));
        QCOMPARE(parameterBytes(read.parameters), parameterBytes(exoticContents().parameters));

        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.ini"));
        QString writeError;
        QVERIFY2(ParamFile::writeFile(copy, read, &writeError), qPrintable(writeError));
        QFile rewritten(copy);
        QVERIFY(rewritten.open(QIODevice::ReadOnly));
        QCOMPARE(rewritten.readAll(), bytes);
    }

    void acceptsHandEditing()
    {
        // Blanks around '=', Windows line ends, a BOM, comments and
        // upper-case yes/no are what a text editor leaves.
        QByteArray file = ParamFile::write(exoticContents());
        // The line ends are converted before the comment is put in front. The other way round, its
        // own \r\n would become \r\r\n. The BOM counts as one only in the first three bytes of the
        // file.
        file.replace("dhcp=7", "dhcp = YES").replace("\n", "\r\n").prepend("\xef\xbb\xbf; edited by hand\r\n");
        ParamFile::Contents back;
        ParamFile::Error error;
        QVERIFY2(ParamFile::read(file, &back, &error), qPrintable(error.describe("f")));
        // The record was written with 7, so a 1 can only come from the edited YES.
        QCOMPARE(back.parameters.dhcpEnabled, quint8(1));
    }

    void differencesNameEachChangedField()
    {
        const DeviceData controller = exoticContents().parameters;
        DeviceData file = controller;
        QVERIFY(ParamFile::differences(controller, file).isEmpty());
        file.destPort1 = 5760;
        file.sbusMap[17] = 0xFF;
        std::strcpy(file.streamText, "rtsp://a");
        const QList<ParamFile::Difference> found = ParamFile::differences(controller, file);
        QStringList names;
        for (const auto &d : found)
            names << d.field;
        // The differences come in the order of the file, not in the order of the changes above:
        // the channel stands before the port, and the stream lines come last.
        QCOMPARE(names, (QStringList{"function18_channel", "service1_destination_port", "stream2", "stream3",
                                     "stream4", "stream5", "stream6"}));
        QCOMPARE(found.at(1).controllerValue, QStringLiteral("0"));
        QCOMPARE(found.at(1).fileValue, QStringLiteral("5760"));
    }

    void readFileRefusesWhatCannotBeOne_data()
    {
        QTest::addColumn<QString>("name");
        // -2: nothing; -1: a folder; 0: a saved file padded to the limit;
        // otherwise a file of that size, sparse.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("reason");
        QTest::newRow("saved file") << "saved.ini" << qint64(0) << QString();
        QTest::newRow("one byte over the limit") << "over.ini" << ParamFile::MaxFileSize + 1
                                                 << "larger than the limit of 1 MiB";
        // The cast comes before the shift because 8 << 30 does not fit an int. The size is 8 GiB.
        QTest::newRow("sparse, gigabytes") << "huge.ini" << (qint64(8) << 30) << "larger than the limit of 1 MiB";
        QTest::newRow("folder") << "folder.ini" << qint64(-1) << "not a regular file";
        // Only the start of the message is fixed. The system's own text may follow it, which is
        // why the test checks with startsWith.
        QTest::newRow("missing") << "missing.ini" << qint64(-2) << "cannot be read: ";
    }
    // A file of the limit's size is read; anything larger, or no regular
    // file, is refused without being read.
    void readFileRefusesWhatCannotBeOne()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        QFile file(path);
        // A size of -2 matches none of the branches, so nothing is created and the path stays
        // missing.
        if (size == -1) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (size == 0) {
            // The semicolon opens a comment, so the blanks that pad the file to exactly the limit
            // are skipped and the contents stay readable.
            QByteArray text = ParamFile::write(exoticContents()) + ';';
            text += QByteArray(int(ParamFile::MaxFileSize) - text.size(), ' ');
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == ParamFile::MaxFileSize);
        } else if (size > 0) {
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        }
        // Closing writes out what QFile still holds in its buffer. Without it, readFile could find
        // a file shorter than intended.
        file.close();
        ParamFile::Contents contents;
        ParamFile::Error error;
        QCOMPARE(ParamFile::readFile(path, &contents, &error), reason.isEmpty());
        if (reason.isEmpty())
            QCOMPARE(contents.header.modelName, QStringLiteral("Q30T"));
        else
            QVERIFY2(error.describe(path).startsWith(path + QStringLiteral(": ") + reason),
                     qPrintable(error.describe(path)));
    }

    // The slash and the colon, which cannot stand in file names everywhere, become underscores. An
    // empty model name is replaced by "controller", and month and day always have two digits, so
    // the names sort by date.
    void proposedFileName()
    {
        const quint8 ip[4] = {192, 168, 1, 20};
        QCOMPARE(ParamFile::proposedFileName(QStringLiteral("Q30T"), ip, QDate(2026, 12, 16)),
                 QStringLiteral("Q30T-192.168.1.20-2026-12-16.ini"));
        QCOMPARE(ParamFile::proposedFileName(QStringLiteral("a/b:c"), ip, QDate(2026, 1, 2)),
                 QStringLiteral("a_b_c-192.168.1.20-2026-01-02.ini"));
        QCOMPARE(ParamFile::proposedFileName(QString(), ip, QDate(2026, 1, 2)),
                 QStringLiteral("controller-192.168.1.20-2026-01-02.ini"));
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestParamFile)

#include "tst_paramfile.moc"
