// The link health the engine and the receiver count, against the simulated
// controller on a lossy link, compared with what passed the wire: a relay
// between them sees every datagram in both directions.

#include <QtTest>

#include "controllerlink.h"
#include "linkhealth.h"
#include "scheduler.h"
#include "support/freeport.h"
#include "support/simulator.h"
#include "support/udprelay.h"

namespace {

constexpr int timeoutMs = 60000;
constexpr int requestsToSend = 400;

// What the wire shows of the console's requests: an item sent again goes
// out as the same message with the same payload on the next tick, a new
// item differs from the one before it (the polls take turns).
struct Retransmissions
{
    int items = 0;
    int retransmitted = 0;
};

Retransmissions retransmissionsOnTheWire(const QList<QByteArray> &datagrams)
{
    Retransmissions counted;
    QByteArray previous;
    bool previousCounted = false;
    for (const QByteArray &datagram : datagrams) {
        const FrameCheck check =
            checkFrame(LinkForm::Udp, reinterpret_cast<const uchar *>(datagram.constData()), datagram.size());
        // Message id and payload, without the frame sequence.
        const QByteArray item = QByteArray(reinterpret_cast<const char *>(check.frame + frame::MsgIdOffset),
                                           check.frameLength - frame::MsgIdOffset - 2);
        if (item != previous) {
            ++counted.items;
            previousCounted = false;
        } else if (!previousCounted) {
            ++counted.retransmitted;
            previousCounted = true;
        }
        previous = item;
    }
    return counted;
}

int damagedDatagrams(const QList<QByteArray> &datagrams)
{
    int damaged = 0;
    for (const QByteArray &datagram : datagrams) {
        damaged += checkFrame(LinkForm::Udp, reinterpret_cast<const uchar *>(datagram.constData()), datagram.size())
                       .status != FrameCheck::Valid;
    }
    return damaged;
}

} // namespace

class TestLinkHealth : public QObject
{
    Q_OBJECT

private slots:
    void lossyLinkIsCountedAsTheWireShowsIt_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::newRow("seed 1") << QStringLiteral("1");
        QTest::newRow("seed 7") << QStringLiteral("7");
    }

    void lossyLinkIsCountedAsTheWireShowsIt()
    {
        REQUIRE_GIMBAL_SIM();
        QFETCH(QString, seed);
        ControllerLink link;
        QString error;
        const quint16 consolePort = freeUdpPort();
        QVERIFY2(link.bindUdp(consolePort, &error), qPrintable(error));
        link.openUdp();
        UdpRelay relay(consolePort);
        GimbalSimulator simulator;
        QVERIFY2(simulator.start({QStringLiteral("--console-port"), QString::number(relay.port()),
                                  QStringLiteral("--loss"), QStringLiteral("0.2"), QStringLiteral("--corrupt"),
                                  QStringLiteral("0.05"), QStringLiteral("--seed"), seed}),
                 qPrintable(simulator.errorText()));

        QTRY_VERIFY_WITH_TIMEOUT(link.session(), timeoutMs);
        Session *session = link.session();
        connect(&link, &ControllerLink::frameReceived, session, &Session::receiveFrame);
        session->start(scheduler::SteeringTickMs);
        QTRY_VERIFY_WITH_TIMEOUT(relay.framesFromConsole() >= requestsToSend, timeoutMs);
        session->stop();
        // The answer to the last request may still be on its way.
        QTest::qWait(100);

        const LinkHealth health = link.linkHealth();
        const Retransmissions wire = retransmissionsOnTheWire(relay.datagramsFromConsole());
        const double wirePercent = 100.0 * wire.retransmitted / wire.items;
        // About one in four: a reply lost (0.2) or damaged (0.05); more
        // where replies come late (a slow machine, Wine), never most.
        QVERIFY2(wirePercent > 10 && wirePercent < 60, qPrintable(QString::number(wirePercent)));
        QVERIFY2(qAbs(health.retransmittedPercent - wirePercent) < 2.0,
                 qPrintable(QStringLiteral("counted %1 %, on the wire %2 %")
                                .arg(health.retransmittedPercent)
                                .arg(wirePercent)));
        QCOMPARE(session->linkStats().requestsSent(), quint64(wire.items));

        // Every damaged reply is dropped and counted, but for the few whose
        // flipped bit made the frame claim more than its datagram carries:
        // those are no frame at all to the receiver and pass silently.
        const int damaged = damagedDatagrams(relay.datagramsToConsole());
        const quint64 dropped = health.checksumDrops + health.lengthDrops;
        QVERIFY2(damaged > 0, "the simulator damaged nothing");
        QVERIFY2(dropped <= quint64(damaged) && dropped >= quint64(damaged * 0.85),
                 qPrintable(QStringLiteral("dropped %1, damaged on the wire %2").arg(dropped).arg(damaged)));
        QVERIFY(health.roundTrip);
        QVERIFY(health.roundTrip->medianMs <= health.roundTrip->worstMs);
        QVERIFY(health.msSinceHeard);
    }
};

QTEST_MAIN(TestLinkHealth)
#include "tst_linkhealth.moc"
