// The console under bad input, faults and load, end to end: a real window
// with its system timer running, the simulated controller on loopback UDP or
// a pseudo-terminal, and test sockets playing other senders.

#include <QApplication>
#include <QStatusBar>
#include <QtTest>
#include <memory>

#include "faultrig.h"
#include "window/linkrig.h"
#include "support/udprelay.h"
#include "bytes.h"
#include "devicedata.h"
#include "paramcodec.h"
#include "support/simulator.h"

namespace {

// Sanitizer runtimes hold freed memory back (quarantine) and keep shadow
// memory of their own, so the process's size says nothing about the
// console's use there; the bound is checked in uninstrumented builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool residentSizeIsTheConsoles = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool residentSizeIsTheConsoles = false;
#else
constexpr bool residentSizeIsTheConsoles = true;
#endif
#else
constexpr bool residentSizeIsTheConsoles = true;
#endif

const QString downloadDone = QStringLiteral("Download parameter success");
// The end of an upload-save-download sequence whose read-back matched.
const QString storedAndVerified = QStringLiteral("Parameters stored and verified");
const QString uploadDone = QStringLiteral("Upload parameter success");
const QString saveDone = QStringLiteral("Command 200 success");
const QString connectionLost = QStringLiteral("Connection is losted");

// Every status text the window shows, oldest first.
class StatusLog
{
public:
    explicit StatusLog(MainWindow &window)
    {
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged, [this](const QString &text) {
            if (!text.isEmpty())
                texts.append(text);
        });
    }

    // Whether the given texts were shown in this order (others in between).
    bool showedInOrder(const QStringList &wanted, int from = 0) const
    {
        int next = from;
        for (const QString &text : wanted) {
            next = texts.indexOf(text, next);
            if (next < 0)
                return false;
            ++next;
        }
        return true;
    }
    bool showed(const QString &text, int from = 0) const { return texts.indexOf(text, from) >= 0; }
    int size() const { return texts.size(); }
    QString all() const { return texts.join(QLatin1String(" | ")); }

private:
    QStringList texts;
};

bool startSimulator(GimbalSimulator &simulator, const QStringList &arguments)
{
    const bool started = simulator.start(arguments);
    if (!started)
        qWarning("%s", qPrintable(simulator.errorText()));
    return started;
}

// What the form would upload: the message 20 payload, then message 21's.
QByteArray formParameters(MainWindow &window)
{
    const DeviceData record = window.currentSession()->intended();
    QByteArray block(64, '\0');
    ParamCodec::writeParameterBlock(record, reinterpret_cast<uchar *>(block.data()));
    QByteArray stream(ParamCodec::StreamBlockMaxSize, '\0');
    stream.truncate(ParamCodec::writeStreamBlock(record, reinterpret_cast<uchar *>(stream.data())));
    return block + stream;
}

// Whether the window shows a controller's parameters.
bool shown(LinkRig &rig)
{
    return rig.parameters().has_value();
}

// The tab of a simulator that talks to the console directly.
QString simulatorTab(const GimbalSimulator &simulator)
{
    return QStringLiteral("127.0.0.1:%1").arg(simulator.udpPort());
}

QStringList tabTexts(QTabWidget &tabs)
{
    QStringList texts;
    for (int index = 0; index < tabs.count(); ++index)
        texts.append(tabs.tabText(index));
    return texts;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_GIMBAL_SIM(); }

    void lossyLinkCompletesTransfersAndStoresTheForm();
    void restartedControllerIsFoundAgain();
    void vanishedPseudoTerminalIsClosedAndReopened();
    void burstOfPeersLeavesCurrentPeerInCharge();
    void randomFloodLeavesConsoleResponsive();
};

void TestFaults::lossyLinkCompletesTransfersAndStoresTheForm()
{
    LinkRig rig;
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {"--loss", "0.2", "--corrupt", "0.05", "--seed", "4711", "--console-port",
                                       QString::number(rig.udpPort())}));
    StatusLog status(rig.w());
    QVERIFY(rig.open(udpLink()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(rig), linkTimeoutMs);
    QVERIFY2(status.showed(downloadDone), qPrintable(status.all()));
    QCOMPARE(tabTexts(rig.tabs()), QStringList{simulatorTab(simulator)});
    QCOMPARE(rig.ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144.108"));

    // As an operator does it: into the field, retype, leave it.
    rig.w().show();
    rig.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.w()));
    QLineEdit *selfIp = rig.ui().lineEdit_SelfIP;
    selfIp->setFocus();
    QTRY_VERIFY(selfIp->hasFocus());
    QTest::keyClick(selfIp, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(selfIp, QStringLiteral("192.168.144.77"));
    const int editedAt = status.size();
    rig.ui().lineEdit_GatewayIP->setFocus();
    QTRY_VERIFY(!selfIp->hasFocus());
    QCOMPARE(rig.state(), Session::State::Uploading);

    QTRY_VERIFY_WITH_TIMEOUT(rig.state() == Session::State::Ready &&
                                 status.showedInOrder({uploadDone, saveDone, storedAndVerified}, editedAt),
                             linkTimeoutMs);
    QCOMPARE(rig.ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144. 77"));
    const QByteArray stored = simulator.storedParameters();
    QCOMPARE(stored.mid(33, 4), QByteArray("\xC0\xA8\x90\x4D", 4));
    QCOMPARE(formParameters(rig.w()), stored);
    QVERIFY(rig.linkOpen());
    QCOMPARE(rig.tabs().count(), 1);
}

void TestFaults::restartedControllerIsFoundAgain()
{
    LinkRig rig;
    const QString consolePort = QString::number(rig.udpPort());
    auto simulator = std::make_unique<GimbalSimulator>();
    QVERIFY(startSimulator(*simulator, {"--model", "3", "--console-port", consolePort}));
    const QString storePath = simulator->storePath();
    StatusLog status(rig.w());
    QVERIFY(rig.open(udpLink()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(rig), linkTimeoutMs);
    QCOMPARE(tabTexts(rig.tabs()), QStringList{simulatorTab(*simulator)});
    QCOMPARE(rig.model(), quint8(3));

    // Power cut and back: the same store, another process, another port.
    const int restartedAt = status.size();
    simulator->kill();
    GimbalSimulator restarted;
    QVERIFY(startSimulator(restarted, {"--model", "4", "--store", storePath, "--console-port", consolePort}));
    const QString newTab = simulatorTab(restarted);
    QVERIFY(newTab != simulatorTab(*simulator));

    QTRY_VERIFY_WITH_TIMEOUT(status.showedInOrder({connectionLost, downloadDone}, restartedAt), linkTimeoutMs);
    QCOMPARE(tabTexts(rig.tabs()), QStringList{newTab});
    QCOMPARE(rig.peers().size(), 1);
    QCOMPARE(rig.peers().first().port, restarted.udpPort());
    // Parameters are only ever sent on request: the console asked the new one.
    QCOMPARE(rig.parameters()->systemType, quint8(4));
    QVERIFY(shown(rig));
    QVERIFY(rig.linkOpen());
}

void TestFaults::vanishedPseudoTerminalIsClosedAndReopened()
{
    REQUIRE_SERIAL_SIM();
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {"--serial", "--model", "9"}));
    LinkRig rig;
    StatusLog status(rig.w());
    QVERIFY(rig.open(simulator.serialPath()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(rig), linkTimeoutMs);
    QCOMPARE(rig.model(), quint8(9));

    verifySerialLinkWaitsWhenUnplugged(rig, [&] { simulator.kill(); });
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!rig.link().receiverRunning(), linkTimeoutMs);

    GimbalSimulator replacement;
    QVERIFY(startSimulator(replacement, {"--serial", "--model", "6"}));
    const int reopenedAt = status.size();
    rig.select(replacement.serialPath());
    QVERIFY(rig.press(QStringLiteral("pushButton_DebugSwitch")));
    QVERIFY(rig.linkOpen());
    QCOMPARE(rig.buttonText(), QStringLiteral("Close Debug"));
    QTRY_VERIFY_WITH_TIMEOUT(status.showed(downloadDone, reopenedAt), linkTimeoutMs);
    QCOMPARE(rig.model(), quint8(6));
    QVERIFY(shown(rig));
    QVERIFY(rig.linkOpen());
}

void TestFaults::burstOfPeersLeavesCurrentPeerInCharge()
{
    LinkRig rig;
    UdpRelay relay(rig.udpPort());
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {"--model", "5", "--console-port", QString::number(relay.port())}));
    StatusLog status(rig.w());
    QVERIFY(rig.open(udpLink()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(rig), linkTimeoutMs);
    QCOMPARE(tabTexts(rig.tabs()), QStringList{relay.tabText()});

    // Fifty other controllers speak up at once, each announcing model 99.
    const int peerCount = 50;
    std::vector<std::unique_ptr<QUdpSocket>> others;
    QStringList expectedTabs{relay.tabText()};
    for (int n = 0; n < peerCount; ++n) {
        others.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(others.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        expectedTabs.append(QStringLiteral("127.0.0.1:%1").arg(others.back()->localPort()));
    }
    // Every frame the receiver hands to the dispatcher; model 99 would be
    // one of the others' announcements.
    bool othersDecoded = false;
    QObject context;
    QObject::connect(&rig.link(), &ControllerLink::frameReceived, &context, [&](const QByteArray &frame) {
        const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
        if (le::u16(bytes + frame::MsgIdOffset) == MsgId::DeviceInfo && bytes[frame::HeaderSize + 16] == 99)
            othersDecoded = true;
    });
    const int burstAt = status.size();
    for (const auto &other : others)
        other->writeDatagram(deviceInfo(99), QHostAddress::LocalHost, rig.udpPort());

    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), peerCount + 1, linkTimeoutMs);
    QCOMPARE(rig.tabs().currentIndex(), 0);
    QStringList shownTabs = tabTexts(rig.tabs());
    QCOMPARE(shownTabs.first(), relay.tabText());
    QCOMPARE(rig.peers().size(), peerCount + 1);
    for (int index = 0; index < rig.peers().size(); ++index)
        QCOMPARE(rig.peers().at(index).text(), shownTabs.at(index));
    shownTabs.sort();
    expectedTabs.sort();
    QCOMPARE(shownTabs, expectedTabs);

    // Well past twenty ticks: the current controller is still polled and
    // answers, the others hear nothing and their data is never decoded.
    const int framesBefore = relay.framesFromConsole();
    QTRY_VERIFY_WITH_TIMEOUT(relay.framesFromConsole() >= framesBefore + 40, linkTimeoutMs);
    QVERIFY2(!status.showed(connectionLost, burstAt), qPrintable(status.all()));
    QCOMPARE(rig.tabs().count(), peerCount + 1);
    QCOMPARE(rig.tabs().currentIndex(), 0);
    QVERIFY(!othersDecoded);
    QCOMPARE(rig.model(), quint8(5));
    for (const auto &other : others)
        QVERIFY2(!other->hasPendingDatagrams(), qPrintable(QString::number(other->localPort())));
}

void TestFaults::randomFloodLeavesConsoleResponsive()
{
#ifndef Q_OS_LINUX
    QSKIP("floods with Linux's sendmmsg() and reads the memory from /proc");
#else
    LinkRig rig;
    UdpRelay relay(rig.udpPort());
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, {"--console-port", QString::number(relay.port())}));
    StatusLog status(rig.w());
    QVERIFY(rig.open(udpLink()));
    QTRY_VERIFY_WITH_TIMEOUT(shown(rig), linkTimeoutMs);

    // Random datagrams from the controller's own address and port (queued
    // for the frame receiver) and from a stranger (dropped after its tab).
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const int phaseCount = 20;
    DatagramFlood flood(rig.udpPort(), {relay.consoleFacingDescriptor(), stranger.socketDescriptor()}, 10000,
                        phaseCount);

    // Every frame the console sends, to whichever peer is current: while
    // junk crowds out the controller's answers, the console may drop its tab
    // and poll the stranger for a while, but it must go on ticking.
    QVector<bool> sentInPhase(phaseCount, false);
    const auto frameSent = [&] {
        const int phase = flood.phase();
        if (phase >= 0 && phase < phaseCount)
            sentInPhase[phase] = true;
    };
    relay.onConsoleFrame = frameSent;
    QObject::connect(&stranger, &QUdpSocket::readyRead, [&] {
        while (stranger.hasPendingDatagrams()) {
            stranger.receiveDatagram();
            frameSent();
        }
    });

    FrameComplaintsMuted quiet;
    const qint64 residentBefore = residentBytes();
    qint64 residentPeak = residentBefore;
    flood.start();
    while (!flood.isFinished()) {
        QTest::qWait(50);
        residentPeak = qMax(residentPeak, residentBytes());
    }
    residentPeak = qMax(residentPeak, residentBytes());
    relay.onConsoleFrame = nullptr;
    stranger.disconnect();
    qInfo("%lld random datagrams sent; resident memory %lld kB before, at most %lld kB during",
          flood.datagramsSent(), residentBefore / 1024, residentPeak / 1024);

    // The event loop kept running: frames went out all through the flood,
    // not only when the junk let up. A console that stopped ticking would
    // leave whole runs of parts silent; one silent part in a row (half a
    // second, ten ticks) is allowed, as a machine busy with other tests, or
    // a sanitizer's slowness, can hold any thread back that long.
    QString phases;
    for (bool sent : sentInPhase)
        phases += sent ? QLatin1Char('x') : QLatin1Char('-');
    QVERIFY2(!phases.contains(QLatin1String("--")),
             qPrintable(QStringLiteral("frames sent in each part: %1").arg(phases)));
    if (residentSizeIsTheConsoles)
        QVERIFY2(residentPeak - residentBefore < 20 * 1024 * 1024,
                 qPrintable(QStringLiteral("grew by %1 kB").arg((residentPeak - residentBefore) / 1024)));

    // Afterwards the console goes on with the controller, undisturbed, once
    // it has caught up: the junk still on its way when the flood ends holds
    // back the controller's answers, on a loaded machine long enough for the
    // link to count as lost. Caught up means the dispatcher has been handed
    // a frame the controller sent after the flood (its sequences only grow).
    const QList<QByteArray> &forwarded = relay.datagramsToConsole();
    const quint16 lastFloodSequence =
        forwarded.isEmpty() ? 0
                            : le::u16(reinterpret_cast<const uchar *>(forwarded.last().constData()) +
                                      frame::WrapperSize + frame::SequenceOffset);
    bool heardAfterFlood = false;
    QObject context;
    QObject::connect(&rig.link(), &ControllerLink::frameReceived, &context, [&](const QByteArray &frame) {
        const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
        if (frame.size() >= frame::HeaderSize &&
            qint16(le::u16(bytes + frame::SequenceOffset) - lastFloodSequence) > 0)
            heardAfterFlood = true;
    });
    QTRY_VERIFY2_WITH_TIMEOUT(heardAfterFlood && rig.tabs().tabText(rig.tabs().currentIndex()) == relay.tabText() &&
                                  rig.model() == 1,
                              qPrintable(QStringLiteral("heard after the flood %1, tabs %2, current %3, relay %4, "
                                                        "model %5, status %6")
                                             .arg(heardAfterFlood)
                                             .arg(tabTexts(rig.tabs()).join(QLatin1Char(',')))
                                             .arg(rig.tabs().currentIndex())
                                             .arg(relay.tabText())
                                             .arg(rig.model())
                                             .arg(status.all())),
                              linkTimeoutMs);
    const int settledAt = status.size();
    const int framesSettled = relay.framesFromConsole();
    QTRY_VERIFY_WITH_TIMEOUT(relay.framesFromConsole() >= framesSettled + 40, linkTimeoutMs);
    QVERIFY2(!status.showed(connectionLost, settledAt), qPrintable(status.all()));
    QCOMPARE(rig.tabs().tabText(rig.tabs().currentIndex()), relay.tabText());
    QVERIFY(rig.linkOpen());
#endif
}

QTEST_MAIN(TestFaults)

#include "tst_faults.moc"
