// The console's traffic capture (--capture): sessions against a simulated
// controller on loopback UDP and over a pseudo-terminal, read back by tshark
// through the console's Wireshark dissector and compared with what passed on
// the link; and a captured session replayed by the simulated controller.

#include <QtTest>
#include <memory>

#include "devicedata.h"
#include "linkrig.h"
#include "simulatedlink.h"
#include "support/pseudoterminal.h"
#include "support/tshark.h"
#include "support/udprelay.h"

namespace {

const QString downloadDone = QStringLiteral("Download parameter success");

// What a frame shows in tshark: message id, sequence, checksum and its status.
const QStringList frameFields{"quorvex.msgid", "quorvex.seq", "quorvex.crc", "quorvex.crc.status"};
const QStringList captureFields{"quorvex_capture.kind", "quorvex_capture.link", "quorvex_capture.reason"};
const QStringList udpFields{"ip.src", "ip.dst", "udp.srcport", "udp.dstport", "udp.payload"};
const QStringList decodedFields{"quorvex.info.system_type", "quorvex.param.self_ip", "quorvex.cmd.code",
                                "quorvex.ack.code", "quorvex.ack.command"};

using Packet = QHash<QString, QString>;

// The test's own reading of a frame (bare or wrapped), as tshark prints the
// frame fields; a frame whose checksum fails has status 0.
QStringList frameColumns(LinkForm form, const QByteArray &bytes)
{
    const int start = form == LinkForm::Udp ? frame::WrapperSize : 0;
    const auto *frame = reinterpret_cast<const uchar *>(bytes.constData()) + start;
    const int length = le::u16(frame + frame::LengthOffset);
    const int checksumAt = frame::HeaderSize + length;
    const quint16 checksum = quint16(frame[checksumAt] << 8 | frame[checksumAt + 1]);
    const FrameCheck check = checkFrame(form, reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    return {QString::number(le::u16(frame + frame::MsgIdOffset)), QString::number(le::u16(frame + frame::SequenceOffset)),
            QStringLiteral("0x%1").arg(checksum, 4, 16, QLatin1Char('0')),
            check.status == FrameCheck::Valid ? QStringLiteral("1") : QStringLiteral("0")};
}

QStringList columnsOf(const Packet &packet, const QStringList &fields)
{
    QStringList values;
    for (const QString &field : fields)
        values << packet.value(field);
    return values;
}

QList<Packet> where(const QList<Packet> &packets, const QString &field, const QString &value)
{
    QList<Packet> chosen;
    for (const Packet &packet : packets) {
        if (packet.value(field) == value)
            chosen << packet;
    }
    return chosen;
}

#ifdef QC_HAVE_PTY
QByteArray serialFrame(quint16 sequence, quint16 msgId, const QByteArray &payload)
{
    return buildFrame(LinkForm::Serial, sequence, msgId, reinterpret_cast<const uchar *>(payload.constData()),
                      quint16(payload.size()));
}
#endif

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void udpSessionIsCaptured();
    void serialLinkIsCaptured();
    void unwritableCaptureIsReported();
    void replayedSessionReadsTheSameParameters();

private:
    // Every packet of the capture, with the given fields, and tshark's
    // verdict on the whole file: no error, nothing malformed.
    QList<Packet> decode(const QString &capture, const QStringList &fields);

    QTemporaryDir dir;
};

void TestCapture::init()
{
    QVERIFY(dir.isValid());
}

QList<Packet> TestCapture::decode(const QString &capture, const QStringList &fields)
{
    const QString fault = tsharkDecodingFault(capture, dir.path());
    if (!fault.isEmpty()) {
        QTest::qFail(qPrintable(fault), __FILE__, __LINE__);
        return {};
    }
    const TsharkFields table = tsharkFields(capture, fields, dir.path());
    if (!table.result.ok())
        QTest::qFail(qPrintable(table.result.problems.join('\n')), __FILE__, __LINE__);
    return table.packets.toList();
}

// A session with a download, an edit (upload, save, download), a command and
// replies of which some arrive damaged: the capture holds every datagram both
// ways byte for byte with real addresses and ports, each damaged one also as a
// dropped packet, and tshark decodes what the console and controller said.
void TestCapture::udpSessionIsCaptured()
{
    if (tsharkPath().isEmpty())
        QSKIP("tshark is not installed");
    const QString capture = dir.filePath(QStringLiteral("udp.pcapng"));
    auto rig = std::make_unique<LinkRig>(true, capture);
    const quint16 consolePort = rig->udpPort();
    UdpRelay relay(consolePort);
    SimOptions options;
    options.consolePort = relay.port();
    options.model = 7;
    options.corrupt = 0.25;
    options.seed = 5;
    options.storePath = dir.filePath(QStringLiteral("store"));
    SimulatedLink controller(options);

    rig->open(udpLink());
    QString error;
    QVERIFY2(controller.start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(rig->status(), downloadDone, linkTimeoutMs);
    rig->ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
    rig->finishEditing();
    QTRY_COMPARE_WITH_TIMEOUT(rig->state(), Session::State::Ready, linkTimeoutMs);
    rig->press("pushButton_CalibrationGyro");
    QTRY_COMPARE_WITH_TIMEOUT(rig->status(), QStringLiteral("Command 206 success"), linkTimeoutMs);
    // Ticks without a frame: the console has taken in all it was sent.
    controller.goSilent();
    const int sentBefore = relay.datagramsFromConsole().size();
    QTRY_VERIFY_WITH_TIMEOUT(relay.datagramsFromConsole().size() >= sentBefore + 3, linkTimeoutMs);
    rig->press("pushButton_DebugSwitch");
    // The capture is complete once the console is gone.
    rig.reset();

    const QList<Packet> packets = decode(capture, frameFields + captureFields + udpFields + decodedFields);
    QVERIFY(!QTest::currentTestFailed());
    const QList<Packet> sent = where(packets, QStringLiteral("udp.srcport"), QString::number(consolePort));
    const QList<Packet> received = where(packets, QStringLiteral("udp.dstport"), QString::number(consolePort));
    const QList<Packet> dropped = where(packets, QStringLiteral("quorvex_capture.kind"), QStringLiteral("2"));
    QCOMPARE(sent.size() + received.size() + dropped.size(), packets.size());

    QTRY_COMPARE_WITH_TIMEOUT(relay.datagramsFromConsole().size(), sent.size(), linkTimeoutMs);
    const QString controllerPort = QString::number(relay.consoleFacingPort());
    for (int i = 0; i < sent.size(); ++i) {
        const QByteArray datagram = relay.datagramsFromConsole().at(i);
        QCOMPARE(sent[i].value("udp.payload"), QString::fromLatin1(datagram.toHex()));
        QCOMPARE(columnsOf(sent[i], frameFields), frameColumns(LinkForm::Udp, datagram));
        QCOMPARE(columnsOf(sent[i], udpFields.mid(0, 4)),
                 (QStringList{"127.0.0.1", "127.0.0.1", QString::number(consolePort), controllerPort}));
    }

    QCOMPARE(received.size(), relay.datagramsToConsole().size());
    QList<QStringList> damaged;
    for (int i = 0; i < received.size(); ++i) {
        const QByteArray datagram = relay.datagramsToConsole().at(i);
        QCOMPARE(received[i].value("udp.payload"), QString::fromLatin1(datagram.toHex()));
        QCOMPARE(received[i].value("udp.srcport"), controllerPort);
        const FrameCheck check =
            checkFrame(LinkForm::Udp, reinterpret_cast<const uchar *>(datagram.constData()), datagram.size());
        if (check.status == FrameCheck::Unfit)
            continue;
        QCOMPARE(columnsOf(received[i], frameFields), frameColumns(LinkForm::Udp, datagram));
        if (check.status == FrameCheck::BadChecksum)
            damaged << columnsOf(received[i], frameFields);
    }

    // Each damaged reply was dropped, in order, under the text the console logs.
    QVERIFY(!damaged.isEmpty());
    QCOMPARE(dropped.size(), damaged.size());
    for (int i = 0; i < dropped.size(); ++i) {
        QCOMPARE(columnsOf(dropped[i], captureFields),
                 (QStringList{"2", QStringLiteral("udp 127.0.0.1:%1").arg(controllerPort), "crc16 error"}));
        QCOMPARE(columnsOf(dropped[i], frameFields), damaged[i]);
    }

    // What was said: the model, the edited address uploaded, the save and
    // the command, and the controller's success for the command.
    int deviceInfos = 0;
    for (const Packet &packet : where(received, QStringLiteral("quorvex.crc.status"), "1")) {
        if (packet.value("quorvex.msgid") == QLatin1String("0")) {
            QCOMPARE(packet.value("quorvex.info.system_type"), QStringLiteral("7"));
            ++deviceInfos;
        }
    }
    QVERIFY(deviceInfos > 0);
    const QList<Packet> uploads = where(sent, QStringLiteral("quorvex.msgid"), QStringLiteral("20"));
    QVERIFY(!uploads.isEmpty());
    for (const Packet &upload : uploads)
        QCOMPARE(upload.value("quorvex.param.self_ip"), QStringLiteral("192.168.144.77"));
    QStringList commands;
    for (const Packet &command : where(sent, QStringLiteral("quorvex.msgid"), QStringLiteral("4")))
        commands << command.value("quorvex.cmd.code");
    QVERIFY2(commands.contains("200") && commands.contains("206"), qPrintable(commands.join(' ')));
    bool commandSucceeded = false;
    for (const Packet &ack : where(received, QStringLiteral("quorvex.msgid"), QStringLiteral("3"))) {
        commandSucceeded = commandSucceeded
            || (ack.value("quorvex.crc.status") == QLatin1String("1")
                && ack.value("quorvex.ack.command") == QLatin1String("206")
                && ack.value("quorvex.ack.code") == QLatin1String("2"));
    }
    QVERIFY(commandSucceeded);
}

// The serial link: the bare frames both ways, found where the receiver
// thread cuts them, and the three kinds of drop with their log texts.
void TestCapture::serialLinkIsCaptured()
{
    REQUIRE_PSEUDO_TERMINALS();
#ifdef QC_HAVE_PTY
    if (tsharkPath().isEmpty())
        QSKIP("tshark is not installed");
    const QString capture = dir.filePath(QStringLiteral("serial.pcapng"));
    PseudoTerminal device;
    QVERIFY(!device.path().isEmpty());
    auto rig = std::make_unique<LinkRig>(true, capture);
    rig->open(device.path());
    QList<SentFrame> written;
    const auto readConsole = [&] {
        written += device.takeFrames();
        return written.size();
    };
    // The device answers once the console has asked.
    QTRY_VERIFY_WITH_TIMEOUT(readConsole() > 0, linkTimeoutMs);

    QByteArray info(38, '\0');
    info[16] = char(9);
    QByteArray damaged = serialFrame(4, MsgId::GimbalState, QByteArray(42, '\x01'));
    damaged[20] = char(damaged[20] ^ 0x10);
    const QByteArray badLength = QByteArray::fromHex("afe5f501");
    const QByteArray tooShort = serialFrame(5, MsgId::GimbalState, QByteArray(3, '\0'));
    QByteArray state(42, '\0');
    state[4] = char(0x40); // gimbal roll 2.0
    const QList<QByteArray> goodFrames{serialFrame(3, MsgId::DeviceInfo, info), tooShort,
                                       serialFrame(6, MsgId::GimbalState, state)};
    QTest::ignoreMessage(QtDebugMsg, "crc16 error");
    QTest::ignoreMessage(QtDebugMsg, "length error");
    QTest::ignoreMessage(QtDebugMsg, "Message 1 too short: 3 payload bytes");
    QVERIFY(device.write(goodFrames[0] + damaged + badLength + goodFrames[1] + goodFrames[2]));
    QTRY_COMPARE_WITH_TIMEOUT(rig->telemetry().values.gimbalRoll, 2.0f, linkTimeoutMs);
    QCOMPARE(rig->model(), quint8(9));

    // Everything the console wrote reaches the device before the link closes.
    rig->w().setClockRunning(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig->link().serialWritten(), linkTimeoutMs);
    readConsole();
    QCOMPARE(device.strayBytes(), 0);
    // The port as the console names it ("pts/3" for /dev/pts/3, "ttyUSB0").
    const QString portName = rig->link().trafficLink().serialPort;
    QVERIFY(device.path().endsWith(portName));
    rig->press("pushButton_DebugSwitch");
    rig.reset();

    const QList<Packet> packets = decode(capture, frameFields + captureFields);
    QVERIFY(!QTest::currentTestFailed());
    for (const Packet &packet : packets)
        QCOMPARE(packet.value("quorvex_capture.link"), portName);

    const QList<Packet> sent = where(packets, QStringLiteral("quorvex_capture.kind"), QStringLiteral("0"));
    QCOMPARE(sent.size(), written.size());
    for (int i = 0; i < sent.size(); ++i) {
        const SentFrame &frame = written[i];
        QCOMPARE(columnsOf(sent[i], frameFields),
                 frameColumns(LinkForm::Serial, serialFrame(frame.sequence, frame.msgId, frame.payload)));
    }

    const QList<Packet> received = where(packets, QStringLiteral("quorvex_capture.kind"), QStringLiteral("1"));
    QCOMPARE(received.size(), goodFrames.size());
    for (int i = 0; i < received.size(); ++i)
        QCOMPARE(columnsOf(received[i], frameFields), frameColumns(LinkForm::Serial, goodFrames[i]));

    const QList<Packet> dropped = where(packets, QStringLiteral("quorvex_capture.kind"), QStringLiteral("2"));
    QCOMPARE(dropped.size(), 3);
    QCOMPARE(dropped[0].value("quorvex_capture.reason"), QStringLiteral("crc16 error"));
    QCOMPARE(columnsOf(dropped[0], frameFields), frameColumns(LinkForm::Serial, damaged));
    QCOMPARE(dropped[1].value("quorvex_capture.reason"), QStringLiteral("length error"));
    QCOMPARE(dropped[2].value("quorvex_capture.reason"), QStringLiteral("Message 1 too short: 3 payload bytes"));
    QCOMPARE(columnsOf(dropped[2], frameFields), frameColumns(LinkForm::Serial, tooShort));
#endif
}

// A capture file that cannot be written: the console starts all the same and
// says so in the status bar, in its language, and in the debug log.
void TestCapture::unwritableCaptureIsReported()
{
    const QString capture = dir.filePath(QStringLiteral("no-such-folder/capture.pcapng"));
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Capture file %1 could not be opened: .+$")
                                                .arg(QRegularExpression::escape(capture))));
    LinkRig rig(false, capture);
    QTRY_VERIFY_WITH_TIMEOUT(rig.status().startsWith(QStringLiteral("无法打开抓包文件%1：").arg(capture)),
                             linkTimeoutMs);
    rig.open(udpLink());
    QVERIFY(rig.linkOpen());
}

// A session captured against one controller, then its capture replayed by a
// simulator of another model with other parameters: the console reads what
// the captured controller reported, and a command it gave is acknowledged
// as it was.
void TestCapture::replayedSessionReadsTheSameParameters()
{
    const QString capture = dir.filePath(QStringLiteral("session.pcapng"));
    QByteArray store = ControllerModel::defaultParameterBlock() + ControllerModel::defaultStreamBlock();
    const int selfIpLastOctet = 33 + 3;
    store[selfIpLastOctet] = char(61);
    QFile storeFile(dir.filePath(QStringLiteral("field-store")));
    QVERIFY(storeFile.open(QIODevice::WriteOnly) && storeFile.write(store) == store.size());
    storeFile.close();

    DeviceData original;
    QString originalSelfIp;
    {
        LinkRig rig(true, capture);
        SimOptions options;
        options.consolePort = rig.udpPort();
        options.model = 7;
        options.storePath = storeFile.fileName();
        SimulatedLink controller(options);
        QString error;
        QVERIFY2(controller.start(&error), qPrintable(error));
        rig.open(udpLink());
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
        rig.press("pushButton_CalibrationGyro");
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Command 206 success"), linkTimeoutMs);
        QVERIFY(rig.parameters());
        original = *rig.parameters();
        originalSelfIp = rig.ui().lineEdit_SelfIP->text();
    }
    QCOMPARE(original.selfIp[3], quint8(61));

    LinkRig rig;
    SimOptions options;
    options.consolePort = rig.udpPort();
    options.model = 1;
    options.storePath = dir.filePath(QStringLiteral("desk-store"));
    options.replayPath = capture;
    SimulatedLink replayer(options);
    QString error;
    QVERIFY2(replayer.start(&error), qPrintable(error));
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QVERIFY(rig.parameters());
    const DeviceData replayed = *rig.parameters();
    QCOMPARE(replayed.systemType, quint8(7));
    QCOMPARE(replayed.controllerVersion, original.controllerVersion);
    QCOMPARE(replayed.gimbalVersion, original.gimbalVersion);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(replayed.selfIp), 4),
             QByteArray(reinterpret_cast<const char *>(original.selfIp), 4));
    QCOMPARE(QByteArray(replayed.streamText), QByteArray(original.streamText));
    QCOMPARE(rig.ui().lineEdit_SelfIP->text(), originalSelfIp);

    rig.press("pushButton_CalibrationGyro");
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), QStringLiteral("Command 206 success"), linkTimeoutMs);
}

QTEST_MAIN(TestCapture)

#include "tst_capture.moc"
