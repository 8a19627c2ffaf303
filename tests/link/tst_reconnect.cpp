// The link comes back by itself: a serial adapter unplugged and plugged in
// again (the simulated controller's power cycle, which replaces its
// pseudo-terminal behind a symbolic link), and a UDP controller that reboots
// and talks from a new port.

#include <QtTest>

#include "controllerlink.h"
#include "messages.h"
#include "paramtable.h"
#include "pcapngreader.h"
#include "scheduler.h"
#include "support/freeport.h"
#include "support/simulator.h"
#include "support/sinkevents.h"
#include "support/wire.h"

namespace {

constexpr int waitMs = 20000;

// A controller's first words: message 0 with an empty payload is enough to
// be heard.
void sendDeviceInfo(QUdpSocket &socket, quint16 consolePort)
{
    socket.writeDatagram(buildFrame(LinkForm::Udp, 0, MsgId::DeviceInfo, nullptr, 0), QHostAddress::LocalHost,
                         consolePort);
}

// The simulated controller on a pseudo-terminal behind a symbolic link in a
// folder of its own, power cycling once after a while.
struct SerialSimulator
{
    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("gimbal"));
    GimbalSimulator process;

    bool start(const QString &powerCycleAfterSeconds)
    {
        if (!process.start({QStringLiteral("--serial"), QStringLiteral("--serial-link"), linkPath,
                            QStringLiteral("--restart-after"), powerCycleAfterSeconds})) {
            qWarning("%s", qPrintable(process.errorText()));
            return false;
        }
        return process.serialPath() == linkPath;
    }
};

const ParamTable::Field &editedField()
{
    return *ParamTable::find(QStringLiteral("gnss_offset_x"));
}

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void lostSerialPortIsOpenedAgainAndReadAfresh();
    void closeWhileWaitingEndsTheWait();
    void forgottenPeerReturns_data();
    void forgottenPeerReturns();
    void rebootedSimulatorIsTheReturnOfTheLostOne();
};

// The port goes with the power and comes back under the same link. The
// session reads the unit afresh, and the edit made for the unit that went
// is not what a later upload carries; the capture goes on across the reopen.
void TestReconnect::lostSerialPortIsOpenedAgainAndReadAfresh()
{
    REQUIRE_SERIAL_SIM();
    SerialSimulator simulator;
    QVERIFY(simulator.start(QStringLiteral("4")));
    const QString &linkPath = simulator.linkPath;
    const QString capturePath = simulator.dir.filePath(QStringLiteral("capture.pcapng"));

    TrafficTap tap;
    SinkEvents sinkEvents;
    sinkEvents.watch(tap.sink());
    tap.sink().open(capturePath);
    QTRY_COMPARE_WITH_TIMEOUT(sinkEvents.opens, 1, waitMs);
    ControllerLink link;
    link.setTrafficTap(&tap);
    link.setAwaitingLostSerial(true);
    QString error;
    QVERIFY2(link.openSerial(linkPath, &error), qPrintable(error));
    Session *session = link.session();
    connect(&link, &ControllerLink::frameReceived, session, &Session::receiveFrame);
    QSignalSpy lost(&link, &ControllerLink::serialLost);
    QSignalSpy back(&link, &ControllerLink::serialBack);
    QSignalSpy failed(&link, &ControllerLink::serialFailed);
    qRegisterMetaType<Session::Unsaved>();
    QSignalSpy leftUnsaved(session, &Session::leftUnsaved);
    QSignalSpy linkLost(session, &Session::linkLost);
    session->readParameters();
    session->start(scheduler::NormalTickMs);
    QTRY_VERIFY_WITH_TIMEOUT(session->parameters(), waitMs);

    // An edit that never goes out: the session ticks no more until the port
    // is back, and the unit that went never gets it.
    session->stop();
    const qint64 heldBefore = ParamTable::value(*session->parameters(), editedField());
    ParameterEdit edit;
    edit.entries.insert(ParamTable::indexOf(editedField()), QString::number(heldBefore + 7));
    QSignalSpy editEnded(session->editParameters(edit), &SessionReply::finished);
    QVERIFY2(lost.isEmpty(), "the port went before the edit was made");

    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, waitMs);
    QCOMPARE(lost.first().first().toString(), linkPath);
    QVERIFY(link.isOpen());
    QVERIFY(link.waitingForSerial());
    QVERIFY(!link.serialIsOpen());
    QTRY_COMPARE_WITH_TIMEOUT(back.size(), 1, waitMs);
    QCOMPARE(back.first().first().toString(), linkPath);
    QVERIFY(!link.waitingForSerial());
    QVERIFY(link.serialIsOpen());
    QVERIFY(link.receiverRunning());
    QVERIFY(failed.isEmpty());
    // Told once, at the return: the edit was dropped, and its reply ended.
    QCOMPARE(leftUnsaved.size(), 1);
    QCOMPARE(leftUnsaved.first().first().value<Session::Unsaved>(), Session::Unsaved::Edits);
    QVERIFY(linkLost.isEmpty());
    QCOMPARE(editEnded.size(), 1);

    session->start(scheduler::NormalTickMs);
    QTRY_VERIFY_WITH_TIMEOUT(session->parameters(), waitMs);
    QCOMPARE(session->parameters()->systemType, quint8(1));
    QCOMPARE(ParamTable::value(session->intended(), editedField()), heldBefore);
    QSignalSpy uploadEnded(session->uploadParameters(ParameterEdit{}), &SessionReply::finished);
    QTRY_COMPARE_WITH_TIMEOUT(uploadEnded.size(), 1, waitMs);
    link.close();
    tap.sink().close();

    QList<CapturedPacket> packets;
    QVERIFY2(readCapture(capturePath, &packets, &error), qPrintable(error));
    int blocksRead = 0;
    QList<qint64> uploaded;
    for (const CapturedPacket &packet : std::as_const(packets)) {
        SentFrame frame;
        if (packet.kind == CapturedPacket::Dropped || !decodeFrame(LinkForm::Serial, packet.bytes, frame)
            || frame.msgId != MsgId::ParameterBlock)
            continue;
        if (packet.kind == CapturedPacket::FromController) {
            ++blocksRead;
            continue;
        }
        DeviceData record;
        ParamTable::readBlock(MsgId::ParameterBlock, reinterpret_cast<const uchar *>(frame.payload.constData()),
                              record);
        uploaded << ParamTable::value(record, editedField());
    }
    // Read before the loss and again after it, the upload's echo beside.
    QVERIFY2(blocksRead >= 3, qPrintable(QString::number(blocksRead)));
    QVERIFY(!uploaded.isEmpty());
    for (qint64 value : std::as_const(uploaded))
        QCOMPARE(value, heldBefore);
}

void TestReconnect::closeWhileWaitingEndsTheWait()
{
    REQUIRE_SERIAL_SIM();
    SerialSimulator simulator;
    QVERIFY(simulator.start(QStringLiteral("0.5")));
    const QString &linkPath = simulator.linkPath;
    ControllerLink link;
    link.setAwaitingLostSerial(true);
    QString error;
    QVERIFY2(link.openSerial(linkPath, &error), qPrintable(error));
    QSignalSpy back(&link, &ControllerLink::serialBack);
    QSignalSpy failed(&link, &ControllerLink::serialFailed);
    bool waitedWhenClosed = false;
    connect(&link, &ControllerLink::serialLost, &link, [&] {
        waitedWhenClosed = link.waitingForSerial();
        link.close();
    });

    // The new pseudo-terminal is there, and the link has looked more than once.
    QVERIFY2(simulator.process.readAddressLine(waitMs), qPrintable(simulator.process.errorText()));
    QVERIFY(QFileInfo::exists(linkPath));
    QTest::qWait(3 * ControllerLink::SerialReturnPollMs);
    QVERIFY(waitedWhenClosed);
    QVERIFY(back.isEmpty());
    QVERIFY(failed.isEmpty());
    QVERIFY(!link.isOpen());
    QVERIFY(!link.waitingForSerial());
    QVERIFY(!link.serialIsOpen());
}

void TestReconnect::forgottenPeerReturns_data()
{
    // The lost controller was last heard 1000 ms before the loss (time 0).
    QTest::addColumn<QString>("newAddress");
    QTest::addColumn<qint64>("newHeardAtMs");
    QTest::addColumn<bool>("returns");

    QTest::newRow("same address, new port, after the loss") << QStringLiteral("127.0.0.1") << qint64(9000) << true;
    QTest::newRow("same address, past the window")
        << QStringLiteral("127.0.0.1") << ControllerLink::PeerReturnWindowMs + 1 << false;
    QTest::newRow("same address, after the silence, before the loss")
        << QStringLiteral("127.0.0.1") << qint64(-500) << true;
    QTest::newRow("same address, talking before the silence") << QStringLiteral("127.0.0.1") << qint64(-2000) << false;
    QTest::newRow("another address, after the loss") << QStringLiteral("127.0.0.2") << qint64(100) << false;
    QTest::newRow("another address, before the loss") << QStringLiteral("127.0.0.2") << qint64(-500) << false;
}

void TestReconnect::forgottenPeerReturns()
{
    QFETCH(QString, newAddress);
    if (newAddress != QLatin1String("127.0.0.1"))
        REQUIRE_OTHER_LOOPBACK_ADDRESSES();
    QFETCH(qint64, newHeardAtMs);
    QFETCH(bool, returns);
    qint64 now = 0;
    ControllerLink link;
    link.setClock([&now] { return now; });
    QString error;
    const quint16 consolePort = freeUdpPort();
    QVERIFY2(link.bindUdp(consolePort, &error), qPrintable(error));
    link.openUdp();
    QStringList told;
    connect(&link, &ControllerLink::peerHeard, &link, [&told](const Peer &peer) { told << QStringLiteral("heard %1").arg(peer.port); });
    connect(&link, &ControllerLink::peerReturned, &link, [&told](const Peer &peer, const Peer &earlier) {
        told << QStringLiteral("returned %1").arg(peer.port) << QStringLiteral("earlier %1").arg(earlier.port);
    });

    QUdpSocket lostOne;
    QVERIFY(lostOne.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket newOne;
    QVERIFY(newOne.bind(QHostAddress(newAddress), 0));
    const auto hear = [&](QUdpSocket &controller, qint64 atMs) {
        now = atMs;
        const int heardBefore = link.peers().size();
        sendDeviceInfo(controller, consolePort);
        return QTest::qWaitFor([&] { return link.peers().size() > heardBefore; }, waitMs);
    };
    const qint64 silentFromMs = -1000;
    if (newHeardAtMs < silentFromMs)
        QVERIFY(hear(newOne, newHeardAtMs));
    QVERIFY(hear(lostOne, silentFromMs));
    if (newHeardAtMs >= silentFromMs && newHeardAtMs < 0)
        QVERIFY(hear(newOne, newHeardAtMs));
    now = 0;
    link.forgetPeer({QHostAddress(QHostAddress::LocalHost), lostOne.localPort(), {}});
    if (newHeardAtMs >= 0)
        QVERIFY(hear(newOne, newHeardAtMs));
    // A return heard before the loss is told from the event loop.
    QCoreApplication::processEvents();

    const QString heardNew = QStringLiteral("heard %1").arg(newOne.localPort());
    const QString returnedNew = QStringLiteral("returned %1").arg(newOne.localPort());
    QVERIFY(told.contains(heardNew));
    QCOMPARE(told.count(returnedNew), returns ? 1 : 0);
    QCOMPARE(told.filter(QStringLiteral("returned")).size(), returns ? 1 : 0);
    if (returns) {
        QVERIFY(told.indexOf(heardNew) < told.indexOf(returnedNew));
        QCOMPARE(told.at(told.indexOf(returnedNew) + 1), QStringLiteral("earlier %1").arg(lostOne.localPort()));
    }
}

// Two controllers on one address, as two simulators on this computer: the
// one whose session is run reboots, is lost and comes back from a new port;
// the other one is never taken for it.
void TestReconnect::rebootedSimulatorIsTheReturnOfTheLostOne()
{
    REQUIRE_GIMBAL_SIM();
    ControllerLink link;
    QString error;
    const quint16 consolePort = freeUdpPort();
    QVERIFY2(link.bindUdp(consolePort, &error), qPrintable(error));
    link.openUdp();
    QList<Peer> returned;
    QList<Peer> earlier;
    connect(&link, &ControllerLink::peerReturned, &link, [&](const Peer &peer, const Peer &lost) {
        returned << peer;
        earlier << lost;
    });
    const QStringList toConsole{QStringLiteral("--console-port"), QString::number(consolePort)};

    GimbalSimulator rebooting;
    QVERIFY2(rebooting.start(toConsole + QStringList{QStringLiteral("--restart-after"), QStringLiteral("2")}),
             qPrintable(rebooting.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(link.peers().size(), 1, waitMs);
    const quint16 firstPort = rebooting.udpPort();
    QCOMPARE(link.peer().port, firstPort);
    // Run as the window runs the current controller's session: ticked, and
    // the controller forgotten when the session finds it lost.
    Session *session = link.session();
    connect(&link, &ControllerLink::frameReceived, session, &Session::receiveFrame);
    connect(session, &Session::linkLost, &link, [&link] { link.forgetPeer(link.peer()); });
    session->start(scheduler::NormalTickMs);
    GimbalSimulator other;
    QVERIFY2(other.start(toConsole), qPrintable(other.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(link.peers().size(), 2, waitMs);

    QVERIFY2(rebooting.readAddressLine(waitMs), qPrintable(rebooting.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(returned.size(), 1, waitMs);
    QCOMPARE(returned.first().port, rebooting.udpPort());
    QCOMPARE(earlier.first().port, firstPort);
    QVERIFY(link.peers().contains(returned.first()));
    QVERIFY(!link.peers().contains(Peer{QHostAddress(QHostAddress::LocalHost), firstPort, {}}));
    QVERIFY(link.peers().contains(Peer{QHostAddress(QHostAddress::LocalHost), other.udpPort(), {}}));
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
