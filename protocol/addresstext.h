#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Addresses as a person writes them on the command line or in a parameter
// file: an IPv4 address in plain dotted decimal ("192.168.144.21": four parts
// of 0 to 255 in ASCII digits, without leading zeros or blanks) and a port
// from 1 to 65535 in plain decimal. The C library's older forms reach other
// units than the one meant ("192.168.5" is 192.168.0.5, "010.0.0.5" is
// 8.0.0.5, "0x7f.1" and "2130706433" are loopback), so they are refused
// rather than read.
namespace AddressText {

// The address, first part in the top byte; nothing for any other text.
std::optional<quint32> ipv4(const QString &text);
// 1 to 65535; nothing for any other text.
std::optional<quint16> port(const QString &text);

struct Endpoint
{
    quint32 ipv4 = 0;
    quint16 port = 0;
};
// "ADDRESS:PORT", both as above.
std::optional<Endpoint> endpoint(const QString &text);

} // namespace AddressText
