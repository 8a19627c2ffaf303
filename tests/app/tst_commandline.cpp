/*
 * Feeds argument lists to parseCommandLine() and checks the CommandLine it returns. The tests are
 * data-driven: a function ending in _data fills a table, and Qt Test calls the function of the
 * same name once for each row. Usable arguments must leave exitNow false and arrive in the
 * options, while help, version and unusable arguments must set exitNow with an exit code and a
 * message. The program name goes in front of each row's arguments, as in a real argument list.
 */
#include <QtTest>

#include "commandline.h"

// The console's command line: its UDP port, the capture file, the serial port, help and
// version, and what it does with arguments it cannot use.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The version row expects exactly this name and
    // number in its message, so the two must change together.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("quorvex-config"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
    }

    void udpPort_data()
    {
        // Column names and types must match the QFETCH lines of the test, which look the values up
        // by name.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("port");
        QTest::newRow("default") << QStringList{} << 2342;
        QTest::newRow("separate value") << QStringList{"--udp-port", "2343"} << 2343;
        // With the row for port 1 this covers both ends of the accepted range; 0 and 65536, just
        // outside it, are among the refused rows further down.
        QTest::newRow("joined value") << QStringList{"--udp-port=65535"} << 65535;
        QTest::newRow("lowest") << QStringList{"--udp-port", "1"} << 1;
    }
    void udpPort()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, port);
        const CommandLine line = parseCommandLine(QStringList{"quorvex-config"} + arguments);
        // Stops here on a refused line and prints the parser's own message, so the options are
        // compared only after a successful parse.
        QVERIFY2(!line.exitNow, qPrintable(line.message));
        QCOMPARE(int(line.options.udpPort), port);
    }

    void filePaths_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QString>("serial");
        QTest::newRow("none") << QStringList{} << QString() << QString();
        QTest::newRow("separate value") << QStringList{"--capture", "field.pcapng"} << "field.pcapng" << QString();
        // The space belongs to the path: the list is passed without a shell, so the argument is
        // not split.
        QTest::newRow("joined value, beside the port") << QStringList{"--udp-port", "2343", "--capture=/tmp/a b.pcapng"}
                                                       << "/tmp/a b.pcapng" << QString();
        QTest::newRow("serial port name") << QStringList{"--serial", "ttyUSB0"} << QString() << "ttyUSB0";
        QTest::newRow("serial device path beside the capture")
            << QStringList{"--serial=build/run/gimbal-link", "--capture", "a.pcapng"} << "a.pcapng"
            << "build/run/gimbal-link";
    }
    void filePaths()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, capture);
        QFETCH(QString, serial);
        const CommandLine line = parseCommandLine(QStringList{"quorvex-config"} + arguments);
        QVERIFY2(!line.exitNow, qPrintable(line.message));
        QCOMPARE(line.options.capturePath, capture);
        QCOMPARE(line.options.serialPath, serial);
    }

    void exitsInsteadOfStarting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // 0 is for help and version, which the user asked for; 2 is for arguments the console
        // cannot use.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--udp-port <port>";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "--udp-port <port>";
        QTest::newRow("help names the capture") << QStringList{"--help"} << 0 << "--capture <file>";
        QTest::newRow("help names the serial port") << QStringList{"--help"} << 0 << "--serial <port>";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "quorvex-config 2.0";
        QTest::newRow("port 0") << QStringList{"--udp-port", "0"} << 2 << "from 1 to 65535, not '0'";
        QTest::newRow("port too high") << QStringList{"--udp-port", "65536"} << 2 << "not '65536'";
        QTest::newRow("port not a number") << QStringList{"--udp-port", "x1"} << 2 << "not 'x1'";
        QTest::newRow("negative port") << QStringList{"--udp-port=-5"} << 2 << "not '-5'";
        QTest::newRow("port without value") << QStringList{"--udp-port"} << 2 << "Missing value after '--udp-port'";
        QTest::newRow("capture without file") << QStringList{"--capture"} << 2 << "Missing value after '--capture'";
        // An equals sign with nothing after it counts as a value that is empty, so the message
        // differs from the one for a missing value.
        QTest::newRow("capture to empty name") << QStringList{"--capture="} << 2 << "--capture takes a file name";
        QTest::newRow("serial without port") << QStringList{"--serial"} << 2 << "Missing value after '--serial'";
        QTest::newRow("serial to empty name") << QStringList{"--serial="} << 2 << "--serial takes a port name";
        QTest::newRow("unknown option") << QStringList{"--baud"} << 2 << "Unknown option 'baud'";
        QTest::newRow("stray argument") << QStringList{"2342"} << 2 << "Unexpected argument '2342'";
    }
    void exitsInsteadOfStarting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const CommandLine line = parseCommandLine(QStringList{"quorvex-config"} + arguments);
        QVERIFY(line.exitNow);
        QCOMPARE(line.exitCode, exitCode);
        // The column holds only a fragment, so the wording around it can change without breaking
        // the row.
        QVERIFY2(line.message.contains(message), qPrintable(line.message));
    }
};

// Creates a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_commandline.moc"
