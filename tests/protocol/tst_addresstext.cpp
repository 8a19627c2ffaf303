/*
 * Checks the parsing of "address:port" text into a 32-bit IPv4 value and a port. A table of
 * accepted and refused texts feeds one test, which compares the parsed result and then parses the
 * two halves separately to see that they agree with the whole. Refused texts must give no value at
 * all.
 */
#include <QtTest>

#include "addresstext.h"

// The one reading of an address and a port that the command lines and the
// parameter file share.
class TestAddressText : public QObject
{
    Q_OBJECT

private slots:
    void endpoints_data();
    void endpoints();
};

void TestAddressText::endpoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("ipv4");
    QTest::addColumn<quint16>("port");

    const auto accepted = [](const char *text, quint32 ipv4, quint16 port) {
        QTest::newRow(text) << QString::fromLatin1(text) << true << ipv4 << port;
    };
    // The first part is the highest byte: 192, 168, 144, 21 are C0, A8, 90, 15.
    accepted("192.168.144.21:5000", 0xC0A89015, 5000);
    accepted("127.0.0.5:1", 0x7F000005, 1);
    // Address 0 is a valid result, so failure has to be told by the empty optional and not by a
    // zero.
    accepted("0.0.0.0:65535", 0, 65535);
    accepted("255.255.255.255:2342", 0xFFFFFFFF, 2342);
    accepted("10.0.0.5:80", 0x0A000005, 80);

    const auto refused = [](const char *text) { QTest::newRow(text) << QString::fromLatin1(text) << false << 0u << quint16(0); };
    // The C library's legacy forms, each of which reaches another unit.
    refused("127.0.5:5000");
    refused("192.168.5:5000");
    refused("127.1:5000");
    refused("2130706437:5000");
    refused("0177.0.0.5:5000");
    refused("010.0.0.5:5000");
    refused("0x7f.0.0.5:5000");
    refused("0x7f000005:5000");
    // Parts and ports out of range or not plain.
    refused("256.0.0.1:5000");
    refused("1.2.3.4.5:5000");
    refused("1.2.3.:5000");
    refused(".1.2.3:5000");
    refused("1..2.3:5000");
    refused("1.2.3.4:0");
    refused("1.2.3.4:65536");
    refused("1.2.3.4:05000");
    refused("1.2.3.4:+5000");
    refused("1.2.3.4:-1");
    refused("1.2.3.4:");
    refused("1.2.3.4");
    refused(":5000");
    refused("");
    refused(" 1.2.3.4:5000");
    refused("1.2.3.4 :5000");
    refused("1.2.3.4: 5000");
    refused("1.2.3.4:5000 ");
    refused("1.+2.3.4:5000");
    refused("1.2.3.4:5000:6000");
    refused("localhost:5000");
    refused("[::1]:5000");
    // U+FF14 is a digit to Unicode but not to ASCII. It is outside Latin-1, so this row cannot go
    // through the helper above.
    QTest::newRow("full-width digit") << QStringLiteral("1.2.3.\uFF14:5000") << false << 0u << quint16(0);
}

void TestAddressText::endpoints()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(quint32, ipv4);
    QFETCH(quint16, port);

    const std::optional<AddressText::Endpoint> endpoint = AddressText::endpoint(text);
    QCOMPARE(endpoint.has_value(), accepted);
    if (!accepted)
        return;
    QCOMPARE(endpoint->ipv4, ipv4);
    QCOMPARE(endpoint->port, port);
    // Each half alone reads the same.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    QCOMPARE(AddressText::ipv4(text.left(colon)), std::optional<quint32>(ipv4));
    QCOMPARE(AddressText::port(text.mid(colon + 1)), std::optional<quint16>(port));
}

QTEST_APPLESS_MAIN(TestAddressText)
#include "tst_addresstext.moc"
