// Whether a write of the network settings would lock the console out of a
// controller it reaches over UDP.

#include <QtTest>

#include "lockoutguard.h"

// The rows of judge_data store the verdict by its metatype, so the enum has to be declared before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(LockoutGuard::Verdict)

namespace {

// "address/prefix" with DHCP off, or "dhcp" with the address kept.
DeviceData network(const QString &text, const DeviceData &base = {})
{
    // What the text does not set comes from the base, so a "dhcp" record keeps the base's address
    // and prefix.
    DeviceData record = base;
    if (text == QLatin1String("dhcp")) {
        record.dhcpEnabled = 1;
        return record;
    }
    record.dhcpEnabled = 0;
    // The text needs a slash: parts.at(1) below has no fallback for an address without a prefix.
    const QStringList parts = text.split(QLatin1Char('/'));
    const quint32 address = QHostAddress(parts.at(0)).toIPv4Address();
    qToBigEndian(address, record.selfIp);
    record.subnetPrefixLength = quint8(parts.at(1).toInt());
    return record;
}

} // namespace

class TestLockoutGuard : public QObject
{
    Q_OBJECT

private slots:
    void judge_data()
    {
        QTest::addColumn<QString>("local");  // the console's interface, address/prefix
        QTest::addColumn<QString>("before"); // the controller's settings now
        QTest::addColumn<QString>("after");  // what the write sends
        QTest::addColumn<LockoutGuard::Verdict>("verdict");

        using V = LockoutGuard::Verdict;
        QTest::newRow("unchanged") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.10/24" << V::Reachable;
        QTest::newRow("new address in the subnet") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.99/24"
                                                   << V::Reachable;
        QTest::newRow("new address outside") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.8.10/24"
                                             << V::OutsideLocalNetwork;
        QTest::newRow("in a wider local subnet") << "10.0.0.2/16" << "10.0.0.10/16" << "10.0.9.10/16" << V::Reachable;
        QTest::newRow("mask narrowed past the console") << "192.168.7.130/24" << "192.168.7.10/24"
                                                        << "192.168.7.10/25" << V::OutsideLocalNetwork;
        QTest::newRow("mask narrowed, console still inside") << "192.168.7.2/24" << "192.168.7.10/24"
                                                             << "192.168.7.10/25" << V::Reachable;
        QTest::newRow("DHCP switched on") << "192.168.7.2/24" << "192.168.7.10/24" << "dhcp" << V::DhcpOn;
        QTest::newRow("DHCP switched off, address outside") << "192.168.7.2/24" << "dhcp" << "172.16.0.5/24"
                                                            << V::OutsideLocalNetwork;
        QTest::newRow("loopback simulator") << "127.0.0.1/8" << "127.0.0.2/8" << "127.0.0.3/8" << V::Reachable;
    }
    void judge()
    {
        QFETCH(QString, local);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(LockoutGuard::Verdict, verdict);

        const QStringList localParts = local.split(QLatin1Char('/'));
        const LockoutGuard::LocalNetwork localNetwork{QHostAddress(localParts.at(0)), localParts.at(1).toInt()};
        // DHCP on before: the address fields hold what was configured earlier.
        const DeviceData beforeRecord = network(before, network(QStringLiteral("192.168.7.10/24")));
        // Built on beforeRecord, so that a row with "dhcp" as its write differs from the settings
        // before it in the DHCP switch alone.
        const DeviceData afterRecord = network(after, beforeRecord);
        QCOMPARE(LockoutGuard::judge(localNetwork, beforeRecord, afterRecord), verdict);
    }

    void gatewayAloneNeverLocksOut()
    {
        const LockoutGuard::LocalNetwork local{QHostAddress(QStringLiteral("192.168.7.2")), 24};
        const DeviceData before = network(QStringLiteral("192.168.7.10/24"));
        DeviceData after = before;
        // Address, prefix and DHCP stay equal; a changed gateway byte must not alter the verdict,
        // since console and controller share the subnet.
        after.gatewayIp[3] = 254;
        QCOMPARE(LockoutGuard::judge(local, before, after), LockoutGuard::Verdict::Reachable);
    }

    void loopbackIsALocalNetwork()
    {
        const std::optional<LockoutGuard::LocalNetwork> local =
            LockoutGuard::localNetworkTo(QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(local);
        QCOMPARE(local->address, QHostAddress(QHostAddress::LocalHost));
        QVERIFY(!LockoutGuard::localNetworkTo(QHostAddress(QStringLiteral("::1"))));
    }
};

QTEST_GUILESS_MAIN(TestLockoutGuard)
#include "tst_lockoutguard.moc"
