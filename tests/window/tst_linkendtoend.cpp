#include <QSignalSpy>
#include <QtTest>

#include "linkrig.h"
#include "devicedata.h"
#include "support/simulator.h"

// The console's link, scheduler and dispatcher against the simulated
// controller, on loopback UDP and over a pseudo-terminal.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_GIMBAL_SIM(); }

    void udpControllerIsFoundAndRead();
    void serialControllerIsReadUntilItGoesAway();
    void reopenedSerialLinkKeepsRecord();
    void silentSerialControllerIsReportedOnce();
    void silentUdpControllerLosesItsTab();
    void lossOfCurrentPeerMovesToTheOther();
    void restartedControllerIsFoundOnItsNewPort();
    void parameterEditIsStoredByController();
    void lossyLinkStillCompletesDownload();
};

namespace {

const QString downloadDone = QStringLiteral("Download parameter success");
const QString connectionLost = QStringLiteral("Connection is losted");

bool startSimulator(GimbalSimulator &simulator, const QStringList &arguments)
{
    const bool started = simulator.start(arguments);
    if (!started)
        qWarning("%s", qPrintable(simulator.errorText()));
    return started;
}

QString label(LinkRig &rig, const char *name)
{
    return rig.w().findChild<QLabel *>(QLatin1String(name))->text();
}

int countMessages(const QSignalSpy &spy, const QString &text)
{
    int count = 0;
    for (const QList<QVariant> &arguments : spy)
        count += arguments.constFirst().toString() == text;
    return count;
}

// The simulator's fixed telemetry, as the live labels show it.
void verifyTelemetryShown(LinkRig &rig)
{
    QTRY_COMPARE_WITH_TIMEOUT(label(rig, "label_GPSState"), QStringLiteral("Locked"), linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(label(rig, "label_Test2_Value"), QStringLiteral("200"), linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(label(rig, "label_Acc_U"), QStringLiteral("9.81"), linkTimeoutMs);
    QVERIFY2(label(rig, "label_TargetLat").startsWith(QLatin1String("22.53")),
             qPrintable(label(rig, "label_TargetLat")));
    // Test value 1 counts the controller's telemetry messages: it moves.
    const QString count = label(rig, "label_Test1_Value");
    QTRY_VERIFY_WITH_TIMEOUT(label(rig, "label_Test1_Value") != count, linkTimeoutMs);
}

} // namespace

void TestEndToEnd::udpControllerIsFoundAndRead()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {QStringLiteral("--model"), QStringLiteral("5")}));
    LinkRig rig;
    QVERIFY(rig.open(udpLink()));

    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 1, linkTimeoutMs);
    QCOMPARE(rig.tabs().tabText(0), QStringLiteral("127.0.0.1:%1").arg(simulator.udpPort()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.device().systemType, quint8(5));
    QCOMPARE(rig.device().controllerVersion, quint16(15));
    const quint8 address[4] = {192, 168, 144, 108};
    QVERIFY(std::equal(address, address + 4, rig.device().selfIp));
    QVERIFY(Access::parametersShown(rig.w()));
    verifyTelemetryShown(rig);
    QCOMPARE(rig.tabs().count(), 1);
}

void TestEndToEnd::serialControllerIsReadUntilItGoesAway()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {QStringLiteral("--serial"), QStringLiteral("--model"), QStringLiteral("9")}));
    LinkRig rig;
    QVERIFY(rig.open(simulator.serialPath()));
    QVERIFY(rig.linkOpen());

    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.device().systemType, quint8(9));
    verifyTelemetryShown(rig);
    // A healthy port raised no error notification that closed it.
    QVERIFY(rig.linkOpen());

    verifySerialLinkClosesWhenUnplugged(rig, [&] { simulator.kill(); });
}

void TestEndToEnd::reopenedSerialLinkKeepsRecord()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {QStringLiteral("--serial"), QStringLiteral("--model"), QStringLiteral("6")}));
    LinkRig rig;
    QVERIFY(rig.open(simulator.serialPath()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QVERIFY(rig.invoke("DebugSwitch"));
    QCOMPARE(rig.status(), connectionLost);
    const quint16 sequence = rig.device().frameSequence;

    QVERIFY(rig.open(simulator.serialPath()));
    QCOMPARE(rig.device().systemType, quint8(6));
    QCOMPARE(rig.device().frameSequence, sequence);
    QCOMPARE(rig.device().pendingOperation, quint8(Operation::Download));
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QVERIFY(rig.device().frameSequence > sequence);
}

void TestEndToEnd::silentSerialControllerIsReportedOnce()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {QStringLiteral("--serial"), QStringLiteral("--silent-after"),
                                       QStringLiteral("1.5")}));
    LinkRig rig;
    QSignalSpy messages(rig.w().statusBar(), &QStatusBar::messageChanged);
    QVERIFY(rig.open(simulator.serialPath()));

    QTRY_COMPARE_WITH_TIMEOUT(countMessages(messages, connectionLost), 1, linkTimeoutMs);
    // Silence goes on well past the next twenty ticks: still one report.
    QTRY_VERIFY_WITH_TIMEOUT(rig.device().missedReplies >= 60, linkTimeoutMs);
    QCOMPARE(countMessages(messages, connectionLost), 1);
    QVERIFY(rig.linkOpen());
    // The loss asked for a fresh download, which is being repeated.
    QCOMPARE(rig.device().pendingOperation, quint8(Operation::Download));
    const CommandQueue &queue = Access::queue(rig.w());
    QCOMPARE(queue.size(), 3);
    QCOMPARE(queue.at(0).requestedId(), quint16(MsgId::DeviceInfo));
    QCOMPARE(queue.at(1).requestedId(), quint16(MsgId::ParameterBlock));
    QCOMPARE(queue.at(2).requestedId(), quint16(MsgId::StreamBlock));
}

void TestEndToEnd::silentUdpControllerLosesItsTab()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {QStringLiteral("--silent-after"), QStringLiteral("1.5")}));
    LinkRig rig;
    QSignalSpy messages(rig.w().statusBar(), &QStatusBar::messageChanged);
    QVERIFY(rig.open(udpLink()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 1, linkTimeoutMs);

    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 0, linkTimeoutMs);
    QCOMPARE(countMessages(messages, connectionLost), 1);
    QVERIFY(rig.peers().isEmpty());
    QVERIFY(rig.linkOpen());
    QVERIFY(rig.tabs().isVisibleTo(&rig.w()));
}

void TestEndToEnd::lossOfCurrentPeerMovesToTheOther()
{
    GimbalSimulator first, second;
    QVERIFY(startSimulator(first, {QStringLiteral("--model"), QStringLiteral("3")}));
    LinkRig rig;
    QVERIFY(rig.open(udpLink()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.device().systemType, quint8(3));

    QVERIFY(startSimulator(second, {QStringLiteral("--model"), QStringLiteral("4")}));
    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 2, linkTimeoutMs);
    QCOMPARE(rig.tabs().currentIndex(), 0);
    QCOMPARE(rig.tabs().tabText(1), QStringLiteral("127.0.0.1:%1").arg(second.udpPort()));

    QSignalSpy messages(rig.w().statusBar(), &QStatusBar::messageChanged);
    first.kill();
    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 1, linkTimeoutMs);
    QCOMPARE(countMessages(messages, connectionLost), 1);
    QCOMPARE(rig.tabs().tabText(0), QStringLiteral("127.0.0.1:%1").arg(second.udpPort()));
    QCOMPARE(rig.peers().size(), 1);
    QCOMPARE(rig.peers().first().port, second.udpPort());
    QTRY_COMPARE_WITH_TIMEOUT(rig.device().systemType, quint8(4), linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QVERIFY(rig.linkOpen());
}

void TestEndToEnd::restartedControllerIsFoundOnItsNewPort()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {}));
    const quint16 firstPort = simulator.udpPort();
    LinkRig rig;
    QVERIFY(rig.open(udpLink()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);

    QVERIFY(rig.invoke("ChipReset"));
    QVERIFY(simulator.readAddressLine(linkTimeoutMs));
    QVERIFY(simulator.udpPort() != firstPort);

    // The old tab stays until its twenty silent ticks, then the console
    // goes on with the rebooted controller.
    const QString newTab = QStringLiteral("127.0.0.1:%1").arg(simulator.udpPort());
    QTRY_VERIFY_WITH_TIMEOUT(rig.tabs().count() == 1 && rig.tabs().tabText(0) == newTab, linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
}

void TestEndToEnd::parameterEditIsStoredByController()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {}));
    LinkRig rig;
    QVERIFY(rig.open(udpLink()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(Access::parametersShown(rig.w()), linkTimeoutMs);

    rig.ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
    QVERIFY(rig.invoke("LineEditFinished"));
    QCOMPARE(Access::uploadStep(rig.w()), quint8(FlashSequence::UploadDue));

    // Upload, save (command 200 writes the controller's store), download.
    QTRY_COMPARE_WITH_TIMEOUT(simulator.storedParameters().mid(33, 4), QByteArray("\xC0\xA8\x90\x4D", 4),
                              linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(Access::uploadStep(rig.w()), quint8(FlashSequence::Idle), linkTimeoutMs);
    QCOMPARE(rig.status(), downloadDone);
    QCOMPARE(rig.device().selfIp[3], quint8(77));
}

void TestEndToEnd::lossyLinkStillCompletesDownload()
{
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {QStringLiteral("--loss"), QStringLiteral("0.2"), QStringLiteral("--corrupt"),
                                       QStringLiteral("0.2"), QStringLiteral("--seed"), QStringLiteral("7")}));
    LinkRig rig;
    QVERIFY(rig.open(udpLink()));

    // Unanswered requests are simply repeated on the next tick.
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.device().systemType, quint8(1));
    verifyTelemetryShown(rig);
}

QTEST_MAIN(TestEndToEnd)

#include "tst_linkendtoend.moc"
