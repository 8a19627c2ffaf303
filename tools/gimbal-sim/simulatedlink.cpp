#include "simulatedlink.h"

#include "bytes.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QUdpSocket>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int announceIntervalMs = 200;
// How long the controller stays quiet while it reboots after a chip reset.
const int rebootPauseMs = 300;

void printLine(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

SimulatedLink::SimulatedLink(const SimOptions &options)
    : options(options), model(options.model, options.storePath), random(options.seed)
{
    announceTimer.setInterval(announceIntervalMs);
    connect(&announceTimer, &QTimer::timeout, this, &SimulatedLink::announce);
}

SimulatedLink::~SimulatedLink()
{
    closeSerial();
}

bool SimulatedLink::start(QString *error)
{
    sinceStart.start();
    cutter = std::make_unique<FrameCutter>(options.form, [this](const uchar *frame, int length) {
        frameReceived(frame, length);
    });
    return options.form == LinkForm::Udp ? openUdp(error) : openSerial(error);
}

bool SimulatedLink::openUdp(QString *error)
{
    // The new socket is bound before the old one goes, so a rebooted
    // controller always talks from another port.
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        *error = socket->errorString();
        delete socket;
        return false;
    }
    delete udpSocket;
    udpSocket = socket;
    connect(udpSocket, &QUdpSocket::readyRead, this, &SimulatedLink::readDatagrams);
    heard = false;
    announceTimer.start();
    printLine("udp: " + QByteArray::number(udpSocket->localPort()));
    announce();
    return true;
}

bool SimulatedLink::openSerial(QString *error)
{
    masterFd = posix_openpt(O_RDWR | O_NOCTTY);
    if (masterFd < 0 || grantpt(masterFd) != 0 || unlockpt(masterFd) != 0) {
        *error = QStringLiteral("no pseudo-terminal: %1").arg(qt_error_string(errno));
        closeSerial();
        return false;
    }
    const QByteArray slavePath(ptsname(masterFd));
    slaveFd = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
    termios settings;
    if (slaveFd < 0 || tcgetattr(slaveFd, &settings) != 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(slavePath), qt_error_string(errno));
        closeSerial();
        return false;
    }
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    tcsetattr(slaveFd, TCSANOW, &settings);
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);

    serialNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(serialNotifier, &QSocketNotifier::activated, this, &SimulatedLink::readSerial);
    printLine("serial: " + slavePath);
    return true;
}

void SimulatedLink::closeSerial()
{
    delete serialNotifier;
    serialNotifier = nullptr;
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (masterFd >= 0)
        ::close(masterFd);
    slaveFd = masterFd = -1;
}

void SimulatedLink::readDatagrams()
{
    while (udpSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udpSocket->receiveDatagram();
        if (rebooting)
            continue;
        replyAddress = datagram.senderAddress();
        replyPort = quint16(datagram.senderPort());
        cutter->feed(datagram.data());
    }
}

void SimulatedLink::readSerial()
{
    uchar buffer[4096];
    for (;;) {
        const ssize_t count = ::read(masterFd, buffer, sizeof buffer);
        if (count > 0) {
            if (!rebooting)
                cutter->feed(buffer, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break;
    }
}

void SimulatedLink::frameReceived(const uchar *frame, int length)
{
    if (options.form == LinkForm::Udp && !heard) {
        heard = true;
        announceTimer.stop();
    }
    const quint16 payloadLength = le::u16(frame + frame::LengthOffset);
    const quint16 msgId = le::u16(frame + frame::MsgIdOffset);
    Q_ASSERT(payloadLength + frame::Overhead == length);
    Q_UNUSED(length);
    const ControllerModel::Outcome outcome = model.receive(
        msgId, QByteArray(reinterpret_cast<const char *>(frame + frame::HeaderSize), payloadLength));
    for (const SimMessage &message : outcome.replies)
        reply(message);
    if (outcome.restart) {
        // The reboot drops whatever is half received and everything that
        // arrives until the controller is up again.
        rebooting = true;
        announceTimer.stop();
        QTimer::singleShot(rebootPauseMs, this, &SimulatedLink::powerOn);
    }
}

void SimulatedLink::powerOn()
{
    model.powerOn();
    frameSequence = 0;
    cutter = std::make_unique<FrameCutter>(options.form, [this](const uchar *frame, int length) {
        frameReceived(frame, length);
    });
    rebooting = false;
    if (options.form == LinkForm::Udp) {
        QString error;
        if (!openUdp(&error)) {
            std::fprintf(stderr, "gimbal-sim: cannot bind a UDP socket after the restart: %s\n", qPrintable(error));
            QCoreApplication::exit(1);
        }
    }
}

void SimulatedLink::announce()
{
    replyAddress = options.consoleHost;
    replyPort = options.consolePort;
    send(model.deviceInfo());
}

void SimulatedLink::reply(const SimMessage &message)
{
    if (chance(options.loss))
        return;
    send(message);
}

void SimulatedLink::send(const SimMessage &message)
{
    if (silent())
        return;
    QByteArray bytes = buildFrame(options.form, frameSequence++, message.id,
                                  reinterpret_cast<const uchar *>(message.payload.constData()),
                                  quint16(message.payload.size()));
    if (chance(options.corrupt)) {
        // One flipped bit past the sync bytes: the frame is still found but
        // fails its checksum.
        const int first = options.form == LinkForm::Udp ? frame::WrapperSize + 2 : 2;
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
    // A console that does not read lets the terminal fill up; what does not
    // fit is lost like bytes on a wire nobody listens to.
    if (::write(masterFd, bytes.constData(), size_t(bytes.size())) < 0 && errno != EAGAIN)
        std::fprintf(stderr, "gimbal-sim: serial write failed: %s\n", qPrintable(qt_error_string(errno)));
}

bool SimulatedLink::silent() const
{
    return options.silentAfterSeconds >= 0 && sinceStart.elapsed() >= qint64(options.silentAfterSeconds * 1000.0);
}

bool SimulatedLink::chance(double rate)
{
    return rate > 0 && random.generateDouble() < rate;
}
