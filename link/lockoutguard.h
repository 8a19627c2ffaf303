#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>

#include "devicedata.h"

// Whether a write of the network settings would leave a controller reached
// over UDP out of the console's reach, or with settings it could not work
// with. The console reaches it through a local interface whose subnet holds
// its address; it stays reachable while its new address is in that subnet
// and the console's address is in its new one.
// A controller reached through a router is not judged.
namespace LockoutGuard {

// The console's address on the interface the controller is reached
// through, with the prefix length of its subnet.
struct LocalNetwork
{
    QHostAddress address;
    int prefixLength = 0;

    // "192.168.7.2/24".
    QString text() const;
};

// The local IPv4 network that holds `controller`'s address; none when no
// interface's subnet does (it is routed, or the address is not IPv4).
std::optional<LocalNetwork> localNetworkTo(const QHostAddress &controller);

enum class Verdict {
    Reachable,
    // The new address, or the new mask, puts the controller and the
    // console in different subnets.
    OutsideLocalNetwork,
    // DHCP is switched on: the address it gets is not known.
    DhcpOn,
    // The new address is its new subnet's network address (host bits all
    // clear) or broadcast address (all set): no host answers on those. A /31
    // holds two hosts and a /32 one, with neither address (RFC 3021).
    NetworkAddress,
    BroadcastAddress,
    // The new address is the console's own: the two would clash.
    ConsoleAddress,
    // The gateway is outside the new subnet, so the controller could not
    // send to it; 0.0.0.0 is no gateway and always right.
    GatewayOutsideNetwork,
    // The gateway is the controller's own new address.
    GatewayIsOwnAddress,
    // The controller's defaults are restored: they bring the factory's
    // network settings, which the console does not know.
    FactorySettings,
};

// `before`: the controller's network settings now; `after`: what the write
// sends. Unchanged settings are always Reachable; changed ones are judged as
// a whole, a gateway kept from `before` too.
Verdict judge(const LocalNetwork &local, const DeviceData &before, const DeviceData &after);

// Why `verdict` refuses `after`, in plain English: "the gateway 10.0.0.1 is
// outside the controller's new network 192.168.7.0/24". Empty for Reachable.
QString reason(Verdict verdict, const LocalNetwork &local, const DeviceData &after);

// `after`'s address as the question names it: "10.0.0.5/24".
QString addressText(const DeviceData &record);

// The subnet `record`'s address is in: "10.0.0.0/24".
QString subnetText(const DeviceData &record);

} // namespace LockoutGuard
