#include "controllerlink.h"
#include "portprobe.h"

#include <QNetworkDatagram>

namespace {

QString keyOf(const Peer &peer)
{
    return peer.address.toString() + QLatin1Char(':') + QString::number(peer.port);
}

} // namespace

ControllerLink::ControllerLink(QObject *parent) : QObject(parent)
{
}

ControllerLink::~ControllerLink() = default;

bool ControllerLink::openUdp(quint16 localPort, QString *error)
{
    form = LinkForm::Udp;
    if (!udp.bind(QHostAddress::Any, localPort)) {
        *error = tr("cannot listen on UDP port %1: %2").arg(localPort).arg(udp.errorString());
        return false;
    }
    connect(&udp, &QUdpSocket::readyRead, this, &ControllerLink::readDatagrams);
    return true;
}

bool ControllerLink::openSerial(const QString &device, QString *error)
{
    form = LinkForm::Serial;
    setControllerLine(serial, device);
    if (!serial.open(QIODevice::ReadWrite)) {
        *error = tr("cannot open serial port %1: %2").arg(device, serial.errorString());
        return false;
    }
    const TrafficLink port = TrafficLink::serial(serial.portName());
    serialCutter = std::make_unique<FrameCutter>(
        LinkForm::Serial,
        [this, port](const uchar *frame, int length) {
            const QByteArray bytes(reinterpret_cast<const char *>(frame), length);
            if (trafficTap)
                trafficTap->received(port, bytes);
            emit frameReceived(bytes);
        },
        dropRecorder(port));
    connect(&serial, &QSerialPort::readyRead, this, &ControllerLink::readSerial);
    connect(&serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError code) {
        if (code != QSerialPort::NoError && code != QSerialPort::TimeoutError)
            emit failed(tr("serial port %1: %2").arg(serial.portName(), serial.errorString()));
    });
    return true;
}

void ControllerLink::choosePeer(const Peer &peer)
{
    chosen = peer;
}

TrafficLink ControllerLink::trafficLinkOf(const Peer &peer) const
{
    return TrafficLink::udp(peer.address, peer.port, peer.local, udp.localPort());
}

TrafficLink ControllerLink::trafficLink() const
{
    return form == LinkForm::Serial ? TrafficLink::serial(serial.portName()) : trafficLinkOf(peer());
}

FrameCutter::DropSink ControllerLink::dropRecorder(const TrafficLink &link) const
{
    if (!trafficTap)
        return nullptr;
    TrafficTap *tap = trafficTap;
    return [tap, link](const QString &reason, const uchar *bytes, int length) {
        tap->dropped(link, reason, QByteArray(reinterpret_cast<const char *>(bytes), length));
    };
}

void ControllerLink::sendFrame(const QByteArray &bytes)
{
    if (form == LinkForm::Serial) {
        serial.write(bytes);
        if (trafficTap)
            trafficTap->sent(trafficLink(), bytes);
    } else if (chosen) {
        sendFrameTo(*chosen, bytes);
    }
}

void ControllerLink::sendFrameTo(const Peer &to, const QByteArray &bytes)
{
    udp.writeDatagram(bytes, to.address, to.port);
    if (trafficTap)
        trafficTap->sent(trafficLinkOf(to), bytes);
}

std::shared_ptr<FrameCutter> ControllerLink::newCutterFor(const Peer &peer)
{
    return std::make_shared<FrameCutter>(
        LinkForm::Udp,
        [this, peer](const uchar *frame, int length) {
            const QByteArray bytes(reinterpret_cast<const char *>(frame), length);
            if (chosen && *chosen == peer)
                emit frameReceived(bytes);
            emit frameFrom(peer, bytes);
        },
        dropRecorder(trafficLinkOf(peer)));
}

void ControllerLink::readSerial()
{
    const QByteArray bytes = serial.readAll();
    if (!bytes.isEmpty())
        serialCutter->feed(bytes);
}

void ControllerLink::readDatagrams()
{
    // A bounded batch: under a flood the socket never runs empty.
    const int datagramsPerCall = 64;
    for (int read = 0; read < datagramsPerCall && udp.hasPendingDatagrams(); ++read) {
        const QNetworkDatagram datagram = udp.receiveDatagram();
        const Peer sender = Peer::senderOf(datagram);
        std::shared_ptr<FrameCutter> &slot = cutters[keyOf(sender)];
        const bool known = bool(slot);
        if (!known)
            slot = newCutterFor(sender);
        FrameCutter &cutter = *slot;
        // A named controller learns here which of the console's addresses it reaches.
        if (!chosen || (*chosen == sender && chosen->local.isNull()))
            chosen = sender;
        if (trafficTap)
            trafficTap->received(trafficLinkOf(sender), datagram.data());
        if (!known)
            emit peerHeard(sender);
        cutter.feed(datagram.data());
    }
}
