#include <QSignalSpy>
#include <QtTest>

#include "historywindow.h"

#include "linkrig.h"
#include "devicedata.h"
#include "simulatedlink.h"
#include "support/simulator.h"

// The console's link, scheduler and dispatcher against the simulated
// controller, on loopback UDP and over a pseudo-terminal.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_GIMBAL_SIM(); }

    void udpControllerIsFoundAndRead();
    void twoConsolesServeTwoControllers();
    void serialControllerIsReadUntilItGoesAway();
    void reopenedSerialLinkReadsAfresh();
    void silentSerialControllerIsReportedOnce();
    void silentUdpControllerLosesItsTab();
    void lossOfCurrentPeerMovesToTheOther();
    void restartedControllerIsFoundOnItsNewPort();
    void serialControllerComesBackByItself_data();
    void serialControllerComesBackByItself();
    void rebootedControllerIsShownAgain();
    void parameterEditIsStoredByController();
    void lossyLinkStillCompletesDownload();
};

namespace {

const QString downloadDone = QStringLiteral("Download parameter success");
const QString connectionLost = QStringLiteral("Connection is losted");

// A UDP simulator announces itself to the rig's console.
bool startSimulator(GimbalSimulator &simulator, const LinkRig &rig, QStringList arguments)
{
    if (!arguments.contains(QStringLiteral("--serial")))
        arguments << QStringLiteral("--console-port") << QString::number(rig.udpPort());
    const bool started = simulator.start(arguments);
    if (!started)
        qWarning("%s", qPrintable(simulator.errorText()));
    return started;
}

bool showed(const QSignalSpy &spy, const QString &text)
{
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.value(0).toString() == text)
            return true;
    }
    return false;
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
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {QStringLiteral("--model"), QStringLiteral("5")}));
    rig.open(udpLink());

    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 1, linkTimeoutMs);
    QCOMPARE(rig.tabs().tabText(0), QStringLiteral("127.0.0.1:%1").arg(simulator.udpPort()));
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.model(), quint8(5));
    QVERIFY(rig.parameters());
    QCOMPARE(rig.parameters()->systemType, quint8(5));
    QCOMPARE(rig.parameters()->controllerVersion, quint16(15));
    const quint8 address[4] = {192, 168, 144, 108};
    QVERIFY(std::equal(address, address + 4, rig.parameters()->selfIp));
    verifyTelemetryShown(rig);
    QCOMPARE(rig.tabs().count(), 1);
}

// Two consoles on one computer, each on a port of its own, each with the
// controller that sends to that port (simulated in-process here).
void TestEndToEnd::twoConsolesServeTwoControllers()
{
    LinkRig first;
    LinkRig second;
    QTemporaryDir stores;
    std::vector<std::unique_ptr<SimulatedLink>> controllers;
    for (LinkRig *rig : {&first, &second}) {
        SimOptions options;
        options.consolePort = rig->udpPort();
        options.model = quint8(rig == &first ? 21 : 22);
        options.storePath = stores.filePath(QString::number(options.model));
        controllers.push_back(std::make_unique<SimulatedLink>(options));
        QString error;
        QVERIFY2(controllers.back()->start(&error), qPrintable(error));
    }

    QVERIFY(first.open(udpLink()));
    QVERIFY(second.open(udpLink()));
    QTRY_COMPARE_WITH_TIMEOUT(first.status(), downloadDone, linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(second.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(first.model(), quint8(21));
    QCOMPARE(second.model(), quint8(22));
    QCOMPARE(first.tabs().count(), 1);
    QCOMPARE(second.tabs().count(), 1);
    QCOMPARE(first.tabs().tabText(0), QStringLiteral("127.0.0.1:%1").arg(controllers[0]->udpPort()));
    QCOMPARE(second.tabs().tabText(0), QStringLiteral("127.0.0.1:%1").arg(controllers[1]->udpPort()));
}

void TestEndToEnd::serialControllerIsReadUntilItGoesAway()
{
    REQUIRE_SERIAL_SIM();
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {QStringLiteral("--serial"), QStringLiteral("--model"), QStringLiteral("9")}));
    rig.open(simulator.serialPath());
    QVERIFY(rig.linkOpen());

    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.model(), quint8(9));
    verifyTelemetryShown(rig);
    // A healthy port raised no error notification that closed it.
    QVERIFY(rig.linkOpen());

    verifySerialLinkWaitsWhenUnplugged(rig, [&] { simulator.kill(); });
}

void TestEndToEnd::reopenedSerialLinkReadsAfresh()
{
    REQUIRE_SERIAL_SIM();
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {QStringLiteral("--serial"), QStringLiteral("--model"), QStringLiteral("6")}));
    rig.open(simulator.serialPath());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    rig.press("pushButton_DebugSwitch");
    QCOMPARE(rig.status(), connectionLost);

    // Whatever answers on the line now may be another unit: nothing of the
    // last one is kept.
    rig.open(simulator.serialPath());
    QCOMPARE(rig.model(), quint8(0));
    QVERIFY(!rig.parameters());
    QCOMPARE(rig.state(), Session::State::Reading);
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.model(), quint8(6));
}

void TestEndToEnd::silentSerialControllerIsReportedOnce()
{
    REQUIRE_SERIAL_SIM();
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {QStringLiteral("--serial"), QStringLiteral("--silent-after"),
                                       QStringLiteral("1.5")}));
    QSignalSpy messages(rig.w().statusBar(), &QStatusBar::messageChanged);
    rig.open(simulator.serialPath());

    QTRY_COMPARE_WITH_TIMEOUT(countMessages(messages, connectionLost), 1, linkTimeoutMs);
    // Silence goes on well past the next twenty ticks (of 50 ms): still
    // one report.
    QTest::qWait(60 * 50);
    QCOMPARE(countMessages(messages, connectionLost), 1);
    QVERIFY(rig.linkOpen());
    // The parameters of the unit before are gone; a fresh read waits for an answer.
    QCOMPARE(rig.state(), Session::State::Lost);
    QVERIFY(!rig.parameters());
}

void TestEndToEnd::silentUdpControllerLosesItsTab()
{
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {QStringLiteral("--silent-after"), QStringLiteral("1.5")}));
    QSignalSpy messages(rig.w().statusBar(), &QStatusBar::messageChanged);
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 1, linkTimeoutMs);

    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 0, linkTimeoutMs);
    QCOMPARE(countMessages(messages, connectionLost), 1);
    QVERIFY(rig.peers().isEmpty());
    QVERIFY(rig.linkOpen());
    QVERIFY(rig.tabs().isVisibleTo(&rig.w()));
}

void TestEndToEnd::lossOfCurrentPeerMovesToTheOther()
{
    LinkRig rig;
    GimbalSimulator first, second;
    QVERIFY(startSimulator(first, rig, {QStringLiteral("--model"), QStringLiteral("3")}));
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.model(), quint8(3));

    QVERIFY(startSimulator(second, rig, {QStringLiteral("--model"), QStringLiteral("4")}));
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
    QTRY_COMPARE_WITH_TIMEOUT(rig.model(), quint8(4), linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QVERIFY(rig.linkOpen());
}

void TestEndToEnd::restartedControllerIsFoundOnItsNewPort()
{
    // The chip reset button is on the service pages.
    LinkRig rig(true, {}, {}, LinkRig::serviceMode());
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {}));
    const quint16 firstPort = simulator.udpPort();
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);

    rig.press("pushButton_ChipReset");
    QVERIFY(simulator.readAddressLine(linkTimeoutMs));
    QVERIFY(simulator.udpPort() != firstPort);

    // The old tab stays until its twenty silent ticks, then the console
    // goes on with the rebooted controller.
    const QString newTab = QStringLiteral("127.0.0.1:%1").arg(simulator.udpPort());
    QTRY_VERIFY_WITH_TIMEOUT(rig.tabs().count() == 1 && rig.tabs().tabText(0) == newTab, linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
}

// The controller behind the serial line powers off and on: the console waits,
// opens the port again by itself and reads the unit afresh. What the operator
// set and had not uploaded goes with the unit that went; it is never sent to
// the one that came back. The same whether the operator opened the port or
// the console was started on it.
void TestEndToEnd::serialControllerComesBackByItself_data()
{
    QTest::addColumn<bool>("givenAtStart");
    QTest::newRow("opened by the operator") << false;
    QTest::newRow("--serial at start") << true;
}

void TestEndToEnd::serialControllerComesBackByItself()
{
    REQUIRE_SERIAL_SIM();
    QFETCH(bool, givenAtStart);
    QTemporaryDir dir;
    const QString line = dir.filePath(QStringLiteral("gimbal"));
    GimbalSimulator simulator;
    QVERIFY2(simulator.start({QStringLiteral("--serial"), QStringLiteral("--serial-link"), line,
                              QStringLiteral("--restart-after"), QStringLiteral("4")}),
             qPrintable(simulator.errorText()));
    LinkRig rig(true, QString(), QString(), {}, givenAtStart ? line : QString());
    QSignalSpy messages(rig.w().statusBar(), &QStatusBar::messageChanged);
    if (!givenAtStart)
        QVERIFY(rig.open(line));
    QVERIFY(rig.linkOpen());
    QCOMPARE(rig.ui().comboBox_Net_Serial->currentText(), line);
    QTRY_VERIFY_WITH_TIMEOUT(rig.parameters().has_value(), linkTimeoutMs);
    const QByteArray stored = simulator.storedParameters();

    // A new address, held back while another entry holds no value.
    rig.ui().lineEdit_imudist_x->setText(QString());
    rig.ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
    rig.finishEditing();
    QVERIFY(rig.w().currentSession()->writeHeld());

    QTRY_VERIFY_WITH_TIMEOUT(showed(messages, QStringLiteral("Serial port %1 lost, waiting for it to return; "
                                                             "Parameter edits not uploaded yet were dropped")
                                                  .arg(line)),
                             linkTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(showed(messages, QStringLiteral("Serial port %1 is back").arg(line)), linkTimeoutMs);
    QVERIFY(rig.linkOpen());
    QTRY_VERIFY_WITH_TIMEOUT(rig.parameters().has_value(), linkTimeoutMs);
    QCOMPARE(rig.ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144.108"));
    QVERIFY(!rig.ui().lineEdit_imudist_x->text().isEmpty());
    QVERIFY(!rig.w().currentSession()->writeHeld());
    QCOMPARE(rig.state(), Session::State::Ready);
    QCOMPARE(simulator.storedParameters(), stored);
}

// A rebooted controller talks from a new port: its tab becomes the current
// one again by itself, although its loss made the other controller's current.
void TestEndToEnd::rebootedControllerIsShownAgain()
{
    LinkRig rig;
    GimbalSimulator first, second;
    QVERIFY(startSimulator(first, rig, {QStringLiteral("--model"), QStringLiteral("3"),
                                        QStringLiteral("--restart-after"), QStringLiteral("4")}));
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QVERIFY(startSimulator(second, rig, {QStringLiteral("--model"), QStringLiteral("4")}));
    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 2, linkTimeoutMs);
    QCOMPARE(rig.tabs().currentIndex(), 0);
    // Its History, open across the reboot, follows it to its new port.
    const QString before = rig.w().currentSession()->name();
    const QPointer<HistoryWindow> history = rig.w().openHistory();
    QVERIFY(history);

    QSignalSpy messages(rig.w().statusBar(), &QStatusBar::messageChanged);
    QVERIFY(first.readAddressLine(2 * linkTimeoutMs));
    const QString back = QStringLiteral("127.0.0.1:%1").arg(first.udpPort());
    QTRY_VERIFY_WITH_TIMEOUT(showed(messages, QStringLiteral("Controller %1 is back").arg(back)), linkTimeoutMs);
    QCOMPARE(rig.tabs().tabText(rig.tabs().currentIndex()), back);
    QCOMPARE(countMessages(messages, connectionLost), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.model(), quint8(3), linkTimeoutMs);
    QCOMPARE(rig.tabs().count(), 2);
    QVERIFY(history);
    QCOMPARE(history->links(), (QStringList{back, before}));
    QVERIFY(history->windowTitle().contains(back));
}

void TestEndToEnd::parameterEditIsStoredByController()
{
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {}));
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(rig.parameters().has_value(), linkTimeoutMs);

    rig.ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
    rig.finishEditing();
    QCOMPARE(rig.state(), Session::State::Uploading);

    // Upload, save (command 200 writes the controller's store), download.
    QTRY_COMPARE_WITH_TIMEOUT(simulator.storedParameters().mid(33, 4), QByteArray("\xC0\xA8\x90\x4D", 4),
                              linkTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.state(), Session::State::Ready, linkTimeoutMs);
    // The read-back is checked against the upload.
    QCOMPARE(rig.status(), QStringLiteral("Parameters stored and verified"));
    QCOMPARE(rig.parameters()->selfIp[3], quint8(77));
}

void TestEndToEnd::lossyLinkStillCompletesDownload()
{
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig, {QStringLiteral("--loss"), QStringLiteral("0.2"), QStringLiteral("--corrupt"),
                                       QStringLiteral("0.2"), QStringLiteral("--seed"), QStringLiteral("7")}));
    rig.open(udpLink());

    // Unanswered requests are simply repeated on the next tick.
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    QCOMPARE(rig.model(), quint8(1));
    verifyTelemetryShown(rig);
}

QTEST_MAIN(TestEndToEnd)

#include "tst_linkendtoend.moc"
