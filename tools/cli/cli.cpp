#include "cli.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "functionavailability.h"
#include "messages.h"
#include "paramcodec.h"
#include "scheduler.h"
#include "startupsettings.h"
#include "telemetrycsv.h"

namespace {

// Progress lines are for a person at a terminal, not for a script's log.
bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(STDERR_FILENO);
#endif
}

// An acknowledgement of a command, as `command` prints it.
QString acknowledgementText(quint8 ackCode, quint8 commandCode)
{
    switch (ackCode) {
    case AckCode::SentOn:
        return Cli::tr("command %1 sent on to the gimbal").arg(commandCode);
    case AckCode::Processing:
        return Cli::tr("command %1 being processed").arg(commandCode);
    case AckCode::Success:
        return Cli::tr("command %1 succeeded").arg(commandCode);
    case AckCode::Failure:
        return Cli::tr("command %1 failed").arg(commandCode);
    default:
        return Cli::tr("command %1: unknown acknowledgement code %2").arg(commandCode).arg(ackCode);
    }
}

QString addressText(const Peer &peer)
{
    return QStringLiteral("%1:%2").arg(peer.address.toString()).arg(peer.port);
}

// The operator commands that make sense without anyone watching the gimbal.
struct NamedCommand
{
    const char *name;
    quint8 operation;
    quint8 commandCode;
};
constexpr NamedCommand namedCommands[] = {
    {"reset-defaults", Operation::ResetDefaults, CommandCode::RestoreDefaults},
    {"gyro-calibration", Operation::CalibrateGyro, CommandCode::CalibrateGyro},
    {"chip-reset", Operation::ChipReset, CommandCode::ChipReset},
};

const NamedCommand *namedCommand(const QString &name)
{
    for (const NamedCommand &c : namedCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Default bound of a whole command: discover listens this long, the others
// give up when they are not through by then.
constexpr double discoverSeconds = 3;
constexpr double commandSeconds = 10;

} // namespace

Cli::Cli(const CliOptions &options, QObject *parent) : QObject(parent), options(options)
{
    // ModelMap.ini in the working folder, when there is one.
    models = StartupSettings::readModelMap();
    deadline.setSingleShot(true);
}

void Cli::start()
{
    // Should they not be caught, Ctrl+C still ends the program, only
    // without the line interrupted() prints.
    onTerminationSignals(this, [this](TerminationSignal which) { interrupted(which); });
    reached = tr("before the controller answered");

    // What can be checked without a controller is checked first.
    const bool takesFile = options.command == QLatin1String("diff") || options.command == QLatin1String("load");
    if (takesFile && !readParameterFile(options.arguments.first()))
        return;
    if (options.command == QLatin1String("fleet")) {
        const QString &what = options.arguments.first();
        if (what == QLatin1String("load")) {
            fleetTask.kind = FleetTask::Load;
            if (!readParameterFile(options.arguments.at(1)))
                return;
            fleetTask.file = file;
        } else if (what == QLatin1String("dump")) {
            fleetTask.kind = FleetTask::Dump;
            fleetTask.directory = QDir(options.arguments.at(1));
            if (!QDir().mkpath(fleetTask.directory.path())) {
                finish(CliExit::Usage, tr("cannot make the folder %1").arg(options.arguments.at(1)));
                return;
            }
        } else {
            finish(CliExit::Usage, tr("fleet does dump or load, not '%1' (see quorvex-cli help fleet)").arg(what));
            return;
        }
        if (options.serial) {
            finish(CliExit::Usage, tr("fleet works on UDP only"));
            return;
        }
    }
    // The dump is renamed over its file, which must not replace a device.
    if (options.command == QLatin1String("dump") && !options.arguments.isEmpty()) {
        const QFileInfo target(options.arguments.first());
        if (target.exists() && !target.isFile()) {
            finish(CliExit::Usage, tr("will not replace %1: not a regular file").arg(target.filePath()));
            return;
        }
    }
    if (options.command == QLatin1String("command") && !namedCommand(options.arguments.first())) {
        finish(CliExit::Usage,
               tr("unknown command '%1' (see quorvex-cli help command)").arg(options.arguments.first()));
        return;
    }

    if (options.capturePath.isEmpty())
        openLink();
    else
        startCapture();
}

void Cli::startCapture()
{
    trafficTap = std::make_unique<TrafficTap>();
    link.setTrafficTap(trafficTap.get());
    // The sink reports from its writer thread; the reports are handled here.
    connect(&trafficTap->sink(), &CaptureSink::opened, this, &Cli::openLink);
    connect(&trafficTap->sink(), &CaptureSink::openFailed, this, [this](const QString &error) {
        finish(CliExit::Usage, tr("cannot write the capture %1: %2").arg(options.capturePath, error));
    });
    // The command goes on; what it prints and its exit code still hold.
    connect(&trafficTap->sink(), &CaptureSink::writeFailed, this, [this](const QString &error) {
        tell(tr("the capture %1 stopped: %2").arg(options.capturePath, error));
    });
    trafficTap->sink().open(options.capturePath);
}

void Cli::openLink()
{
    if (finished)
        return;
    QString error;
    if (options.serial) {
        link.setAwaitingLostSerial(options.command == QLatin1String("watch"));
        if (!link.openSerial(options.serialDevice, &error)) {
            finish(CliExit::NoAnswer, tr("cannot open serial port %1: %2").arg(options.serialDevice, error));
            return;
        }
    } else {
        if (!link.bindUdp(options.udpPort, false, &error)) {
            finish(CliExit::NoAnswer, tr("cannot listen on UDP port %1: %2").arg(options.udpPort).arg(error));
            return;
        }
        link.setHearingEveryController(options.command == QLatin1String("discover")
                                       || options.command == QLatin1String("fleet"));
        link.openUdp();
    }
    connect(&link, &ControllerLink::serialFailed, this,
            [this](QSerialPort::SerialPortError, const QString &reason) { finish(CliExit::NoAnswer, reason); });

    if (options.command == QLatin1String("discover")) {
        discover();
        return;
    }
    if (options.command == QLatin1String("fleet")) {
        fleet();
        return;
    }
    if (!options.peers.isEmpty())
        link.choosePeer(options.peers.first());

    const double seconds = timeoutSeconds(options.command == QLatin1String("watch") ? 0 : commandSeconds);
    if (seconds > 0) {
        connect(&deadline, &QTimer::timeout, this, [this, seconds] {
            if (!session) {
                finish(CliExit::NoAnswer,
                       tr("no controller heard on UDP port %1 within %2 s").arg(options.udpPort).arg(seconds));
                return;
            }
            finish(CliExit::NoAnswer, tr("no answer: the command was not through within %1 s").arg(seconds));
        });
        deadline.start(int(seconds * 1000));
    }
    whenControllerChosen();
}

double Cli::timeoutSeconds(double fallback) const
{
    return options.timeoutSeconds.value_or(fallback);
}

void Cli::whenControllerChosen()
{
    if (options.serial || link.hasPeer()) {
        startSession();
        return;
    }
    progress(tr("listening on UDP port %1 for a controller").arg(options.udpPort));
    reached = tr("before a controller was heard");
    firstHeard = connect(&link, &ControllerLink::peerHeard, this, [this](const Peer &) {
        disconnect(firstHeard);
        startSession();
    });
}

void Cli::startSession()
{
    if (!options.serial)
        progress(tr("talking to %1").arg(addressText(link.peer())));
    attachSession();

    const QString &name = options.command;
    if (name == QLatin1String("info"))
        info();
    else if (name == QLatin1String("watch"))
        watch();
    else if (name == QLatin1String("dump"))
        dump();
    else if (name == QLatin1String("diff"))
        diff();
    else if (name == QLatin1String("load"))
        load();
    else if (name == QLatin1String("command"))
        command();
}

void Cli::attachSession()
{
    session = link.session();
    connect(&link, &ControllerLink::frameReceived, session, &Session::receiveFrame);
    connect(session, &Session::linkLost, this, &Cli::controllerLost);
    // The first frame goes out once the datagram that made the controller
    // heard has been handled whole, so a capture shows it, and its drop if
    // it was damaged, before the answer.
    QMetaObject::invokeMethod(
        session,
        [this, started = session] {
            if (!finished)
                started->start(scheduler::NormalTickMs);
        },
        Qt::QueuedConnection);
}

void Cli::controllerLost()
{
    if (options.command != QLatin1String("watch")) {
        finishLinkLost();
        return;
    }
    // The silence of a lost serial port ends with its return.
    if (link.waitingForSerial())
        return;
    if (options.serial) {
        finishLinkLost();
        return;
    }
    // A rebooted controller talks from a new port; the link tells when it does.
    const Peer lost = link.peer();
    tell(tr("controller %1 lost, waiting for it to return").arg(addressText(lost)));
    session = nullptr;
    link.forgetPeer(lost);
    peerReturnDeadline.start(int(ControllerLink::PeerReturnWindowMs));
}

void Cli::finishLinkLost()
{
    finish(CliExit::NoAnswer, tr("no answer: the controller did not answer %1 requests in a row (link lost)")
                                  .arg(scheduler::LossThreshold));
}

void Cli::finish(int code, const QString &error)
{
    if (finished)
        return;
    finished = true;
    if (session)
        session->stop();
    if (!error.isEmpty())
        tell(error);
    if (trafficTap && trafficTap->sink().lostRecords() > 0) {
        tell(tr("the capture %1 lacks %2 frames: the disk did not keep up")
                 .arg(options.capturePath)
                 .arg(trafficTap->sink().lostRecords()));
    }
    QCoreApplication::exit(code);
}

void Cli::tell(const QString &text) const
{
    std::fprintf(stderr, "quorvex-cli: %s\n", qPrintable(text));
}

void Cli::interrupted(TerminationSignal which)
{
    // Watching has no end of its own: being stopped is how it is done.
    if (options.command == QLatin1String("watch"))
        finish(CliExit::Ok);
    else
        finish(exitCodeFor(which), tr("interrupted %1").arg(reached));
}

void Cli::print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        finish(CliExit::Output, tr("cannot write to standard output: %1").arg(reason));
    }
}

void Cli::printJson(const QJsonObject &object)
{
    print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

void Cli::progress(const QString &text) const
{
    if (stderrIsTerminal())
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

QString Cli::modelName(quint8 model) const
{
    return FunctionAvailability::modelName(models, model);
}

void Cli::info()
{
    connect(session, &Session::identityChanged, this, [this] {
        const ControllerIdentity &id = *session->identity();
        const QString address = options.serial ? options.serialDevice : addressText(link.peer());
        // The address the controller uses now, which DHCP may have given it.
        const QString inUse = ParamFile::dotted(id.addressInUse);
        if (options.json) {
            printJson({{QStringLiteral("link"), address},
                       {QStringLiteral("model"), int(id.model)},
                       {QStringLiteral("model_name"), modelName(id.model)},
                       {QStringLiteral("controller_firmware"), ParamCodec::versionText(id.controllerVersion)},
                       {QStringLiteral("gimbal_firmware"), ParamCodec::versionText(id.gimbalVersion)},
                       {QStringLiteral("address"), inUse}});
        } else {
            print(tr("link: %1\nmodel: %2 %3\ncontroller firmware: %4\ngimbal firmware: %5\naddress: %6\n")
                      .arg(address)
                      .arg(id.model)
                      .arg(modelName(id.model))
                      .arg(ParamCodec::versionText(id.controllerVersion))
                      .arg(ParamCodec::versionText(id.gimbalVersion))
                      .arg(inUse));
        }
        finish(CliExit::Ok);
    });
}

void Cli::watch()
{
    connect(&link, &ControllerLink::serialLost, this,
            [this](const QString &port) { tell(tr("serial port %1 lost, waiting for it to return").arg(port)); });
    connect(&link, &ControllerLink::serialBack, this,
            [this](const QString &port) { tell(tr("serial port %1 is back").arg(port)); });
    connect(&link, &ControllerLink::peerReturned, this, [this](const Peer &peer) {
        // Only the controller this watch lost is waited for.
        if (session)
            return;
        peerReturnDeadline.stop();
        tell(tr("controller %1 is back").arg(addressText(peer)));
        link.choosePeer(peer);
        attachSession();
        watchSession();
    });
    peerReturnDeadline.setSingleShot(true);
    connect(&peerReturnDeadline, &QTimer::timeout, this, &Cli::finishLinkLost);
    if (options.stats) {
        connect(&statsTimer, &QTimer::timeout, this, &Cli::printLinkHealth);
        statsTimer.start(1000);
        return;
    }
    watchClock.start();
    if (options.csv)
        print(telemetrycsv::headerLine() + QLatin1Char('\n'));
    watchSession();
}

void Cli::watchSession()
{
    if (options.stats)
        return;
    // Message 10 ends each round of the polls 0, 1 and 10.
    connect(session, &Session::frameReceived, this, [this](quint16 msgId) {
        if (msgId == MsgId::CarrierState)
            printWatchLine();
    });
}

void Cli::printWatchLine()
{
    const Telemetry telemetry = session->telemetry();
    if (options.csv) {
        print(telemetrycsv::row(telemetry, watchClock.elapsed()) + QLatin1Char('\n'));
        return;
    }
    const DeviceData &d = telemetry.values;
    const int channels = int(std::size(d.sbusChannels));
    if (options.json) {
        QJsonArray sbus;
        for (int i = 0; i < channels; ++i)
            sbus.append(d.sbusChannels[i]);
        printJson({{QStringLiteral("gimbal"), QJsonArray{d.gimbalRoll, d.gimbalPitch, d.gimbalYaw}},
                   {QStringLiteral("carrier"), QJsonArray{d.fcRoll, d.fcPitch, d.fcYaw}},
                   {QStringLiteral("gnss_state"), int(d.gnssState)},
                   {QStringLiteral("longitude"), d.targetLongitude},
                   {QStringLiteral("latitude"), d.targetLatitude},
                   {QStringLiteral("altitude"), d.targetAltitude},
                   {QStringLiteral("distance"), d.measuredDistance},
                   {QStringLiteral("sbus"), sbus}});
        return;
    }
    QStringList sbus;
    for (int i = 0; i < channels; ++i)
        sbus << QString::number(d.sbusChannels[i]);
    print(tr("gimbal %1/%2/%3 carrier %4/%5/%6 gnss %7 position %8,%9,%10 distance %11 sbus %12\n")
              .arg(d.gimbalRoll, 0, 'f', 2)
              .arg(d.gimbalPitch, 0, 'f', 2)
              .arg(d.gimbalYaw, 0, 'f', 2)
              .arg(d.fcRoll, 0, 'f', 2)
              .arg(d.fcPitch, 0, 'f', 2)
              .arg(d.fcYaw, 0, 'f', 2)
              .arg(d.gnssState)
              .arg(d.targetLongitude, 0, 'f', 8)
              .arg(d.targetLatitude, 0, 'f', 8)
              .arg(d.targetAltitude, 0, 'f', 2)
              .arg(d.measuredDistance, 0, 'f', 2)
              .arg(sbus.join(QLatin1Char(','))));
}

void Cli::printLinkHealth()
{
    const LinkHealth health = link.linkHealth();
    struct Field
    {
        QString key;
        QJsonValue value; // null while not known
        QString text;     // "-" while not known
    };
    const auto number = [](const QString &key, std::optional<double> value, int decimals = 1) {
        return value ? Field{key, *value, QString::number(*value, 'f', decimals)}
                     : Field{key, QJsonValue(), QStringLiteral("-")};
    };
    const std::optional<LinkHealth::RoundTrip> &roundTrip = health.roundTrip;
    const auto roundTripPart = [&roundTrip](double LinkHealth::RoundTrip::*part) {
        return roundTrip ? std::optional<double>((*roundTrip).*part) : std::nullopt;
    };
    const Field fields[] = {
        number(QStringLiteral("frames_per_s"), health.framesPerSecond, 0),
        number(QStringLiteral("retransmitted_pct"), health.retransmittedPercent),
        number(QStringLiteral("checksum_drops"), double(health.checksumDrops), 0),
        number(QStringLiteral("length_drops"), double(health.lengthDrops), 0),
        number(QStringLiteral("rtt_median_ms"), roundTripPart(&LinkHealth::RoundTrip::medianMs), 2),
        number(QStringLiteral("rtt_worst_ms"), roundTripPart(&LinkHealth::RoundTrip::worstMs), 2),
        number(QStringLiteral("since_heard_ms"), health.msSinceHeard ? std::optional<double>(*health.msSinceHeard)
                                                                     : std::nullopt, 0),
    };
    if (options.json) {
        QJsonObject object;
        for (const Field &field : fields)
            object.insert(field.key, field.value);
        printJson(object);
        return;
    }
    QStringList line;
    for (const Field &field : fields)
        line << field.key + QLatin1Char('=') + field.text;
    print(line.join(QLatin1Char(' ')) + QLatin1Char('\n'));
}

bool Cli::readParameterFile(const QString &path)
{
    ParamFile::Error error;
    if (!ParamFile::readFile(path, &file, &error)) {
        finish(CliExit::Usage, error.describe(path, true));
        return false;
    }
    return true;
}

void Cli::whenDownloaded(std::function<void()> done)
{
    progress(tr("downloading the parameters"));
    reached = tr("while downloading the parameters");
    session->readParameters()->whenFinished(this, [done](SessionReply *reply) {
        // A lost link ends the command by itself.
        if (reply->result() == SessionReply::Result::Done)
            done();
    });
}

void Cli::dump()
{
    whenDownloaded([this] {
        const DeviceData &d = *session->parameters();
        const ParamFile::Contents contents = ParamFile::contentsOf(d, modelName(d.systemType));
        if (options.arguments.isEmpty()) {
            print(QString::fromUtf8(ParamFile::write(contents)));
            finish(CliExit::Ok);
            return;
        }
        QString error;
        if (!ParamFile::writeFile(options.arguments.first(), contents, &error)) {
            finish(CliExit::Output, tr("cannot write %1: %2").arg(options.arguments.first(), error));
            return;
        }
        progress(tr("parameters written to %1").arg(options.arguments.first()));
        finish(CliExit::Ok);
    });
}

void Cli::diff()
{
    whenDownloaded([this] {
        const DeviceData &controller = *session->parameters();
        if (options.keepAddress)
            ParamFile::keepAddress(controller, file.parameters);
        const QList<ParamFile::Difference> found = ParamFile::differences(controller, file.parameters);
        for (const ParamFile::Difference &d : found)
            print(tr("%1: controller %2, file %3\n").arg(d.field, d.controllerValue, d.fileValue));
        finish(found.isEmpty() ? CliExit::Ok : CliExit::Differences);
    });
}

void Cli::load()
{
    // The controller is read first: a file of another model is not loaded
    // unasked, and values it holds already are not written to its flash again.
    progress(tr("reading the controller's parameters"));
    reached = tr("before anything was written");
    session->readParameters()->whenFinished(this, [this](SessionReply *reply) {
        if (reply->result() == SessionReply::Result::Done)
            uploadFileIfNeeded();
    });
}

void Cli::uploadFileIfNeeded()
{
    const DeviceData &controller = *session->parameters();
    if (file.header.model != controller.systemType && !options.anyModel) {
        finish(CliExit::Usage, tr("the file is for model %1, the controller is model %2 %3 (--any-model loads it "
                                  "all the same)")
                                   .arg(file.header.model)
                                   .arg(controller.systemType)
                                   .arg(modelName(controller.systemType))
                                   .simplified());
        return;
    }
    if (options.keepAddress)
        ParamFile::keepAddress(controller, file.parameters);
    if (ParamFile::differences(controller, file.parameters).isEmpty()) {
        progress(tr("the controller already holds the file's values; nothing written"));
        finish(CliExit::Ok);
        return;
    }
    progress(tr("uploading the parameters"));
    reached = tr("after the upload: the controller may hold the file's values unstored");
    connect(session, &Session::stateChanged, this, [this](Session::State state) {
        if (state == Session::State::Storing) {
            progress(tr("uploaded; storing"));
        } else if (state == Session::State::ReadingBack) {
            progress(tr("stored; reading back"));
            reached = tr("after the store, before the read-back: the controller holds the file's values unverified");
        }
    });
    session->loadParameters(file.parameters)->whenFinished(this, [this](SessionReply *reply) { verifyLoad(*reply); });
}

void Cli::verifyLoad(const SessionReply &reply)
{
    switch (reply.result()) {
    case SessionReply::Result::Verified:
        progress(tr("stored and verified"));
        finish(CliExit::Ok);
        return;
    case SessionReply::Result::NotStored:
        for (const ParamFile::Difference &d : reply.notStored())
            print(tr("not stored: %1 (controller %2, file %3)\n").arg(d.field, d.controllerValue, d.fileValue));
        finish(CliExit::Differences, tr("the controller did not store %n field(s)", nullptr, reply.notStored().size()));
        return;
    case SessionReply::Result::Refused:
        finish(CliExit::Differences, tr("the controller refused to store the parameters"));
        return;
    default:
        // A lost link ends the command by itself.
        return;
    }
}

void Cli::command()
{
    const NamedCommand *chosen = namedCommand(options.arguments.first());
    reached = tr("before the command was acknowledged: the controller may have carried it out");
    const quint8 code = chosen->commandCode;
    // What the controller tells on the way.
    connect(session, &Session::status, this, [this, code](const StatusReport &status) {
        if (status.kind == StatusReport::Kind::Acknowledged && status.commandCode == code
            && status.ackCode != AckCode::Success && status.ackCode != AckCode::Failure)
            progress(acknowledgementText(status.ackCode, code));
    });
    session->requestOperation(chosen->operation)->whenFinished(this, [this, code](SessionReply *reply) {
        switch (reply->result()) {
        case SessionReply::Result::Done:
            // A chip reset is not acknowledged: the controller restarts.
            print((code == CommandCode::ChipReset ? tr("command %1 sent").arg(code)
                                                  : acknowledgementText(AckCode::Success, code))
                  + QLatin1Char('\n'));
            finish(CliExit::Ok);
            break;
        case SessionReply::Result::Refused:
            print(acknowledgementText(AckCode::Failure, code) + QLatin1Char('\n'));
            finish(CliExit::Differences);
            break;
        default:
            break;
        }
    });
}

void Cli::discover()
{
    if (options.serial) {
        finish(CliExit::Usage, tr("discover works on UDP only"));
        return;
    }
    progress(tr("listening on UDP port %1").arg(options.udpPort));
    reached = tr("while listening; nothing was listed");
    // Each controller heard is asked through a session of its own until it
    // has said who it is.
    connect(&link, &ControllerLink::peerHeard, this, [this](const Peer &peer) {
        Session *asked = link.sessionOf(peer);
        heard.append({peer, asked});
        connect(asked, &Session::identityChanged, asked, &Session::stop);
        asked->start(scheduler::NormalTickMs);
    });
    connect(&link, &ControllerLink::frameFrom, this, [this](const Peer &peer, const QByteArray &frame) {
        for (const Heard &h : std::as_const(heard)) {
            if (h.peer == peer)
                h.session->receiveFrame(frame);
        }
    });
    QTimer::singleShot(int(timeoutSeconds(discoverSeconds) * 1000), this, [this] {
        printDiscovered();
        finish(CliExit::Ok);
    });
}

void Cli::printDiscovered()
{
    for (const Heard &h : std::as_const(heard)) {
        const std::optional<ControllerIdentity> &id = h.session->identity();
        const QString model = id ? QString::number(id->model) : QString();
        const QString name = id ? modelName(id->model) : QString();
        const QString controller = id ? ParamCodec::versionText(id->controllerVersion) : QString();
        const QString gimbal = id ? ParamCodec::versionText(id->gimbalVersion) : QString();
        if (options.json) {
            printJson({{QStringLiteral("address"), h.peer.address.toString()},
                       {QStringLiteral("port"), int(h.peer.port)},
                       {QStringLiteral("model"), id ? QJsonValue(int(id->model)) : QJsonValue()},
                       {QStringLiteral("model_name"), name},
                       {QStringLiteral("controller_firmware"), controller},
                       {QStringLiteral("gimbal_firmware"), gimbal}});
        } else {
            print(QStringList{addressText(h.peer), model, name, controller, gimbal}.join(QLatin1Char('\t')) +
                  QLatin1Char('\n'));
        }
    }
}

namespace {

// Each controller's own bound once the fleet command reaches it.
constexpr int fleetJobMs = 10000;

} // namespace

void Cli::fleet()
{
    reached = tr("during the fleet command: a controller may hold values unstored");
    fleetTask.keepAddress = options.keepAddress;
    fleetTask.anyModel = options.anyModel;
    fleetTask.modelName = [this](quint8 model) { return modelName(model); };
    connect(&link, &ControllerLink::frameFrom, this, [this](const Peer &peer, const QByteArray &frame) {
        for (FleetJob *job : std::as_const(fleetJobs)) {
            if (job->peer() == peer)
                link.sessionOf(peer)->receiveFrame(frame);
        }
    });
    if (!options.peers.isEmpty()) {
        for (const Peer &peer : std::as_const(options.peers))
            addFleetJob(peer);
        return;
    }
    fleetListening = true;
    progress(tr("listening on UDP port %1 for controllers").arg(options.udpPort));
    // A controller that reboots while it is listened to comes back from
    // another port: one controller, whose last complete answer counts.
    connect(&link, &ControllerLink::peerHeard, this, [this](const Peer &peer) {
        if (fleetListening)
            addFleetJob(peer, link.returnedFrom(peer));
    });
    QTimer::singleShot(int(timeoutSeconds(discoverSeconds) * 1000), this, [this] {
        fleetListening = false;
        finishFleetIfDone();
    });
}

void Cli::addFleetJob(const Peer &peer, const std::optional<Peer> &returnedFrom)
{
    for (const FleetJob *job : std::as_const(fleetJobs)) {
        if (job->peer() == peer)
            return;
    }
    auto *job = new FleetJob(peer, *link.sessionOf(peer), fleetTask, this);
    for (FleetJob *earlier : std::as_const(fleetJobs)) {
        if (returnedFrom && earlier->peer() == *returnedFrom)
            job->takeOver(earlier);
    }
    fleetJobs.append(job);
    connect(job, &FleetJob::finished, this, &Cli::finishFleetIfDone);
    job->start(fleetJobMs);
}

void Cli::finishFleetIfDone()
{
    if (finished || fleetListening)
        return;
    int done = 0, failed = 0, silent = 0;
    QList<const FleetJob *> reported;
    for (const FleetJob *job : std::as_const(fleetJobs)) {
        if (job->outcome() == FleetJob::Outcome::Pending)
            return;
        if (job->reported())
            reported.append(job);
    }
    for (const FleetJob *job : std::as_const(reported)) {
        switch (job->outcome()) {
        case FleetJob::Outcome::Pending:
            break;
        case FleetJob::Outcome::Done:
            ++done;
            break;
        case FleetJob::Outcome::Failed:
            ++failed;
            break;
        case FleetJob::Outcome::NoAnswer:
            ++silent;
            break;
        }
    }
    for (const FleetJob *job : std::as_const(reported)) {
        if (options.json)
            printJson(job->resultJson());
        else
            print(addressText(job->peer()) + QLatin1Char('\t') + job->resultText() + QLatin1Char('\n'));
    }
    if (finished)
        return;
    tell(tr("fleet %1: %2 controllers, %3 through, %4 failed, %5 did not answer")
             .arg(options.arguments.first())
             .arg(reported.size())
             .arg(done)
             .arg(failed)
             .arg(silent));
    if (reported.isEmpty())
        finish(CliExit::NoAnswer, tr("no controller heard on UDP port %1").arg(options.udpPort));
    else
        finish(silent > 0 ? CliExit::NoAnswer : failed > 0 ? CliExit::Differences : CliExit::Ok);
}
