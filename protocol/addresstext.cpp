/*
 * Parses addresses and ports strictly, refusing a text as a whole when one part is wrong.
 * endpoint() splits the text and leaves the halves to ipv4() and port(), which both read their
 * digits through plainDecimal().
 */
#include "addresstext.h"

#include <QStringList>

namespace AddressText {

namespace {

// The number `digits` writes in plain decimal, at most `highest`.
std::optional<quint32> plainDecimal(const QString &digits, quint32 highest)
{
    // The length limit, 3 digits for 255 and 5 for 65535, also keeps `value` from overflowing. "0"
    // passes, "00" and "01" do not.
    const int maxDigits = QString::number(highest).size();
    if (digits.isEmpty() || digits.size() > maxDigits || (digits.size() > 1 && digits.front() == QLatin1Char('0')))
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint32(c.unicode() - '0');
    }
    // 256 has an allowed length and is refused here.
    return value <= highest ? std::optional<quint32>(value) : std::nullopt;
}

} // namespace

std::optional<quint32> ipv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : parts) {
        const std::optional<quint32> octet = plainDecimal(part, 255);
        if (!octet)
            return std::nullopt;
        address = (address << 8) | *octet;
    }
    return address;
}

std::optional<quint16> port(const QString &text)
{
    const std::optional<quint32> value = plainDecimal(text, 65535);
    if (!value || *value == 0)
        return std::nullopt;
    return quint16(*value);
}

std::optional<Endpoint> endpoint(const QString &text)
{
    // With an earlier colon, as in "1:2:3", the left part "1:2" then fails as an address.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const std::optional<quint32> address = ipv4(text.left(colon));
    const std::optional<quint16> number = port(text.mid(colon + 1));
    if (!address || !number)
        return std::nullopt;
    return Endpoint{*address, *number};
}

} // namespace AddressText
