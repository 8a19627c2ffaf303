/*
 * Turns the argument list into a CommandLine that holds either usable options or a message and an
 * exit code. Parsing runs first, then the requests for help or version, then the check for stray
 * arguments, and then the options one by one; the first failure ends the function. Nothing is
 * printed and the program is not ended here: the caller has to look at exitNow before it uses the
 * options.
 */
#include "commandline.h"
#include "addresstext.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

const int badArgumentsExitCode = 2;

} // namespace

std::optional<quint16> portNumber(const QString &text)
{
    return AddressText::port(text);
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Configuration and debugging console for the Quorvex camera gimbal controller."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption udpPortOption(
        QStringLiteral("udp-port"),
        QStringLiteral("Local UDP port the controllers send to (default %1).").arg(ConsoleOptions::DefaultUdpPort),
        QStringLiteral("port"), QString::number(ConsoleOptions::DefaultUdpPort));
    parser.addOption(udpPortOption);
    const QCommandLineOption captureOption(
        QStringLiteral("capture"),
        QStringLiteral("Record every frame sent and received, and what the console dropped, in this pcapng file "
                       "(for Wireshark with tools/wireshark/quorvex.lua)."),
        QStringLiteral("file"));
    parser.addOption(captureOption);
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Record the telemetry of the controller shown in this CSV file, one row per tick."),
        QStringLiteral("file"));
    parser.addOption(recordOption);
    const QCommandLineOption serialOption(
        QStringLiteral("serial"),
        QStringLiteral("Open this serial port at start: a name (ttyUSB0, COM3) or the path of a device, a "
                       "pseudo-terminal or a symbolic link to one. A device that goes away is waited for."),
        QStringLiteral("port"));
    parser.addOption(serialOption);

    CommandLine result;
    // Works on `result` by reference, so options already filled in stay in the returned copy;
    // exitNow tells the caller not to go on with them.
    const auto stop = [&result](int exitCode, const QString &message) {
        result.exitNow = true;
        result.exitCode = exitCode;
        result.message = message;
        return result;
    };
    // parse() only reports an error, where QCommandLineParser::process() would print it and end
    // the program itself.
    if (!parser.parse(arguments))
        return stop(badArgumentsExitCode, parser.errorText());
    // addHelpOption() also registers --help-all where Qt supports it, but helpOption does not
    // cover that name, so it is asked for separately.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all")))
        return stop(0, parser.helpText());
    if (parser.isSet(versionOption))
        return stop(0, QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                   QCoreApplication::applicationVersion()));
    if (!parser.positionalArguments().isEmpty())
        return stop(badArgumentsExitCode,
                    QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    // value() gives the default when the option is absent, so 2342 goes through the same check as
    // typed text. With "--udp-port 70000" there is no port and the program ends with code 2.
    const std::optional<quint16> port = portNumber(parser.value(udpPortOption));
    if (!port)
        return stop(badArgumentsExitCode, QStringLiteral("--udp-port takes a port number from 1 to 65535, not '%1'.")
                                              .arg(parser.value(udpPortOption)));
    result.options.udpPort = *port;

    result.options.capturePath = parser.value(captureOption);
    // An empty path means "no recording" in ConsoleOptions. Without this check "--capture=" would
    // be taken silently as if the option had not been given; isSet() tells the two cases apart.
    if (parser.isSet(captureOption) && result.options.capturePath.isEmpty())
        return stop(badArgumentsExitCode, QStringLiteral("--capture takes a file name."));
    result.options.recordPath = parser.value(recordOption);
    if (parser.isSet(recordOption) && result.options.recordPath.isEmpty())
        return stop(badArgumentsExitCode, QStringLiteral("--record takes a file name."));
    result.options.serialPath = parser.value(serialOption);
    if (parser.isSet(serialOption) && result.options.serialPath.isEmpty())
        return stop(badArgumentsExitCode, QStringLiteral("--serial takes a port name or a device path."));
    return result;
}
