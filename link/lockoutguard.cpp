/*
 * Uses subnet arithmetic on IPv4 addresses to tell whether new network settings would cut the
 * console off from a controller. localNetworkTo looks through the system's interfaces for the one
 * whose subnet holds the controller, and its result becomes the `local` that judge compares with
 * the settings after the write. No state is kept between calls.
 */
#include "lockoutguard.h"

#include <QNetworkInterface>
#include <QtEndian>
#include <cstring>

#include "paramfile.h"

namespace LockoutGuard {

namespace {

quint32 maskOf(int prefixLength)
{
    // Lengths below 0 or above 31 are handled apart, since shifting a 32-bit value by them is
    // undefined. For /24, 0xffffffff >> 24 is 0xff and its complement 0xffffff00.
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
    for (const QNetworkInterface &interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            bool entryIsIpv4 = false;
            const quint32 local = entry.ip().toIPv4Address(&entryIsIpv4);
            // Qt gives -1 for an unknown prefix length; maskOf would turn that into 0, which
            // matches every controller.
            if (entryIsIpv4 && entry.prefixLength() >= 0 && sameSubnet(local, target, entry.prefixLength()))
                return LocalNetwork{entry.ip(), entry.prefixLength()};
        }
    }
    return std::nullopt;
}

Verdict judge(const LocalNetwork &local, const DeviceData &before, const DeviceData &after)
{
    if (!networkChanged(before, after))
        return Verdict::Reachable;
    if (after.dhcpEnabled)
        return before.dhcpEnabled ? Verdict::Reachable : Verdict::DhcpOn;
    bool isIpv4 = false;
    const quint32 console = local.address.toIPv4Address(&isIpv4);
    if (!isIpv4)
        return Verdict::Reachable;
    const quint32 controller = addressOf(after.selfIp);
    // Both ways: the console must send to its subnet, and the controller
    // answer to its own, not through its gateway.
    if (!sameSubnet(console, controller, local.prefixLength) || !sameSubnet(console, controller, after.subnetPrefixLength))
        return Verdict::OutsideLocalNetwork;
    return Verdict::Reachable;
}

QString addressText(const DeviceData &record)
{
    return QStringLiteral("%1/%2").arg(ParamFile::dotted(record.selfIp)).arg(record.subnetPrefixLength);
}

} // namespace LockoutGuard
