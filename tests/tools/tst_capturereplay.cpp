// The simulated controller's replay of a console capture: which recorded
// message answers which message from the console.

#include <QTemporaryDir>
#include <QtTest>

#include "capturereplay.h"
#include "commanditem.h"
#include "frame.h"
#include "pcapngwriter.h"

namespace {

using Direction = PcapngWriter::Direction;

// Every record gets this one time stamp, so the order of answers the tests expect can come only
// from the order of the records in the file.
constexpr qint64 Timestamp = 1700000000000000;
const QHostAddress Controller(QStringLiteral("192.168.144.108"));
const QHostAddress Console(QHostAddress::LocalHost);

// The size is narrowed to 16 bits, so a payload has to stay below 65536 bytes.
QByteArray frameOf(LinkForm form, quint16 msgId, const QByteArray &payload)
{
    return buildFrame(form, 0, msgId, reinterpret_cast<const uchar *>(payload.constData()), quint16(payload.size()));
}

// Message 0 with the model number, message 3 for a command, a request.
QByteArray deviceInfo(quint8 model)
{
    // The payloads differ in byte 16 alone, which makes the model a marker: comparing an answer
    // with deviceInfo(7) or deviceInfo(8) tells which recorded message was replayed.
    QByteArray payload(38, '\0');
    payload[16] = char(model);
    return payload;
}
// The explicit length 2 keeps the zero byte, where a plain literal would end at it. ack(1, 200)
// gives the bytes 05 00 01 C8.
QByteArray ack(quint8 code, quint8 command) { return QByteArray("\x05\x00", 2) + char(code) + char(command); }
// Nine bytes, the wanted id first. Only the low byte of msgId is kept, which is enough for the ids
// used here, such as 20.
QByteArray request(quint16 msgId) { return QByteArray(1, char(msgId)) + QByteArray(8, '\0'); }
QByteArray command(quint8 code) { return QByteArray(1, char(code)) + QByteArray(15, '\0'); }

class CaptureFile
{
public:
    explicit CaptureFile(const QString &path) { writer.open(path); }
    void fromController(quint16 msgId, const QByteArray &payload)
    {
        writer.writeUdp(Direction::FromController, Controller, 40000, Console, 2342,
                        frameOf(LinkForm::Udp, msgId, payload), Timestamp);
    }
    // Open to the tests for the records fromController() does not make: the other direction,
    // damaged and dropped frames, and serial ones.
    PcapngWriter writer;
};

} // namespace

// The session file is written once and then only read. Each test loads it into a CaptureReplay of
// its own, so no test depends on how far another has advanced through the answers.
class TestCaptureReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersInRecordedOrderByKind_data();
    void answersInRecordedOrderByKind();
    void announcesWithTheFirstDeviceInfo();
    void captureWithoutControllerIsRefused();

private:
    QTemporaryDir dir;
    QString session;
};

// A session's controller side: a parameter block before the first device
// information, two models, two acknowledgements of the save and one of the
// calibration, a damaged frame, the console's own frames and a stream block
// captured on a serial link.
void TestCaptureReplay::initTestCase()
{
    QVERIFY(dir.isValid());
    session = dir.filePath(QStringLiteral("session.pcapng"));
    CaptureFile capture(session);
    // Stands before any device information, so the announcement cannot simply be the first record.
    capture.fromController(MsgId::ParameterBlock, QByteArray(64, 'a'));
    capture.fromController(MsgId::DeviceInfo, deviceInfo(7));
    // The addresses keep their order, controller first, and the direction alone says who sent the
    // frame. Models 99, 98 and 97 mark records that must not be replayed; one of them in an answer
    // would show which record slipped through.
    capture.writer.writeUdp(Direction::ToController, Controller, 40000, Console, 2342,
                            frameOf(LinkForm::Udp, MsgId::DeviceInfo, deviceInfo(99)), Timestamp);
    capture.fromController(MsgId::Acknowledge, ack(1, 200));
    QByteArray damaged = frameOf(LinkForm::Udp, MsgId::DeviceInfo, deviceInfo(98));
    // The bit is flipped after the frame was built, so its checksum no longer matches.
    damaged[30] = char(damaged[30] ^ 1);
    capture.writer.writeUdp(Direction::FromController, Controller, 40000, Console, 2342, damaged, Timestamp);
    // The frame inside is intact. What must keep it out of the replay is that it was recorded as
    // dropped.
    capture.writer.writeDropped(PcapngWriter::udpLinkName(Controller, 40000), QStringLiteral("crc16 error"),
                                frameOf(LinkForm::Udp, MsgId::DeviceInfo, deviceInfo(97)), Timestamp);
    capture.fromController(MsgId::DeviceInfo, deviceInfo(8));
    capture.fromController(MsgId::Acknowledge, ack(2, 200));
    capture.fromController(MsgId::Acknowledge, ack(2, 206));
    capture.fromController(MsgId::ParameterBlock, QByteArray(64, 'b'));
    // The only stream block of the session, so an upload answered with it shows that serial
    // records count as well.
    capture.writer.writeSerial(Direction::FromController, QStringLiteral("ttyUSB0"),
                               frameOf(LinkForm::Serial, MsgId::StreamBlock, QByteArray(5, 'c')), Timestamp);
}

void TestCaptureReplay::answersInRecordedOrderByKind_data()
{
    QTest::addColumn<QList<quint16>>("ids");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<QList<QByteArray>>("answers"); // empty: no answer

    // Two device informations are recorded, so the third request wraps round to model 7.
    QTest::newRow("device information, again from the start")
        << QList<quint16>{MsgId::Request, MsgId::Request, MsgId::Request}
        << QList<QByteArray>{request(0), request(0), request(0)}
        << QList<QByteArray>{deviceInfo(7), deviceInfo(8), deviceInfo(7)};
    // A request for message 20 and an upload of the parameter block advance the same position: a,
    // b, then a again.
    QTest::newRow("requests and uploads of a block share its answers")
        << QList<quint16>{MsgId::Request, MsgId::ParameterBlock, MsgId::Request, MsgId::StreamBlock}
        << QList<QByteArray>{request(20), QByteArray(64, 'x'), request(20), QByteArray(9, 'y')}
        << QList<QByteArray>{QByteArray(64, 'a'), QByteArray(64, 'b'), QByteArray(64, 'a'), QByteArray(5, 'c')};
    // Each command code has its own position: the 206 in between does not move 200, which goes
    // from result 1 to 2 and back to 1.
    QTest::newRow("acknowledgements by command code")
        << QList<quint16>{MsgId::Command, MsgId::Command, MsgId::Command, MsgId::Command}
        << QList<QByteArray>{command(200), command(206), command(200), command(200)}
        << QList<QByteArray>{ack(1, 200), ack(2, 206), ack(2, 200), ack(1, 200)};
    // The last request is for message 0, which was recorded, but it is one byte long instead of
    // nine and stays unanswered.
    QTest::newRow("nothing recorded, nothing said")
        << QList<quint16>{MsgId::Request, MsgId::Command, MsgId::Acknowledge, 99, MsgId::Request}
        << QList<QByteArray>{request(1), command(201), ack(2, 200), QByteArray(), QByteArray(1, '\0')}
        << QList<QByteArray>{QByteArray(), QByteArray(), QByteArray(), QByteArray(), QByteArray()};
}

void TestCaptureReplay::answersInRecordedOrderByKind()
{
    QFETCH(QList<quint16>, ids);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(QList<QByteArray>, answers);
    CaptureReplay replay;
    QString error;
    QVERIFY2(replay.load(session, &error), qPrintable(error));
    for (int i = 0; i < ids.size(); ++i) {
        const ControllerModel::Outcome outcome = replay.receive(ids[i], payloads[i]);
        QVERIFY(!outcome.restart);
        // A default QByteArray is null, which is how a row says that no reply may come.
        if (answers[i].isNull()) {
            QVERIFY2(outcome.replies.isEmpty(), qPrintable(QString::number(i)));
            continue;
        }
        QCOMPARE(outcome.replies.size(), 1);
        QCOMPARE(outcome.replies[0].payload, answers[i]);
        // A request is answered by the message it names, a command by an acknowledgement, an
        // upload by a message of its own kind.
        const quint16 expectedId = ids[i] == MsgId::Request ? quint16(payloads[i][0])
            : ids[i] == MsgId::Command                      ? quint16(MsgId::Acknowledge)
                                                            : ids[i];
        QCOMPARE(outcome.replies[0].id, expectedId);
    }
}

void TestCaptureReplay::announcesWithTheFirstDeviceInfo()
{
    CaptureReplay replay;
    QString error;
    QVERIFY2(replay.load(session, &error), qPrintable(error));
    QCOMPARE(replay.announcement().id, quint16(MsgId::DeviceInfo));
    QCOMPARE(replay.announcement().payload, deviceInfo(7));
}

void TestCaptureReplay::captureWithoutControllerIsRefused()
{
    const QString path = dir.filePath(QStringLiteral("console-only.pcapng"));
    {
        // The inner block destroys the writer before load() reads the file.
        CaptureFile capture(path);
        capture.writer.writeUdp(Direction::ToController, Controller, 40000, Console, 2342,
                                frameOf(LinkForm::Udp, MsgId::Request, request(0)), Timestamp);
    }
    CaptureReplay replay;
    QString error;
    QVERIFY(!replay.load(path, &error));
    QCOMPARE(error, QStringLiteral("cannot replay %1: it holds no good frame from the controller").arg(path));
    // Only the start of the message is compared here, as the reason for a missing file is not
    // fixed by this test.
    QVERIFY(!replay.load(dir.filePath(QStringLiteral("missing.pcapng")), &error));
    QVERIFY(error.startsWith(QStringLiteral("cannot replay ")));
}

QTEST_GUILESS_MAIN(TestCaptureReplay)
#include "tst_capturereplay.moc"
