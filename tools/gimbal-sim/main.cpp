// gimbal-sim: a simulated gimbal controller for trying the console without
// the hardware, over UDP on this machine or over a pseudo-terminal.

#include "addresstext.h"
#include "simulatedlink.h"
#ifdef QC_WITH_CAMERA
#include "simulatedcamera.h"
#endif
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSize>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Flushes after every line because stdout is block buffered when it goes to a pipe. A program that
// starts the simulator and waits for "udp: PORT" would otherwise wait until the buffer fills.
void printLine(const QString &line)
{
    std::fputs(qPrintable(line), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Ends the process with status 2, for arguments and starts that fail. A link that fails later
// makes main return 1 instead. As it never returns, callers check a value and then simply go on
// using it.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "gimbal-sim: %s\n", qPrintable(message));
    std::exit(2);
}

// Both ends are accepted, so 1 hits every reply and 0 none. Text that is not a number ends the
// program instead of counting as 0.
double rateOption(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const double rate = parser.value(name).toDouble(&ok);
    if (!ok || rate < 0 || rate > 1)
        fail(QStringLiteral("--%1 takes a rate between 0 and 1").arg(name));
    return rate;
}

// Both bounds are inclusive. toUInt() refuses a minus sign and empty text, so "-1" is an error and
// does not wrap to a huge value. Callers cast the result to quint8, quint16 or int, and the bounds
// they pass are what keeps those casts from losing digits: widen a bound only together with the
// type it ends up in.
uint numberOption(const QCommandLineParser &parser, const QString &name, uint low, uint high)
{
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value < low || value > high)
        fail(QStringLiteral("--%1 takes a number from %2 to %3").arg(name).arg(low).arg(high));
    return value;
}

// An optional number of seconds; -1 when the option is not given.
double secondsOption(const QCommandLineParser &parser, const QString &name)
{
    // These options have no default value, so their text is empty when they are not given and
    // would fail the number check below. The -1 also stays distinct from 0, which is a valid time.
    if (!parser.isSet(name))
        return -1;
    bool ok = false;
    const double seconds = parser.value(name).toDouble(&ok);
    if (!ok || seconds < 0)
        fail(QStringLiteral("--%1 takes a number of seconds").arg(name));
    return seconds;
}

// Many controllers in one process: how many, and from which address and port
// the first one talks.
struct Fleet
{
    uint count = 1;
    // Every controller on the first address, the ports counting up; or with
    // `addresses` on the same port, the addresses counting up.
    bool addresses = false;
};

// The camera asked for: none, or its picture.
struct CameraChoice
{
    // Stays false in a build without the camera, where parseOptions leaves this struct untouched.
    bool wanted = false;
    QSize size{1280, 720};
    int framesPerSecond = 30;
    // Stays 0 unless --camera-port is given, and the system then chooses the port. That option
    // itself starts at 1, so 0 cannot be asked for by hand.
    quint16 port = 0;
};

#ifdef QC_WITH_CAMERA
// Both builds define this text under the same name, so parseOptions appends it to the description
// without a condition of its own. It is read as Latin-1 there, so keep it to plain ASCII.
const char cameraHelp[] =
    "\n\nCamera: --camera serves the gimbal camera's picture over RTSP on 127.0.0.1 (H.264 of a\n"
    "horizon, heading scale and zoom scale that follow the simulated gimbal, with a frame number\n"
    "and a time stamp band) and prints \"camera: ADDRESS\"; while the stream type is automatic\n"
    "the controller reports that address as its first stream. ADDRESS with /sound.l16 in place\n"
    "of /main.264 is a stream without video (a test tone).";
#else
const char cameraHelp[] = "\n\nThis build has no camera (GStreamer's RTSP server was not found, as on Windows).";
#endif

// The largest fleet one process runs.
constexpr uint maxCount = 4096;

// The store of controller `index` (from 1) of a fleet: "params" becomes
// "params-7", "gimbal-sim.params" "gimbal-sim-7.params".
QString storePathOf(const QString &path, uint index, uint count)
{
    // A single controller uses the name exactly as given, so a store written by a run without
    // --count is found again under the same path.
    if (count == 1)
        return path;
    const QFileInfo info(path);
    // Only the part after the last dot counts as the suffix, and the dot is put back only if there
    // is one: "a.b.params" for controller 7 gives "a.b-7.params", while "params" gives "params-7"
    // without a trailing dot.
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Built on info.dir() so the numbered stores stay in the directory of the given path:
    // "run/params" becomes "run/params-7".
    return info.dir().filePath(QStringLiteral("%1-%2%3").arg(info.completeBaseName()).arg(index).arg(suffix));
}

// Turns the command line into the options of the first controller, and fills fleet and camera with
// what main needs to derive the rest. A value that fails its check ends the program here, before a
// socket, terminal or store is touched, so main can rely on the ranges and combinations checked
// below.
SimOptions parseOptions(const QCoreApplication &app, Fleet &fleet, CameraChoice &camera)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated gimbal controller. It answers the console's requests (message 6) with\n"
        "messages 0, 1, 10, 20 and 21, echoes and keeps uploaded messages 20 and 21, and\n"
        "acknowledges every command with message 3: \"processing\" then \"success\" (or\n"
        "\"fail\" for a command it does not know); a repeated command only gets the final\n"
        "acknowledgement again. Command 200 stores the parameters in the store file, 207\n"
        "restores and stores the defaults, 201 reboots it (fresh state; on UDP a new source\n"
        "port). Its telemetry moves; the function state follows the toggle and mode commands.\n"
        "\n"
        "UDP: it prints \"udp: PORT\" (its own port) and announces itself with message 0\n"
        "every 200 ms to the console's address while no console has talked to it for a second,\n"
        "and answers whoever sent the last frame.\n"
        "Serial: it opens a pseudo-terminal and prints \"serial: PATH\", the port to open in\n"
        "the console; it speaks bare frames there. With --serial-link LINK it keeps the symbolic\n"
        "link LINK pointing at its pseudo-terminal while that is open, as the system names a\n"
        "plugged-in adapter, and prints LINK as the port.\n"
        "SIGTERM and SIGINT make it quit cleanly.\n"
        "\n"
        "Faults: --loss and --corrupt at random; --drop-replies, --refuse-field, --refuse-store,\n"
        "--slow-store, --silent-after and --restart-after by name.\n"
        "\n"
        "Replay: --replay FILE answers from a capture of the console (quorvex-config --capture):\n"
        "a request for message X with the captured messages X, an upload of 20 or 21 with the\n"
        "captured 20 or 21, a command with the captured acknowledgements of that command, each\n"
        "in captured order and from the start again when used up. What the capture holds no\n"
        "answer for stays unanswered. The faults apply to the replayed answers too.") + QLatin1String(cameraHelp));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("udp"), QStringLiteral("Talk over UDP (the default).")},
        {QStringLiteral("serial"), QStringLiteral("Talk over a pseudo-terminal instead of UDP.")},
        {QStringLiteral("serial-link"),
         QStringLiteral("With --serial: keep a symbolic link at PATH to the current pseudo-terminal, made anew "
                        "in one step when a power cycle (--restart-after) replaces it, removed while there is "
                        "none and when the simulator quits. An existing file there that is not a symbolic link "
                        "is refused."),
         QStringLiteral("PATH")},
        {QStringLiteral("count"),
         QStringLiteral("Run N controllers in this process, each with its own parameter store (the store's name "
                        "gets -1 ... -N) and its own UDP socket: on N consecutive ports from --port, or with "
                        "--addresses on N consecutive addresses (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("port"),
         QStringLiteral("UDP port the controller talks from (default: one the system chooses; with --count the "
                        "first of consecutive ports, or each controller's with --addresses)."),
         QStringLiteral("port")},
        {QStringLiteral("addresses"),
         QStringLiteral("The controllers talk from FIRST and the addresses after it (e.g. 127.0.0.2, "
                        "127.0.0.3, ... on loopback), all from the same port: --port, or the one the system "
                        "chose for the first."),
         QStringLiteral("FIRST")},
        {QStringLiteral("console-host"), QStringLiteral("Address the UDP announcements go to (default 127.0.0.1)."),
         QStringLiteral("address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("console-port"), QStringLiteral("Port the UDP announcements go to (default 2342)."),
         QStringLiteral("port"), QStringLiteral("2342")},
        {QStringLiteral("model"), QStringLiteral("Model number reported in message 0 (0-255, default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("loss"), QStringLiteral("Share of replies dropped, 0-1 (default 0)."),
         QStringLiteral("R"), QStringLiteral("0")},
        {QStringLiteral("corrupt"),
         QStringLiteral("Share of replies sent with one flipped bit, so their checksum fails, 0-1 (default 0)."),
         QStringLiteral("R"), QStringLiteral("0")},
        {QStringLiteral("silent-after"),
         QStringLiteral("Stop sending anything this many seconds after the start (default: never)."),
         QStringLiteral("S")},
        {QStringLiteral("restart-after"),
         QStringLiteral("Power cycle once this many seconds after the start: on UDP it comes back from a new port, "
                        "on serial its pseudo-terminal hangs up and a new one opens (default: never)."),
         QStringLiteral("S")},
        {QStringLiteral("drop-replies"), QStringLiteral("Drop the first N replies (default 0)."), QStringLiteral("N"),
         QStringLiteral("0")},
        {QStringLiteral("refuse-field"),
         QStringLiteral("Echo uploads of this parameter field but keep its old value (repeatable). Fields: %1.")
             .arg(ControllerModel::fieldNames().join(QStringLiteral(", "))),
         QStringLiteral("NAME")},
        {QStringLiteral("refuse-store"),
         QStringLiteral("Fail every store (command 200, acknowledged with code 3), storing nothing.")},
        {QStringLiteral("slow-store"),
         QStringLiteral("A store takes S seconds; its repeats are acknowledged as processing until then "
                        "(default: done at once)."),
         QStringLiteral("S")},
        {QStringLiteral("replay"), QStringLiteral("Answer as the controller in this console capture (pcapng) did."),
         QStringLiteral("FILE")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the random choices of --loss and --corrupt."),
         QStringLiteral("N")},
        {QStringLiteral("store"),
         QStringLiteral("Parameter store: the 64-byte message 20 payload followed by the message 21 payload; "
                        "loaded at start, written by command 200 (default gimbal-sim.params)."),
         QStringLiteral("FILE"), QStringLiteral("gimbal-sim.params")},
    });
#ifdef QC_WITH_CAMERA
    // Registered only in builds that have the camera. In the others the parser itself rejects
    // --camera as an unknown option.
    parser.addOptions({
        {QStringLiteral("camera"), QStringLiteral("Serve the camera's picture over RTSP (see above).")},
        {QStringLiteral("camera-size"), QStringLiteral("The camera's picture size (default 1280x720)."),
         QStringLiteral("WxH"), QStringLiteral("1280x720")},
        {QStringLiteral("camera-fps"), QStringLiteral("The camera's frames per second, 1-120 (default 30)."),
         QStringLiteral("N"), QStringLiteral("30")},
        {QStringLiteral("camera-port"),
         QStringLiteral("The camera's RTSP port (default: one the system chooses, kept across restarts)."),
         QStringLiteral("port")},
    });
#endif
    // Handles --help and unknown options itself by printing and ending the program. Stray
    // positional arguments are no error to it, hence the check that follows.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()));
    // UDP is also the default, so --udp only states the choice; together with --serial it would
    // contradict it.
    if (parser.isSet(QStringLiteral("udp")) && parser.isSet(QStringLiteral("serial")))
        fail(QStringLiteral("choose either --udp or --serial"));

    SimOptions options;
    options.form = parser.isSet(QStringLiteral("serial")) ? LinkForm::Serial : LinkForm::Udp;
    options.serialLinkPath = parser.value(QStringLiteral("serial-link"));
    // Tested with isSet() and not by the text, so that an empty path is reported instead of
    // passing for an option that was not given.
    if (parser.isSet(QStringLiteral("serial-link"))) {
        if (options.form != LinkForm::Serial)
            fail(QStringLiteral("--serial-link works with --serial"));
        if (options.serialLinkPath.isEmpty())
            fail(QStringLiteral("--serial-link takes a path"));
        // exists() follows symbolic links, so a link whose target is gone, such as one left by an
        // earlier run, reads as not existing and is accepted. A link with a live target passes
        // through isSymLink(). Only a real file or directory is refused.
        const QFileInfo existing(options.serialLinkPath);
        if (existing.exists() && !existing.isSymLink())
            fail(QStringLiteral("will not replace %1: not a symbolic link").arg(options.serialLinkPath));
    }
    const std::optional<quint32> consoleHost = AddressText::ipv4(parser.value(QStringLiteral("console-host")));
    if (!consoleHost)
        fail(QStringLiteral("--console-host takes an IPv4 address in plain dotted decimal, not '%1'")
                 .arg(parser.value(QStringLiteral("console-host"))));
    // The number is in host byte order, as QHostAddress takes it. The same form lets main count
    // addresses up by plain addition.
    options.consoleHost = QHostAddress(*consoleHost);
    fleet.count = numberOption(parser, QStringLiteral("count"), 1, maxCount);
    // Looks at the number, not at whether the option was given, so --serial with --count 1 is
    // accepted.
    if (fleet.count > 1 && options.form != LinkForm::Udp)
        fail(QStringLiteral("--count works with UDP"));
    if (parser.isSet(QStringLiteral("port"))) {
        // With ports counting up, the last one must still fit in 16 bits: for 4 controllers the
        // highest first port is 65536 - 4 = 65532, giving 65532 to 65535. With --addresses all
        // share one port, so the full range is open.
        const uint highest = parser.isSet(QStringLiteral("addresses")) ? 65535 : 65536 - fleet.count;
        options.udpPort = quint16(numberOption(parser, QStringLiteral("port"), 1, highest));
    }
    fleet.addresses = parser.isSet(QStringLiteral("addresses"));
    // Does not depend on the count: with a single controller it just sets the address that one
    // talks from.
    if (fleet.addresses) {
        const std::optional<quint32> first = AddressText::ipv4(parser.value(QStringLiteral("addresses")));
        if (!first || quint64(*first) + fleet.count > 0x100000000ull)
            fail(QStringLiteral("--addresses takes the first of %1 IPv4 addresses in plain dotted decimal, not '%2'")
                     .arg(fleet.count)
                     .arg(parser.value(QStringLiteral("addresses"))));
        options.udpAddress = QHostAddress(*first);
    }
    options.consolePort = quint16(numberOption(parser, QStringLiteral("console-port"), 1, 65535));
    options.model = quint8(numberOption(parser, QStringLiteral("model"), 0, 255));
    options.loss = rateOption(parser, QStringLiteral("loss"));
    options.corrupt = rateOption(parser, QStringLiteral("corrupt"));
    // This and the next option give -1 when absent, meaning never; 0 is a time like any other.
    options.silentAfterSeconds = secondsOption(parser, QStringLiteral("silent-after"));
    options.restartAfterSeconds = secondsOption(parser, QStringLiteral("restart-after"));
    options.dropReplies = int(numberOption(parser, QStringLiteral("drop-replies"), 0, 1000000));
    options.refuseStore = parser.isSet(QStringLiteral("refuse-store"));
    options.storeSeconds = secondsOption(parser, QStringLiteral("slow-store"));
    options.refusedFields = parser.values(QStringLiteral("refuse-field"));
    // Checked against the same list that --help prints, so a misspelt name ends the program here
    // with the option named. Names must match exactly, including upper and lower case.
    for (const QString &field : options.refusedFields) {
        if (!ControllerModel::fieldNames().contains(field))
            fail(QStringLiteral("--refuse-field: no parameter field '%1' (see --help)").arg(field));
    }
    // The full 32-bit range is allowed. With a given seed the choices of --loss and --corrupt
    // start from the same point in each run; without one, every start draws a new seed.
    options.seed = parser.isSet(QStringLiteral("seed"))
                       ? numberOption(parser, QStringLiteral("seed"), 0, 0xFFFFFFFFu)
                       : QRandomGenerator::global()->generate();
    options.storePath = parser.value(QStringLiteral("store"));
    options.replayPath = parser.value(QStringLiteral("replay"));
    // An empty name, as in --replay=, would look the same as no replay at all once only the path
    // is passed on, so it is refused while isSet() can still tell the two apart.
    if (parser.isSet(QStringLiteral("replay")) && options.replayPath.isEmpty())
        fail(QStringLiteral("--replay takes a capture file"));
#ifdef QC_WITH_CAMERA
    camera.wanted = parser.isSet(QStringLiteral("camera"));
    // The picture follows the pose of one controller, and main hands the camera's address to the
    // options every controller is copied from.
    if (camera.wanted && fleet.count > 1)
        fail(QStringLiteral("--camera works with one controller"));
    // The picture options have defaults and are checked even without --camera, so a malformed size
    // is reported either way. The separator is a lower-case x.
    const QStringList size = parser.value(QStringLiteral("camera-size")).split(QLatin1Char('x'));
    bool widthOk = false, heightOk = false;
    // Anything but two parts gives an invalid QSize and leaves both flags false, so the check
    // below refuses it: "1280" and "1280x720x2" both end there.
    camera.size = size.size() == 2 ? QSize(size[0].toInt(&widthOk), size[1].toInt(&heightOk)) : QSize();
    // Even sides for the encoder's 4:2:0 picture; wide enough for the band.
    if (!widthOk || !heightOk || camera.size.width() < 128 || camera.size.height() < 96 ||
        camera.size.width() > 3840 || camera.size.height() > 2160 || camera.size.width() % 2 ||
        camera.size.height() % 2)
        fail(QStringLiteral("--camera-size takes WIDTHxHEIGHT, even numbers from 128x96 to 3840x2160"));
    camera.framesPerSecond = int(numberOption(parser, QStringLiteral("camera-fps"), 1, 120));
    if (parser.isSet(QStringLiteral("camera-port")))
        camera.port = quint16(numberOption(parser, QStringLiteral("camera-port"), 1, 65535));
#else
    // Keeps one signature for both builds, without a warning about the unused parameter here.
    Q_UNUSED(camera)
#endif
    return options;
}

} // namespace

// Parses the options, starts the camera if asked for, then starts one link per controller and runs
// them all in a single event loop. The camera comes first because its address goes into the
// controllers' options, yet its line is printed last.
int main(int argc, char *argv[])
{
    // Has to exist before the parser processes the arguments and before any object that relies on
    // the event loop.
    QCoreApplication app(argc, argv);
    // The library's notes read as the program's own lines on standard error.
    qSetMessagePattern(QStringLiteral("gimbal-sim: %{message}"));
    QCoreApplication::setApplicationName(QStringLiteral("gimbal-sim"));
    Fleet fleet;
    CameraChoice cameraChoice;
    SimOptions first = parseOptions(app, fleet, cameraChoice);
    // Quits through the event loop instead of ending the process on the spot, so main returns
    // normally and the destructors of the camera and the links run.
    if (!onTerminationSignals(&app, [](TerminationSignal) { QCoreApplication::quit(); }))
        fail(QStringLiteral("cannot catch SIGTERM and SIGINT"));

    // Declared before the camera on purpose: locals are destroyed in reverse order, so the camera,
    // whose callback reads this vector, goes first. The elements are pointers so that a link keeps
    // its address while the vector grows; the lambdas below hold on to it.
    std::vector<std::unique_ptr<SimulatedLink>> links;
#ifdef QC_WITH_CAMERA
    // Made before the controller, which reports its address.
    std::unique_ptr<SimulatedCamera> camera;
    if (cameraChoice.wanted) {
        const CameraOptions cameraOptions{cameraChoice.size, cameraChoice.framesPerSecond, cameraChoice.port};
        // The camera starts while there is no link yet, so until the first one is added this gives
        // a default pose: level, heading 0, zoom 1. Afterwards front() is the only controller, as
        // --camera excludes a larger fleet.
        camera = std::make_unique<SimulatedCamera>(cameraOptions, [&links] {
            return links.empty() ? ControllerModel::Pose() : links.front()->controller().pose();
        });
        QString error;
        if (!camera->start(&error))
            fail(error);
        // Has to be set before the loop below, which copies these options into the link; a later
        // change would not reach the controller.
        first.cameraStreams = camera->pictureAddress().toLatin1();
    }
#endif
    // 0 when --port is not given. Only the --addresses case reads it, and from the second
    // controller on it holds a real port in any case.
    quint16 sharedPort = first.udpPort;
    for (uint index = 0; index < fleet.count; ++index) {
        SimOptions options = first;
        // Stores are numbered from 1 while the loop counts from 0: controller 0 of three keeps its
        // parameters in "gimbal-sim-1.params".
        options.storePath = storePathOf(first.storePath, index + 1, fleet.count);
        // Gives each controller a seed of its own, so they do not all drop the same replies, while
        // one --seed still fixes the whole fleet: seed 10 gives 10, 11, 12.
        options.seed = first.seed + index;
        if (fleet.addresses) {
            options.udpAddress = QHostAddress(first.udpAddress.toIPv4Address() + index);
            options.udpPort = sharedPort;
        } else if (first.udpPort != 0) {
            // From port 5000, three controllers get 5000, 5001 and 5002. With neither --port nor
            // --addresses the port stays 0 for each, and the system chooses them one by one.
            options.udpPort = quint16(first.udpPort + index);
        }
        links.push_back(std::make_unique<SimulatedLink>(options));
        SimulatedLink *link = links.back().get();
        // Connected before start(), so that a signal sent during the start is not missed. The
        // address is read when the signal comes, so each further signal prints the address of that
        // moment.
        QObject::connect(link, &SimulatedLink::listening, [link] { printLine(link->address()); });
        // One failing link ends the whole process, the other controllers included: exit(1) makes
        // app.exec() below return 1.
        QObject::connect(link, &SimulatedLink::failed, [](const QString &error) {
            std::fprintf(stderr, "gimbal-sim: %s\n", qPrintable(error));
            QCoreApplication::exit(1);
        });
        QString error;
        // A link that cannot start ends the program with status 2, even if earlier controllers of
        // the fleet are already listening.
        if (!link->start(&error))
            fail(error);
        // The others take the port the system chose for the first.
        sharedPort = link->udpPort();
    }
#ifdef QC_WITH_CAMERA
    // After the controllers' lines, which those who start it read first.
    if (camera)
        printLine(QStringLiteral("camera: ") + camera->pictureAddress());
#endif
    // Returns 0 after a termination signal and 1 after a link failed. The links and the camera
    // live until main returns, so they outlast the event loop.
    return app.exec();
}
