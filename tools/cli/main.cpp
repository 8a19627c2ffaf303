// quorvex-cli: the console's protocol for scripts and fleets.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <cmath>
#include <cstdio>
#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <qt_windows.h>
#endif

#include "cli.h"
#include "commandtable.h"

namespace {

// Ends every help text. The numbers are typed in here, not taken from CliExit, so a change there
// has to be repeated by hand.
const char *const exitCodes = "Exit codes: 0 done, 1 differences / fields not stored / command failed,\n"
                              "2 bad command line, bad parameter file or a file of another model,\n"
                              "3 no controller, no answer or link lost, 4 output cannot be written,\n"
                              "130 interrupted (Ctrl+C, SIGINT), 143 terminated (SIGTERM).\n";

// In seconds, itself excluded. It also keeps the deadline's milliseconds within an int: a day is
// 86,400,000, an int holds up to 2,147,483,647.
constexpr int maxTimeoutSeconds = 24 * 60 * 60;

#ifdef Q_OS_WIN
// Both streams are UTF-8, and a Windows console shows bytes in its own code
// page (the OEM one unless set): for the run it is UTF-8, so that names and
// paths beyond ASCII read right, and the console gets its own back at the
// end. Without a console there is nothing to set.
class Utf8Console
{
public:
    // The initializer runs before the body, so `previous` is the code page from before the change.
    Utf8Console() : previous(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Console()
    {
        // GetConsoleOutputCP() gives 0 when it fails, as it does without a console.
        if (previous != 0)
            SetConsoleOutputCP(previous);
    }
    // A copy would set the old code page back when it is destroyed, while the run still prints.
    Utf8Console(const Utf8Console &) = delete;
    Utf8Console &operator=(const Utf8Console &) = delete;

private:
    const UINT previous;
};
#endif

// For errors found before the event loop runs. As it never returns, callers go on as if the check
// had passed: parsePeer() dereferences its optional right after it.
[[noreturn]] void usageError(const QString &text)
{
    std::fprintf(stderr, "quorvex-cli: %s (see quorvex-cli --help)\n", qUtf8Printable(text));
    std::exit(CliExit::Usage);
}

// With a null `command` it prints the general help and the list of commands, else the command's
// synopsis and description followed by the options. Either way the process ends with Ok.
[[noreturn]] void printHelp(QCommandLineParser &parser, const CommandEntry *command)
{
    QString text = parser.helpText();
    if (command) {
        // Qt's own usage line and description are cut off: the text is kept from the "Options:"
        // heading on, which Qt writes. Were the heading not found, mid(-1) would keep the whole
        // text.
        text = QStringLiteral("Usage: quorvex-cli [options] %1\n\n%2\n\n")
                   .arg(QLatin1String(command->synopsis), QLatin1String(command->description)) +
               text.mid(text.indexOf(QLatin1String("Options:")));
    } else {
        text += QLatin1String("\nCommands:\n");
        for (const CommandEntry &c : commandTable())
            text += QStringLiteral("  %1\n").arg(QLatin1String(c.synopsis));
        text += QLatin1String("\n'quorvex-cli help COMMAND' or 'quorvex-cli COMMAND --help' describes a command.\n");
    }
    text += QLatin1Char('\n') + QLatin1String(exitCodes);
    std::fputs(qUtf8Printable(text), stdout);
    std::exit(CliExit::Ok);
}

Peer parsePeer(const QString &text)
{
    const std::optional<Peer> peer = Peer::fromText(text);
    if (!peer)
        usageError(QStringLiteral("--peer takes ADDRESS:PORT, the address in plain dotted decimal (192.168.144.21:5000), "
                                  "not '%1'")
                       .arg(text));
    return *peer;
}

// Turns the command line into options, or ends the process: with Ok after help or the version,
// with Usage after an error. What it returns has therefore passed every check below, and the
// commands can rely on that.
CliOptions parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The gimbal console's protocol on the command line."));
    // Makes "-json" the same as "--json". Qt's default would read it as the four short options j,
    // s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the program's version."));
    const QCommandLineOption udp(QStringLiteral("udp"),
                                 QStringLiteral("Talk over UDP (the default), listening on local PORT (default %1).")
                                     .arg(ConsoleOptions::DefaultUdpPort),
                                 QStringLiteral("PORT"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Talk over the serial port DEVICE (115200 8N1) instead."),
                                    QStringLiteral("DEVICE"));
    const QCommandLineOption peer(QStringLiteral("peer"),
                                  QStringLiteral("UDP: talk to the controller at ADDR:PORT, at once, instead of the "
                                                 "first one heard (fleet: repeat it for each controller)."),
                                  QStringLiteral("ADDR:PORT"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to listen (discover, default 3) or to finish the "
                                                    "command in (default 10; watch: none)."),
                                     QStringLiteral("S"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("discover, info, watch: JSON objects, one per line."));
    const QCommandLineOption capture(QStringLiteral("capture"),
                                     QStringLiteral("Record every frame sent and received, and what was dropped and "
                                                    "why, in the pcapng FILE (see the Wireshark dissector). A FILE "
                                                    "that cannot be created ends the run with exit code 2; a later "
                                                    "write failure is reported on standard error."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption anyModel(QStringLiteral("any-model"),
                                      QStringLiteral("load: load a file saved from another model too."));
    const QCommandLineOption keepAddress(QStringLiteral("keep-address"),
                                         QStringLiteral("load, diff: the controller keeps its own DHCP flag, "
                                                        "address, subnet mask and gateway."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("watch: CSV rows under a header line."));
    const QCommandLineOption stats(QStringLiteral("stats"),
                                   QStringLiteral("watch: the link health once a second instead of the telemetry."));
    const QCommandLineOption noJournal(QStringLiteral("no-journal"),
                                       QStringLiteral("load, fleet load, rollback: write without recording the write "
                                                      "in the journal."));
    const QCommandLineOption allowUnreachable(QStringLiteral("allow-unreachable"),
                                              QStringLiteral("load: write network settings that may put the "
                                                             "controller out of this computer's reach."));
    const QCommandLineOption withAddress(QStringLiteral("with-address"),
                                         QStringLiteral("rollback: write back the network settings too."));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("history: only the writes from DATE on (ISO 8601)."),
                                   QStringLiteral("DATE"));
    parser.addOptions({help, version, udp, serial, peer, timeout, json, csv, stats, capture, anyModel, keepAddress,
                       noJournal, allowUnreachable, withAddress, since});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (list below)."));

    // "--udp" alone means the default port: QCommandLineParser wants a value.
    QStringList arguments = app.arguments();
    // Only the bare word is replaced. A port of one's own is joined to the option, as in
    // "--udp=5001", and passes through unchanged.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("--udp"))
            argument = QStringLiteral("--udp=%1").arg(ConsoleOptions::DefaultUdpPort);
    }
    // parse() only reports an error, where process() would end the program with an exit code of
    // Qt's choosing instead of CliExit::Usage.
    if (!parser.parse(arguments))
        usageError(parser.errorText());

    const QStringList positional = parser.positionalArguments();
    // Version and help are answered before the command and its arguments are checked, so they work
    // on a line that is otherwise incomplete.
    if (parser.isSet(version)) {
        std::printf("quorvex-cli %s\n", QC_VERSION);
        std::exit(CliExit::Ok);
    }
    if (!positional.isEmpty() && positional.first() == QLatin1String("help")) {
        // "help" alone leaves this null, which prints the general help. An unknown name leaves it
        // null too, so the next check tells the two apart by the number of words.
        const CommandEntry *command = positional.size() > 1 ? findCommand(positional.at(1)) : nullptr;
        if (positional.size() > 1 && !command)
            usageError(QStringLiteral("no command '%1'").arg(positional.at(1)));
        printHelp(parser, command);
    }
    // Null for no command as well as for an unknown one. With --help both get the general help,
    // without it each gets its own error.
    const CommandEntry *command = positional.isEmpty() ? nullptr : findCommand(positional.first());
    if (parser.isSet(help))
        printHelp(parser, command);
    if (positional.isEmpty())
        usageError(QStringLiteral("no command given"));
    if (!command)
        usageError(QStringLiteral("no command '%1'").arg(positional.first()));
    // The command's own name does not count: "load FILE" has two positional words and a count of
    // 1. LoadCommand takes arguments.first() without asking, so the range has to be checked before
    // a command runs.
    const int count = positional.size() - 1;
    if (count < command->minArguments || count > command->maxArguments)
        usageError(QStringLiteral("usage: quorvex-cli [options] %1").arg(QLatin1String(command->synopsis)));

    CliOptions options;
    options.command = positional.first();
    options.arguments = positional.mid(1);
    options.json = parser.isSet(json);
    options.csv = parser.isSet(csv);
    options.stats = parser.isSet(stats);
    if (options.csv && (options.json || options.stats))
        usageError(QStringLiteral("--csv goes with neither --json nor --stats"));
    options.anyModel = parser.isSet(anyModel);
    options.keepAddress = parser.isSet(keepAddress);
    options.noJournal = parser.isSet(noJournal);
    options.allowUnreachable = parser.isSet(allowUnreachable);
    options.withAddress = parser.isSet(withAddress);
    // Without the option `since` is left as CliOptions sets it. A bare date stands for the start
    // of that day, and a time without an offset is local.
    if (parser.isSet(since)) {
        options.since = QDateTime::fromString(parser.value(since), Qt::ISODate);
        if (!options.since.isValid())
            options.since = QDate::fromString(parser.value(since), Qt::ISODate).startOfDay();
        // An invalid date has an invalid start of day, so this one check covers both attempts.
        if (!options.since.isValid())
            usageError(QStringLiteral("--since takes a date (2026-12-17) or a time (2026-12-17T10:00), not '%1'")
                           .arg(parser.value(since)));
    }
    // An option not given has an empty value too, so an empty name given on purpose is told apart
    // with isSet() and refused.
    options.capturePath = parser.value(capture);
    if (parser.isSet(capture) && options.capturePath.isEmpty())
        usageError(QStringLiteral("--capture takes a file name"));
    if (parser.isSet(serial) && (parser.isSet(udp) || parser.isSet(peer)))
        usageError(QStringLiteral("choose either --serial or UDP (--udp, --peer)"));
    options.serial = parser.isSet(serial);
    options.serialDevice = parser.value(serial);
    // A bare "--udp" became "--udp=" with the default port above, so it passes this check like any
    // other port.
    if (parser.isSet(udp)) {
        const std::optional<quint16> port = portNumber(parser.value(udp));
        if (!port)
            usageError(QStringLiteral("--udp takes a port from 1 to 65535, not '%1'").arg(parser.value(udp)));
        options.udpPort = *port;
    }
    // values() holds each --peer in the order given. OneControllerCommand uses the first, and the
    // check below refuses more unless the command's table entry allows them.
    for (const QString &text : parser.values(peer))
        options.peers.append(parsePeer(text));
    if (options.peers.size() > 1 && !command->manyPeers)
        usageError(QStringLiteral("--peer names one controller, except for fleet"));
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds >= maxTimeoutSeconds)
            usageError(QStringLiteral("--timeout takes seconds above 0 and below a day (%1), not '%2'")
                           .arg(maxTimeoutSeconds)
                           .arg(parser.value(timeout)));
        options.timeoutSeconds = seconds;
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Static: std::exit, which ends a run early, gives the console its code
    // page back too.
    static const Utf8Console console;
    // What goes to standard output (a dump, CSV rows) has the same bytes on
    // every system: no "\r" added before each line end.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Has to exist before parseOptions(), which takes the arguments from it, and before the event
    // loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvex-cli"));
    // The protocol's debug lines are the console's log, not this program's output.
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.debug=false"));
    // The options are parsed first, so a bad command line ends the process before a Cli is built.
    Cli cli(parseOptions(app));
    // Queued, so that start() runs inside exec(): a quit asked for before the event loop runs has
    // no effect, and a command that ends at once would leave the program waiting.
    QMetaObject::invokeMethod(&cli, &Cli::start, Qt::QueuedConnection);
    return app.exec();
}
