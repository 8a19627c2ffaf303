/*
 * Decides with IPv4 subnet arithmetic whether new network settings keep a controller in reach of
 * this computer, and words the answer. Addresses are compared as 32-bit numbers in host byte
 * order, under masks built from prefix lengths. localNetworkTo finds the local side, judge returns
 * the first problem it meets in a fixed order, and reason turns that verdict into text. Nothing is
 * kept between calls.
 */
#include "lockoutguard.h"

#include <QNetworkInterface>
#include <QtEndian>
#include <cstring>

#include "paramfile.h"

namespace LockoutGuard {

namespace {

// Shifting a 32-bit value by 32 or by a negative count is undefined, so both ends are handled
// apart. For 24, 0xffffffff >> 24 is 0xff, which inverts to 0xffffff00.
quint32 maskOf(int prefixLength)
{
    return prefixLength <= 0 ? 0 : prefixLength >= 32 ? 0xffffffffu : ~(0xffffffffu >> prefixLength);
}

quint32 addressOf(const quint8 *octets)
{
    return qFromBigEndian<quint32>(octets);
}

bool sameSubnet(quint32 a, quint32 b, int prefixLength)
{
    const quint32 mask = maskOf(prefixLength);
    return (a & mask) == (b & mask);
}

// For /32 the host bits are 0, so the test for all bits clear would match every address; longer
// prefixes than /30 must skip it.
bool hasNetworkAndBroadcast(int prefixLength)
{
    return prefixLength <= 30;
}

// Only these four settings count; a record that differs elsewhere is judged as unchanged.
bool networkChanged(const DeviceData &before, const DeviceData &after)
{
    return before.dhcpEnabled != after.dhcpEnabled || before.subnetPrefixLength != after.subnetPrefixLength
           || std::memcmp(before.selfIp, after.selfIp, sizeof before.selfIp) != 0
           || std::memcmp(before.gatewayIp, after.gatewayIp, sizeof before.gatewayIp) != 0;
}

} // namespace

QString LocalNetwork::text() const
{
    return QStringLiteral("%1/%2").arg(address.toString()).arg(prefixLength);
}

std::optional<LocalNetwork> localNetworkTo(const QHostAddress &controller)
{
    bool isIpv4 = false;
    const quint32 target = controller.toIPv4Address(&isIpv4);
    if (!isIpv4)
        return std::nullopt;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // The first matching entry wins, in the order the system lists them.
    for (const QNetworkInterface &interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            bool entryIsIpv4 = false;
            const quint32 local = entry.ip().toIPv4Address(&entryIsIpv4);
            // A prefix length of -1 means unknown; maskOf would turn it into 0, and the entry
            // would then match every controller.
            if (entryIsIpv4 && entry.prefixLength() >= 0 && sameSubnet(local, target, entry.prefixLength()))
                return LocalNetwork{entry.ip(), entry.prefixLength()};
        }
    }
    return std::nullopt;
}

Verdict judge(const LocalNetwork &local, const DeviceData &before, const DeviceData &after)
{
    // Comes first, so settings that would fail a check below still pass when the write leaves them
    // as they are.
    if (!networkChanged(before, after))
        return Verdict::Reachable;
    // With DHCP on, the static address, mask and gateway are not checked; only switching it on is
    // refused.
    if (after.dhcpEnabled)
        return before.dhcpEnabled ? Verdict::Reachable : Verdict::DhcpOn;
    const quint32 controller = addressOf(after.selfIp);
    const int prefixLength = after.subnetPrefixLength;
    if (hasNetworkAndBroadcast(prefixLength)) {
        const quint32 hostBits = ~maskOf(prefixLength);
        if ((controller & hostBits) == 0)
            return Verdict::NetworkAddress;
        if ((controller & hostBits) == hostBits)
            return Verdict::BroadcastAddress;
    }
    bool isIpv4 = false;
    const quint32 console = local.address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        if (controller == console)
            return Verdict::ConsoleAddress;
        // Both ways: the console must send to its subnet, and the controller
        // answer to its own, not through its gateway.
        if (!sameSubnet(console, controller, local.prefixLength) || !sameSubnet(console, controller, prefixLength))
            return Verdict::OutsideLocalNetwork;
    }
    const quint32 gateway = addressOf(after.gatewayIp);
    if (gateway == 0)
        return Verdict::Reachable;
    // Tested before the subnet, because the controller's own address always lies in its own subnet
    // and would pass that test.
    if (gateway == controller)
        return Verdict::GatewayIsOwnAddress;
    if (!sameSubnet(gateway, controller, prefixLength))
        return Verdict::GatewayOutsideNetwork;
    return Verdict::Reachable;
}

QString reason(Verdict verdict, const LocalNetwork &local, const DeviceData &after)
{
    const QString address = ParamFile::dotted(after.selfIp);
    const QString gateway = ParamFile::dotted(after.gatewayIp);
    switch (verdict) {
    case Verdict::Reachable:
        break;
    case Verdict::OutsideLocalNetwork:
        return QStringLiteral("the new address %1 is outside this computer's network %2, which could no longer "
                              "reach the controller")
            .arg(addressText(after), local.text());
    case Verdict::DhcpOn:
        return QStringLiteral("DHCP would give the controller an address this computer (network %1) may not reach")
            .arg(local.text());
    case Verdict::NetworkAddress:
        return QStringLiteral("the new address %1 is the network address of its subnet %2")
            .arg(address, subnetText(after));
    case Verdict::BroadcastAddress:
        return QStringLiteral("the new address %1 is the broadcast address of its subnet %2")
            .arg(address, subnetText(after));
    case Verdict::ConsoleAddress:
        return QStringLiteral("the new address %1 is this computer's own").arg(address);
    case Verdict::GatewayOutsideNetwork:
        return QStringLiteral("the gateway %1 is outside the controller's new network %2")
            .arg(gateway, subnetText(after));
    case Verdict::GatewayIsOwnAddress:
        return QStringLiteral("the gateway %1 is the controller's own new address").arg(gateway);
    // judge never returns this one; it has to come from the caller.
    case Verdict::FactorySettings:
        return QStringLiteral("the defaults bring the factory's network settings, which this computer may no longer "
                              "reach over UDP");
    }
    return QString();
}

QString addressText(const DeviceData &record)
{
    return QStringLiteral("%1/%2").arg(ParamFile::dotted(record.selfIp)).arg(record.subnetPrefixLength);
}

QString subnetText(const DeviceData &record)
{
    const quint32 network = addressOf(record.selfIp) & maskOf(record.subnetPrefixLength);
    return QStringLiteral("%1/%2").arg(QHostAddress(network).toString()).arg(record.subnetPrefixLength);
}

} // namespace LockoutGuard
