// Whether a write of the network settings would lock the console out of a
// controller it reaches over UDP.

#include <QtTest>

#include "lockoutguard.h"

// Runs LockoutGuard over a table of settings changes and checks both the verdict and the sentence
// that explains it. A row gives the console's interface and the controller's settings before and
// after the write as short texts, and network() turns the settings into DeviceData records. The
// after record is built on the before record, so a setting that a row leaves out carries over. A
// separate test looks up the local network towards a loopback address. The verdict enum is
// declared a meta-type because it travels through the data table as a column.
Q_DECLARE_METATYPE(LockoutGuard::Verdict)

namespace {

// "address/prefix" with DHCP off, "address/prefix via gateway" with the
// gateway too, or "dhcp" with the address kept. What the text leaves out is
// `base`'s.
DeviceData network(const QString &text, const DeviceData &base = {})
{
    DeviceData record = base;
    // Returns before any parsing, so the address, prefix and gateway stay as `base` has them; the
    // text has no slash to split at.
    if (text == QLatin1String("dhcp")) {
        record.dhcpEnabled = 1;
        return record;
    }
    record.dhcpEnabled = 0;
    const QStringList settings = text.split(QStringLiteral(" via "));
    const QStringList parts = settings.at(0).split(QLatin1Char('/'));
    qToBigEndian(QHostAddress(parts.at(0)).toIPv4Address(), record.selfIp);
    // The prefix is not range-checked here, so a row can put 40 into the record. The text must
    // contain a slash, as parts.at(1) asserts without one.
    record.subnetPrefixLength = quint8(parts.at(1).toInt());
    if (settings.size() > 1)
        qToBigEndian(QHostAddress(settings.at(1)).toIPv4Address(), record.gatewayIp);
    return record;
}

} // namespace

class TestLockoutGuard : public QObject
{
    Q_OBJECT

private slots:
    void judge_data()
    {
        // Rows stream their values in this order and with these types. A plain string literal is
        // stored as a QString, so it fits the text columns.
        QTest::addColumn<QString>("local");  // the console's interface, address/prefix
        QTest::addColumn<QString>("before"); // the controller's settings now
        QTest::addColumn<QString>("after");  // what the write sends
        QTest::addColumn<LockoutGuard::Verdict>("verdict");
        QTest::addColumn<QString>("reason");

        using V = LockoutGuard::Verdict;
        // Builds the expected sentence for OutsideLocalNetwork rows. It quotes the address with
        // the new prefix, not the old one, and the console's own address and prefix as given in
        // `local`.
        const auto outside = [](const char *address, const char *local) {
            return QStringLiteral("the new address %1 is outside this computer's network %2, which could no longer "
                                  "reach the controller")
                .arg(QLatin1String(address), QLatin1String(local));
        };
        QTest::newRow("unchanged") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.10/24" << V::Reachable
                                   << QString();
        QTest::newRow("new address in the subnet") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.99/24"
                                                   << V::Reachable << QString();
        QTest::newRow("new address outside") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.8.10/24"
                                             << V::OutsideLocalNetwork << outside("192.168.8.10/24", "192.168.7.2/24");
        QTest::newRow("in a wider local subnet") << "10.0.0.2/16" << "10.0.0.10/16" << "10.0.9.10/16" << V::Reachable
                                                 << QString();
        QTest::newRow("mask narrowed past the console")
            << "192.168.7.130/24" << "192.168.7.10/24" << "192.168.7.10/25" << V::OutsideLocalNetwork
            << outside("192.168.7.10/25", "192.168.7.130/24");
        QTest::newRow("mask narrowed, console still inside") << "192.168.7.2/24" << "192.168.7.10/24"
                                                             << "192.168.7.10/25" << V::Reachable << QString();
        // The address is unchanged in the record, yet the verdict is not Reachable: with DHCP on,
        // the stored address no longer tells where the controller will be.
        QTest::newRow("DHCP switched on")
            << "192.168.7.2/24" << "192.168.7.10/24" << "dhcp" << V::DhcpOn
            << "DHCP would give the controller an address this computer (network 192.168.7.2/24) may not reach";
        // "dhcp" as the earlier state rests on the base record that judge() supplies; the after
        // text then sets a fixed address and switches DHCP off.
        QTest::newRow("DHCP switched off, address outside") << "192.168.7.2/24" << "dhcp" << "172.16.0.5/24"
                                                            << V::OutsideLocalNetwork
                                                            << outside("172.16.0.5/24", "192.168.7.2/24");
        QTest::newRow("loopback simulator") << "127.0.0.1/8" << "127.0.0.2/8" << "127.0.0.3/8" << V::Reachable
                                            << QString();

        // No host answers on its subnet's network or broadcast address.
        QTest::newRow("network address") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.0/24"
                                         << V::NetworkAddress
                                         << "the new address 192.168.7.0 is the network address of its subnet "
                                            "192.168.7.0/24";
        QTest::newRow("unset address") << "192.168.7.2/24" << "192.168.7.10/24" << "0.0.0.0/24" << V::NetworkAddress
                                       << "the new address 0.0.0.0 is the network address of its subnet 0.0.0.0/24";
        QTest::newRow("broadcast address") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.255/24"
                                           << V::BroadcastAddress
                                           << "the new address 192.168.7.255 is the broadcast address of its subnet "
                                              "192.168.7.0/24";
        // With /25 there are 7 host bits, and 127 sets all of them. Under the old /24 the same
        // address would be an ordinary host, so the new prefix must decide.
        QTest::newRow("broadcast of the narrowed subnet")
            << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.127/25" << V::BroadcastAddress
            << "the new address 192.168.7.127 is the broadcast address of its subnet 192.168.7.0/25";
        // A /30 leaves two host bits: .0 is the network, .1 and .2 are hosts and .3 is the
        // broadcast address. It is the longest prefix to which the broadcast rule applies.
        QTest::newRow("/30 has a broadcast address") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.3/30"
                                                     << V::BroadcastAddress
                                                     << "the new address 192.168.7.3 is the broadcast address of its "
                                                        "subnet 192.168.7.0/30";
        // A point-to-point /31: both of its addresses are hosts.
        QTest::newRow("/31, the lower address") << "192.168.7.3/31" << "192.168.7.10/24" << "192.168.7.2/31"
                                                << V::Reachable << QString();
        // The single host bit is 1 here and 0 in the row above, so the plain all-ones and
        // all-zeros tests would reject both addresses of the pair.
        QTest::newRow("/31, the upper address") << "192.168.7.2/31" << "192.168.7.10/24" << "192.168.7.3/31"
                                                << V::Reachable << QString();
        // A /32 holds the controller alone: not a broadcast address, but no
        // room for the console.
        QTest::newRow("/32") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.255/32" << V::OutsideLocalNetwork
                             << outside("192.168.7.255/32", "192.168.7.2/24");
        // The invalid length must give a refusal, and the reason repeats it as 40 rather than
        // clamping it to 32.
        QTest::newRow("prefix length beyond 32") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.10/40"
                                                 << V::OutsideLocalNetwork
                                                 << outside("192.168.7.10/40", "192.168.7.2/24");
        // Every address is on a /0's link, the console's too.
        QTest::newRow("/0") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.10/0" << V::Reachable << QString();
        // The address passes the subnet checks on both sides, so it needs a verdict of its own:
        // two hosts cannot share 192.168.7.2.
        QTest::newRow("the console's own address") << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.2/24"
                                                   << V::ConsoleAddress
                                                   << "the new address 192.168.7.2 is this computer's own";

        // A gateway never locks the console out of its own subnet, but one the
        // controller could not send to is a broken setting all the same.
        QTest::newRow("gateway alone, in the subnet") << "192.168.7.2/24" << "192.168.7.10/24"
                                                      << "192.168.7.10/24 via 192.168.7.254" << V::Reachable
                                                      << QString();
        // The address and mask stay as they were and the console can still reach the controller;
        // the gateway alone causes this verdict.
        QTest::newRow("gateway alone, outside the subnet")
            << "192.168.7.2/24" << "192.168.7.10/24" << "192.168.7.10/24 via 10.0.0.1" << V::GatewayOutsideNetwork
            << "the gateway 10.0.0.1 is outside the controller's new network 192.168.7.0/24";
        // The after text names no gateway, so .200 is inherited from the before record. The new
        // /25 ends at .127, which puts the untouched gateway outside.
        QTest::newRow("gateway kept, mask narrowed past it")
            << "192.168.7.2/24" << "192.168.7.10/24 via 192.168.7.200" << "192.168.7.10/25" << V::GatewayOutsideNetwork
            << "the gateway 192.168.7.200 is outside the controller's new network 192.168.7.0/25";
        QTest::newRow("no gateway") << "192.168.7.2/24" << "192.168.7.10/24 via 192.168.7.1"
                                    << "192.168.7.10/24 via 0.0.0.0" << V::Reachable << QString();
        // The gateway lies inside the new subnet, so the membership test alone would accept it; it
        // has to be compared with the new address, not with the old .10.
        QTest::newRow("gateway is the new address")
            << "192.168.7.2/24" << "192.168.7.10/24 via 192.168.7.1" << "192.168.7.99/24 via 192.168.7.99"
            << V::GatewayIsOwnAddress << "the gateway 192.168.7.99 is the controller's own new address";
    }
    void judge()
    {
        QFETCH(QString, local);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(LockoutGuard::Verdict, verdict);
        QFETCH(QString, reason);

        const QStringList localParts = local.split(QLatin1Char('/'));
        // The prefix stays an int here, unlike the quint8 in the record.
        const LockoutGuard::LocalNetwork localNetwork{QHostAddress(localParts.at(0)), localParts.at(1).toInt()};
        // DHCP on before: the address fields hold what was configured earlier.
        const DeviceData beforeRecord = network(before, network(QStringLiteral("192.168.7.10/24")));
        // Built on beforeRecord rather than on an empty record, as a write keeps the settings that
        // are not edited; the inherited gateway row depends on it.
        const DeviceData afterRecord = network(after, beforeRecord);
        QCOMPARE(LockoutGuard::judge(localNetwork, beforeRecord, afterRecord), verdict);
        // reason() is given the expected verdict, which equals the judged one once the comparison
        // above has passed. Reachable rows expect an empty text.
        QCOMPARE(LockoutGuard::reason(verdict, localNetwork, afterRecord), reason);
    }

    void loopbackIsALocalNetwork()
    {
        const std::optional<LockoutGuard::LocalNetwork> local =
            LockoutGuard::localNetworkTo(QHostAddress(QStringLiteral("127.0.0.2")));
        // Must come before the dereference below: a failed QVERIFY leaves the function, and
        // reading an empty optional is undefined.
        QVERIFY(local);
        QCOMPARE(local->address, QHostAddress(QHostAddress::LocalHost));
        // An IPv6 target yields no local network, even though it is loopback too.
        QVERIFY(!LockoutGuard::localNetworkTo(QHostAddress(QStringLiteral("::1"))));
    }
};

QTEST_GUILESS_MAIN(TestLockoutGuard)
#include "tst_lockoutguard.moc"
