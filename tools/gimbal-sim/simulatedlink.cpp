/*
 * Passes received bytes from a UDP socket or a pseudo-terminal through the frame cutter to
 * frameReceived(), which asks the model, or a replayed capture, what to answer. Answers leave
 * through reply(), send() and write(), and the faults asked for are applied on that way. On UDP a
 * timer also announces the controller while no console is heard. A restart shuts the input off at
 * once, and powerOn() later builds fresh state and reopens what is needed. start() has to come
 * first, as it creates the cutter and starts the clock.
 */
#include "simulatedlink.h"

#include "bytes.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#ifdef QC_HAVE_PTY
#include "ptyendpoint.h"
#endif

namespace {

const int announceIntervalMs = 200;
// A console that has said nothing for this long is gone; the controller
// announces itself again so the next console finds it.
const int consoleGoneMs = 1000;
// How long the controller stays quiet while it reboots after a chip reset.
const int rebootPauseMs = 300;

} // namespace

// The seed fixes the random sequence, so the same traffic meets the same losses and flipped bits
// in each run.
SimulatedLink::SimulatedLink(const SimOptions &options, QObject *parent)
    : QObject(parent)
    , options(options)
    , model(options.model, options.storePath)
    , random(options.seed)
    , repliesToDrop(options.dropReplies)
{
    for (const QString &field : options.refusedFields)
        model.refuseField(field);
    if (options.refuseStore)
        model.refuseStore();
    model.slowStore(options.storeSeconds);
    model.setCameraStreams(options.cameraStreams);
    announceTimer.setInterval(announceIntervalMs);
    connect(&announceTimer, &QTimer::timeout, this, &SimulatedLink::announce);
}

SimulatedLink::~SimulatedLink() = default;

bool SimulatedLink::start(QString *error)
{
    // Loaded before the link opens, so an unusable capture fails without anything listening. A set
    // `replay` is what later selects it over the model.
    if (!options.replayPath.isEmpty()) {
        replay = std::make_unique<CaptureReplay>();
        if (!replay->load(options.replayPath, error))
            return false;
    }
    // Not started again by a restart: silentAfterSeconds counts from here across power cycles.
    sinceStart.start();
    cutter = std::make_unique<FrameCutter>(options.form, [this](const uchar *frame, int length) {
        frameReceived(frame, length);
    });
    // Fires once for each start(), not periodically; 1.5 seconds become 1500 ms.
    if (options.restartAfterSeconds >= 0)
        QTimer::singleShot(qRound(options.restartAfterSeconds * 1000.0), this, &SimulatedLink::powerCycle);
    return options.form == LinkForm::Udp ? openUdp(error) : openSerial(error);
}

quint16 SimulatedLink::udpPort() const
{
    return udpSocket ? udpSocket->localPort() : 0;
}

QString SimulatedLink::serialPath() const
{
#ifdef QC_HAVE_PTY
    return pty ? pty->path() : QString();
#else
    return QString();
#endif
}

QString SimulatedLink::address() const
{
    if (options.form == LinkForm::Udp && options.udpAddress == QHostAddress(QHostAddress::AnyIPv4))
        return QStringLiteral("udp: %1").arg(udpPort());
    if (options.form == LinkForm::Udp)
        return QStringLiteral("udp: %1:%2").arg(options.udpAddress.toString()).arg(udpPort());
    // The link is preferred because its path stays the same when a power cycle brings a new
    // terminal.
    return QStringLiteral("serial: %1").arg(options.serialLinkPath.isEmpty() ? serialPath() : options.serialLinkPath);
}

bool SimulatedLink::openUdp(QString *error)
{
    // The new socket is bound before the old one goes, so a rebooted
    // controller always talks from another port.
    auto *socket = new QUdpSocket(this);
    const quint16 port = udpSocket ? 0 : options.udpPort;
    if (!socket->bind(options.udpAddress, port)) {
        *error = QStringLiteral("cannot bind UDP %1:%2: %3")
                     .arg(options.udpAddress.toString())
                     .arg(port)
                     .arg(socket->errorString());
        delete socket;
        return false;
    }
    delete udpSocket;
    udpSocket = socket;
    connect(udpSocket, &QUdpSocket::readyRead, this, &SimulatedLink::readDatagrams);
    // Forgets the last console, so the announce() below sends at once instead of waiting out
    // consoleGoneMs.
    sinceHeard.invalidate();
    announceTimer.start();
    // Comes before the first announcement, so a listener can learn the new port first.
    emit listening();
    announce();
    return true;
}

bool SimulatedLink::openSerial(QString *error)
{
#ifdef QC_HAVE_PTY
    pty = new PtyEndpoint(this);
    if (!pty->open(options.serialLinkPath, error)) {
        delete pty;
        // An empty serialPath() is how powerOn() knows that a terminal has to be opened.
        pty = nullptr;
        return false;
    }
    connect(pty, &PtyEndpoint::received, this, &SimulatedLink::feed);
    emit listening();
    return true;
#else
    *error = QStringLiteral("this platform has no pseudo-terminals");
    return false;
#endif
}

void SimulatedLink::readDatagrams()
{
    // Datagrams are taken out during a reboot as well and thrown away; left in the socket, they
    // would be answered afterwards.
    while (udpSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udpSocket->receiveDatagram();
        if (rebooting)
            continue;
        // Set before feeding, because the cutter's callback sends the answers from within feed().
        replyAddress = datagram.senderAddress();
        replyPort = quint16(datagram.senderPort());
        cutter->feed(datagram.data());
    }
}

void SimulatedLink::feed(const QByteArray &bytes)
{
    if (!rebooting)
        cutter->feed(bytes);
}

void SimulatedLink::frameReceived(const uchar *frame, int length)
{
    // Only a complete frame counts as hearing a console; stray bytes do not stop the
    // announcements.
    sinceHeard.start();
    const quint16 payloadLength = le::u16(frame + frame::LengthOffset);
    const quint16 msgId = le::u16(frame + frame::MsgIdOffset);
    Q_ASSERT(payloadLength + frame::Overhead == length);
    Q_UNUSED(length);
    const QByteArray payload(reinterpret_cast<const char *>(frame + frame::HeaderSize), payloadLength);
    const ControllerModel::Outcome outcome = replay ? replay->receive(msgId, payload) : model.receive(msgId, payload);
    // Answers go out before the restart begins, so the reply to a reset command still leaves from
    // the old port.
    for (const SimMessage &message : outcome.replies)
        reply(message);
    if (outcome.restart)
        restart();
}

void SimulatedLink::restart()
{
    if (rebooting)
        return;
    // The reboot drops whatever is half received and everything that
    // arrives until the controller is up again.
    rebooting = true;
    announceTimer.stop();
    // Delayed also because this may run inside the cutter's feed() and the datagram loop, while
    // powerOn() replaces both cutter and socket.
    QTimer::singleShot(rebootPauseMs, this, &SimulatedLink::powerOn);
}

void SimulatedLink::powerCycle()
{
    if (rebooting)
        return;
#ifdef QC_HAVE_PTY
    // Null on UDP, where a power cycle is therefore the same as a reboot.
    delete pty;
    pty = nullptr;
#endif
    restart();
}

// Faults already set off, goSilent() and replies still to drop, outlast the restart.
void SimulatedLink::powerOn()
{
    model.powerOn();
    frameSequence = 0;
    cutter = std::make_unique<FrameCutter>(options.form, [this](const uchar *frame, int length) {
        frameReceived(frame, length);
    });
    // Cleared before the link reopens, so a slot on listening() can already ask for another
    // restart.
    rebooting = false;
    QString error;
    if (options.form == LinkForm::Udp && !openUdp(&error))
        emit failed(QStringLiteral("after the restart: %1").arg(error));
    // A reboot keeps the serial adapter; a power cycle took it away.
    if (options.form == LinkForm::Serial && serialPath().isEmpty() && !openSerial(&error))
        emit failed(QStringLiteral("cannot open a pseudo-terminal after the restart: %1").arg(error));
}

void SimulatedLink::announce()
{
    // The timer ticks every 200 ms, so announcements resume about 1000 to 1200 ms after the last
    // frame.
    if (sinceHeard.isValid() && !sinceHeard.hasExpired(consoleGoneMs))
        return;
    replyAddress = options.consoleHost;
    replyPort = options.consolePort;
    // Skips reply(), so an announcement neither uses up a counted drop nor gets lost at random; it
    // can still be damaged or silenced.
    send(replay ? replay->announcement() : model.deviceInfo());
}

void SimulatedLink::reply(const SimMessage &message)
{
    // Counted drops come first and draw no random number.
    if (repliesToDrop > 0) {
        --repliesToDrop;
        return;
    }
    if (chance(options.loss))
        return;
    send(message);
}

void SimulatedLink::send(const SimMessage &message)
{
    // Checked before a sequence number is taken, so silence leaves no gap in the numbering; nor do
    // the replies dropped in reply().
    if (silent())
        return;
    QByteArray bytes = buildFrame(options.form, frameSequence++, message.id,
                                  reinterpret_cast<const uchar *>(message.payload.constData()),
                                  quint16(message.payload.size()));
    if (chance(options.corrupt)) {
        // One flipped bit past the sync bytes: the frame is still found but
        // fails its checksum.
        const int first = options.form == LinkForm::Udp ? frame::WrapperSize + 2 : 2;
        // A serial frame of 20 bytes has its bit flipped in one of bytes 2 to 19.
        const int position = first + int(random.bounded(quint32(bytes.size() - first)));
        bytes[position] = char(bytes[position] ^ (1 << random.bounded(8)));
    }
    write(bytes);
}

void SimulatedLink::write(const QByteArray &bytes)
{
    if (options.form == LinkForm::Udp) {
        udpSocket->writeDatagram(bytes, replyAddress, replyPort);
        return;
    }
#ifdef QC_HAVE_PTY
    if (pty)
        pty->write(bytes);
#endif
}

bool SimulatedLink::silent() const
{
    // Only sending stops: received frames still reach the model and change its state. A
    // silentAfterSeconds of 0 is silent from the start.
    return silenced
        || (options.silentAfterSeconds >= 0
            && sinceStart.elapsed() >= qint64(options.silentAfterSeconds * 1000.0));
}

bool SimulatedLink::chance(double rate)
{
    // The number drawn is at least 0 and below 1, so a rate of 1 always hits. A rate of 0 draws
    // none and leaves the sequence to the other faults.
    return rate > 0 && random.generateDouble() < rate;
}
