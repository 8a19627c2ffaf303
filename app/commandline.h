#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// What the command line sets for the console.
struct ConsoleOptions
{
    static constexpr quint16 DefaultUdpPort = 2342;

    // The local UDP port controllers send to; another one lets a second
    // console on the same computer serve a second controller.
    quint16 udpPort = DefaultUdpPort;
    // Where the traffic of the link is recorded (pcapng); empty: nowhere.
    QString capturePath;
    // Where the telemetry is recorded as CSV, one row per tick; empty: nowhere.
    QString recordPath;
    // The serial port opened at start (a name, or the path of a device, a
    // pseudo-terminal or a symbolic link to one); empty: none.
    QString serialPath;
    // The journal of writes; empty: Journal::standardPath().
    QString journalPath;
};

struct CommandLine
{
    ConsoleOptions options;
    // Set for --help, --version and bad arguments: the program shows
    // `message` and ends with `exitCode` instead of opening its window.
    bool exitNow = false;
    int exitCode = 0;
    QString message;
};

// The port number `text` gives, from 1 to 65535 in plain decimal (as
// AddressText::port); nothing for anything else.
std::optional<quint16> portNumber(const QString &text);

// Reads the program's arguments (the program name first), e.g.
// "quorvex-config --udp-port 2343 --capture session.pcapng" or
// "quorvex-config --serial /dev/ttyUSB0".
CommandLine parseCommandLine(const QStringList &arguments);
