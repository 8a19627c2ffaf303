#include "controllerlink.h"
#include "portprobe.h"

#include <QNetworkDatagram>
#include <algorithm>

namespace {

// The serial line's session has no peer.
QString keyOf(const std::optional<Peer> &peer)
{
    return peer ? peer->address.toString() + QLatin1Char(':') + QString::number(peer->port) : QString();
}

} // namespace

// One controller's session and where its frames go.
class LinkSession : public QObject, public FrameSink
{
public:
    LinkSession(ControllerLink &link, const std::optional<Peer> &peer)
        : QObject(&link), link(link), peer(peer), session(*this)
    {
    }

    LinkForm linkForm() const override { return link.form; }
    void sendFrame(const QByteArray &bytes) override { link.send(peer, bytes); }

    ControllerLink &link;
    const std::optional<Peer> peer;
    Session session;
};

ControllerLink::ControllerLink(QObject *parent) : QObject(parent)
{
    connect(&receiver, &DataProc::touper, this, &ControllerLink::frameReceived);
    connect(&udp, &QUdpSocket::readyRead, this, &ControllerLink::readDatagrams);
    connect(&serial, &QSerialPort::readyRead, this, &ControllerLink::readSerial);
    connect(&serial, &QSerialPort::errorOccurred, this, &ControllerLink::handleSerialError);
    serialReturnPoll.setInterval(SerialReturnPollMs);
    connect(&serialReturnPoll, &QTimer::timeout, this, &ControllerLink::lookForLostSerial);
    steadyClock.start();
}

ControllerLink::~ControllerLink()
{
    // Closing the port may report an error; nobody is to hear it now.
    serial.disconnect(this);
    receiver.requestStop();
    receiver.wait();
}

bool ControllerLink::bindUdp(quint16 localPort, QString *error)
{
    // Not the platform's default, which shares the port on Windows.
    if (!udp.bind(QHostAddress::Any, localPort, QAbstractSocket::DontShareAddress)) {
        *error = udp.errorString();
        return false;
    }
    // Room for the answers of a whole fleet that arrive in one burst (the
    // system may grant less: net.core.rmem_max on Linux).
    udp.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, UdpReceiveBufferBytes);
    return true;
}

void ControllerLink::openUdp()
{
    discardPendingDatagrams();
    heard.clear();
    heardSpans.clear();
    losses.clear();
    cutters.clear();
    form = LinkForm::Udp;
    open = true;
    updateReceiverLink();
    receiver.startReceiving(true);
}

bool ControllerLink::openSerial(const QString &device, QString *error, QSerialPort::SerialPortError *code)
{
    setControllerLine(serial, device);
    if (!serial.open(QIODevice::ReadWrite)) {
        *error = serial.errorString();
        if (code)
            *code = serial.error();
        return false;
    }
    serialDevice = SerialDevice(device);
    form = LinkForm::Serial;
    open = true;
    updateReceiverLink();
    receiver.startReceiving(false);
    return true;
}

void ControllerLink::handleSerialError(QSerialPort::SerialPortError code)
{
    if (!open || form != LinkForm::Serial || waitingForSerial() || code == QSerialPort::NoError
        || code == QSerialPort::TimeoutError)
        return;
    // A hung-up pseudo-terminal first reports read errors, its path already gone.
    if (awaitingLostSerial && (code == QSerialPort::ResourceError || !serialDevice.isPresent())) {
        loseSerial();
        return;
    }
    emit serialFailed(code, tr("serial port %1: %2").arg(serial.portName(), serial.errorString()));
}

void ControllerLink::loseSerial()
{
    const QString port = serial.portName();
    // First: closing the dead port may report more errors, no news now.
    serialReturnPoll.start();
    serial.close();
    // Frames already cut still arrive; a half frame never meets the bytes
    // of the device that comes back.
    receiver.requestStop();
    emit serialLost(port);
}

void ControllerLink::lookForLostSerial()
{
    const QString port = serialDevice.presentPort();
    if (port.isEmpty())
        return;
    setControllerLine(serial, port);
    // The system may still be setting the new port up: the next look tries again.
    if (!serial.open(QIODevice::ReadWrite))
        return;
    serialReturnPoll.stop();
    updateReceiverLink();
    receiver.startReceiving(false);
    // The device that came back may be another unit.
    if (LinkSession *line = sessions.value(keyOf(std::nullopt))) {
        line->session.setName(serial.portName());
        line->session.restart();
    }
    emit serialBack(serial.portName());
}

void ControllerLink::close()
{
    // First: closing the port may report an error, which is no news now.
    open = false;
    serialReturnPoll.stop();
    if (form == LinkForm::Udp) {
        discardPendingDatagrams();
    } else if (serial.isOpen()) {
        serial.clear();
        serial.close();
    }
    receiver.requestStop();
    for (LinkSession *linkSession : std::as_const(sessions)) {
        linkSession->session.retire();
        linkSession->deleteLater();
    }
    sessions.clear();
    heard.clear();
    heardSpans.clear();
    losses.clear();
    cutters.clear();
    chosen.reset();
}

void ControllerLink::setTrafficTap(TrafficTap *tap)
{
    trafficTap = tap;
    receiver.setTrafficTap(tap);
}

TrafficLink ControllerLink::trafficLinkOf(const Peer &peer) const
{
    return TrafficLink::udp(peer.address, peer.port, peer.local, udp.localPort());
}

TrafficLink ControllerLink::trafficLink() const
{
    return form == LinkForm::Serial ? TrafficLink::serial(serial.portName()) : trafficLinkOf(peer());
}

void ControllerLink::updateReceiverLink()
{
    if (trafficTap)
        receiver.setTrafficLink(trafficLink());
}

void ControllerLink::choosePeer(const Peer &peer)
{
    chosen = peer;
    updateReceiverLink();
}

void ControllerLink::forgetPeer(Peer peer)
{
    const int index = heard.indexOf(peer);
    std::optional<HeardSpan> span;
    if (index >= 0) {
        span = heardSpans.takeAt(index);
        heard.removeAt(index);
    }
    cutters.remove(keyOf(peer));
    if (chosen && *chosen == peer)
        chosen.reset();
    // It may be the session whose tick found the loss: deleted once that is through.
    if (LinkSession *linkSession = sessions.take(keyOf(peer))) {
        linkSession->session.retire();
        linkSession->deleteLater();
    }

    // A quick reboot talks from its new port before the old one is given up.
    const std::optional<Peer> rebooted = span ? rebootHeardSince(peer.address, span->lastMs) : std::nullopt;
    if (!rebooted) {
        losses.append({peer, msNow()});
        return;
    }
    // Once the caller is through with the loss, as it would be for a return heard later.
    QMetaObject::invokeMethod(
        this,
        [this, returned = *rebooted, peer] {
            if (open && heard.contains(returned))
                emit peerReturned(returned, peer);
        },
        Qt::QueuedConnection);
}

std::optional<Peer> ControllerLink::rebootHeardSince(const QHostAddress &address, qint64 lastHeardMs) const
{
    std::optional<Peer> newest;
    qint64 newestFirstMs = 0;
    const qint64 now = msNow();
    for (int index = 0; index < heard.size(); ++index) {
        const qint64 firstMs = heardSpans.at(index).firstMs;
        if (heard.at(index).address == address && firstMs > lastHeardMs && now - firstMs <= PeerReturnWindowMs
            && (!newest || firstMs >= newestFirstMs)) {
            newest = heard.at(index);
            newestFirstMs = firstMs;
        }
    }
    return newest;
}

std::optional<Peer> ControllerLink::returnedFrom(const Peer &peer) const
{
    const int index = heard.indexOf(peer);
    if (index < 0)
        return std::nullopt;
    const qint64 backMs = heardSpans.at(index).firstMs;
    std::optional<Peer> newest;
    qint64 newestLastMs = 0;
    for (int earlier = 0; earlier < heard.size(); ++earlier) {
        const qint64 lastMs = heardSpans.at(earlier).lastMs;
        if (earlier != index && heard.at(earlier).address == peer.address && lastMs <= backMs
            && backMs - lastMs <= PeerReturnWindowMs && (!newest || lastMs >= newestLastMs)) {
            newest = heard.at(earlier);
            newestLastMs = lastMs;
        }
    }
    return newest;
}

std::optional<Peer> ControllerLink::takeRecentLoss(const QHostAddress &address)
{
    const qint64 now = msNow();
    losses.erase(std::remove_if(losses.begin(), losses.end(),
                                [now](const Loss &loss) { return now - loss.atMs > PeerReturnWindowMs; }),
                 losses.end());
    for (auto loss = losses.begin(); loss != losses.end(); ++loss) {
        if (loss->peer.address == address) {
            const Peer lost = loss->peer;
            losses.erase(loss);
            return lost;
        }
    }
    return std::nullopt;
}

LinkSession *ControllerLink::sessionFor(const std::optional<Peer> &peer)
{
    LinkSession *&slot = sessions[keyOf(peer)];
    if (!slot) {
        slot = new LinkSession(*this, peer);
        slot->session.setName(peer ? peer->text()
                                   : serial.portName());
        if (trafficTap) {
            connect(&slot->session, &Session::frameDropped, this, [this, peer](const QString &reason, const QByteArray &frame) {
                trafficTap->dropped(peer ? trafficLinkOf(*peer) : trafficLink(), reason, frame);
            });
        }
    }
    return slot;
}

Session *ControllerLink::session()
{
    if (form == LinkForm::Serial)
        return open ? &sessionFor(std::nullopt)->session : nullptr;
    return chosen ? &sessionFor(chosen)->session : nullptr;
}

Session *ControllerLink::sessionOf(const Peer &peer)
{
    return &sessionFor(peer)->session;
}

LinkHealth ControllerLink::linkHealth() const
{
    const bool current = open && (form == LinkForm::Serial || chosen);
    const LinkSession *linkSession = current ? sessions.value(keyOf(form == LinkForm::Serial ? std::nullopt : chosen))
                                             : nullptr;
    LinkHealth health = linkSession ? linkSession->session.linkHealth() : LinkHealth{};
    health.checksumDrops += receiver.checksumDrops();
    health.lengthDrops += receiver.lengthDrops();
    return health;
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

void ControllerLink::send(const std::optional<Peer> &to, const QByteArray &bytes)
{
    // Write results are not looked at: an unanswered item goes out again on
    // the next tick anyway.
    if (!open)
        return;
    if (!to) {
        // While the lost port is waited for, nothing goes out.
        if (!serial.isOpen())
            return;
        serial.write(bytes);
        if (trafficTap)
            trafficTap->sent(trafficLink(), bytes);
        return;
    }
    sendFrameTo(*to, bytes);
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
            emit frameFrom(peer, QByteArray(reinterpret_cast<const char *>(frame), length));
        },
        dropRecorder(trafficLinkOf(peer)));
}

void ControllerLink::readSerial()
{
    const QByteArray bytes = serial.readAll();
    if (!bytes.isEmpty())
        receiver.appendChunk(bytes);
}

void ControllerLink::discardPendingDatagrams()
{
    // More than a full receive buffer holds; the bound only matters while a
    // flood keeps the socket from ever running empty.
    const int staleDatagramLimit = 16384;
    for (int discarded = 0; discarded < staleDatagramLimit && udp.hasPendingDatagrams(); ++discarded)
        udp.readDatagram(nullptr, 0);
}

void ControllerLink::readDatagrams()
{
    // While no UDP link is open the datagrams wait in the socket.
    if (!open || form != LinkForm::Udp)
        return;
    // A bounded batch per call: under a flood the socket never runs empty,
    // and reading until it did would keep this thread (and with it the
    // timer that polls the controller) from ever running. Datagrams left
    // waiting raise readyRead again on the next pass of the event loop.
    const int datagramsPerCall = 64;
    for (int read = 0; read < datagramsPerCall && open && udp.hasPendingDatagrams(); ++read) {
        const QNetworkDatagram datagram = udp.receiveDatagram();
        const Peer sender = Peer::senderOf(datagram);
        const qint64 now = msNow();
        if (trafficTap)
            trafficTap->received(trafficLinkOf(sender), datagram.data());
        // A named controller learns here which of the console's addresses it reaches.
        if (!chosen || (*chosen == sender && chosen->local.isNull()))
            choosePeer(sender);
        const int heardIndex = heard.indexOf(sender);
        if (heardIndex < 0) {
            heard.append(sender);
            heardSpans.append({now, now});
            // Whoever listens may make it the current one before its
            // datagram is looked at further.
            emit peerHeard(sender);
            if (const std::optional<Peer> lost = open ? takeRecentLoss(sender.address) : std::nullopt)
                emit peerReturned(sender, *lost);
        } else {
            heardSpans[heardIndex].lastMs = now;
        }
        if (hearingEvery) {
            std::shared_ptr<FrameCutter> &cutter = cutters[keyOf(sender)];
            if (!cutter)
                cutter = newCutterFor(sender);
            cutter->feed(datagram.data());
        }
        // Only the current controller is listened to; the others are heard.
        if (chosen && *chosen == sender && !datagram.data().isEmpty())
            receiver.appendChunk(datagram.data());
    }
}
