#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <optional>

#include "dataproc.h"
#include "framecutter.h"
#include "linkhealth.h"
#include "peer.h"
#include "portprobe.h"
#include "session.h"
#include "traffictap.h"

class LinkSession;

// The console's link to its controllers, for the window and the command line
// alike: a serial port (bare frames) or a UDP socket (one wrapped frame per
// datagram). Received bytes of the current controller go to the frame
// receiver thread, which hands each checked frame back as frameReceived.
// On UDP every controller heard is a peer with a Session of its own; the
// current one is the one talked to and polled, the first heard unless
// another is chosen. The link never sends to a UDP address it has not heard
// from or been told.
//
// With a traffic tap it records every frame sent, every datagram or serial
// frame received and what was dropped.
//
// A serial port whose device goes away (an adapter unplugged) need not close
// the link: asked to, it waits for the same device and opens it again. A UDP
// controller that reboots talks from a new port; the link tells when a new
// controller is the one it forgot (forgetPeer) shortly before, from the same
// address.
class ControllerLink : public QObject
{
    Q_OBJECT

public:
    // How often a lost serial port is looked for.
    static constexpr int SerialReturnPollMs = 500;
    // How long after a UDP controller was forgotten a new one from its
    // address is taken for it, rebooted.
    static constexpr qint64 PeerReturnWindowMs = 10000;
    // The UDP socket's receive buffer asked for: with the system's usual
    // 208 KiB, the answers of 500 controllers to one tick overflowed it.
    static constexpr int UdpReceiveBufferBytes = 4 * 1024 * 1024;

    explicit ControllerLink(QObject *parent = nullptr);
    ~ControllerLink() override;

    // The UDP socket on every local address, held by this program alone: a
    // second console on the port would take the controllers' datagrams. False
    // with the system's reason in `error`.
    bool bindUdp(quint16 localPort, QString *error);
    quint16 udpPort() const { return udp.localPort(); }
    // Starts listening on the bound socket; datagrams that waited are stale.
    void openUdp();
    // 115200 baud, 8 data bits, no parity, one stop bit. False with the
    // system's reason in `error` (and the port's error code in `code`).
    bool openSerial(const QString &device, QString *error, QSerialPort::SerialPortError *code = nullptr);
    // Stops listening or closes the port (and stops waiting for a lost
    // one); every peer and session is gone.
    void close();
    // Also while a lost serial port is waited for.
    bool isOpen() const { return open; }
    // Whether a serial device that goes away is waited for (serialLost, then
    // serialBack) rather than reported as serialFailed. Off unless asked: a
    // caller that does not follow those would show an open link to no port.
    void setAwaitingLostSerial(bool await) { awaitingLostSerial = await; }
    // The serial port went away and the open link waits for it to return.
    bool waitingForSerial() const { return serialReturnPoll.isActive(); }
    LinkForm linkForm() const { return form; }
    bool serialIsOpen() const { return serial.isOpen(); }
    // The system's reason for the serial port's last error.
    QString serialErrorText() const { return serial.errorString(); }
    // Everything written to the serial port has left it.
    bool serialWritten() const { return serial.bytesToWrite() == 0; }
    // Whether the frame receiver thread runs (it ends soon after a close).
    bool receiverRunning() const { return receiver.isRunning(); }

    // Set before the link is opened; the tap outlives the link.
    void setTrafficTap(TrafficTap *tap);
    // The current controller's link, or a controller's, as the capture names it.
    TrafficLink trafficLink() const;
    TrafficLink trafficLinkOf(const Peer &peer) const;

    // The controllers heard on UDP, first heard first.
    const QList<Peer> &peers() const { return heard; }
    // The controller to talk to, also one not heard yet.
    void choosePeer(const Peer &peer);
    bool hasPeer() const { return chosen.has_value(); }
    Peer peer() const { return chosen.value_or(Peer{}); }
    // A controller fell silent: it and its session are dropped.
    void forgetPeer(Peer peer);
    // For a caller that hears every controller and forgets none (a fleet):
    // the controller that `peer` is when it was first heard, rebooted. The
    // newest one heard before from its address on another port, last heard
    // no longer than PeerReturnWindowMs before `peer` was first heard.
    std::optional<Peer> returnedFrom(const Peer &peer) const;
    // Every controller's frames as frameFrom too, cut on this thread.
    void setHearingEveryController(bool every) { hearingEvery = every; }
    // The milliseconds that PeerReturnWindowMs is measured in: a steady
    // clock unless a test drives it.
    void setClock(std::function<qint64()> msNow) { clock = std::move(msNow); }

    // The current controller's session (on serial the line's); null while
    // no controller is current.
    Session *session();
    // A UDP controller's session, made when first asked for.
    Session *sessionOf(const Peer &peer);

    // The current controller's session's figures with the frames the
    // receiver dropped since the link opened (the session's part is zeros
    // while no controller is current).
    LinkHealth linkHealth() const;

    // UDP: a frame to any controller, current or not.
    void sendFrameTo(const Peer &to, const QByteArray &bytes);

signals:
    // A controller was heard for the first time (UDP).
    void peerHeard(const Peer &peer);
    // A checked frame from the current controller (or the serial port).
    void frameReceived(const QByteArray &frame);
    // Every checked frame, from whichever controller, while hearing every one.
    void frameFrom(const Peer &peer, const QByteArray &frame);
    // The open serial port failed: for another reason than its device going
    // away (permission, another program, a read or write error on a port
    // still there), or for any reason unless setAwaitingLostSerial(true).
    // The link stays open on the failed port until close().
    void serialFailed(QSerialPort::SerialPortError code, const QString &reason);
    // With setAwaitingLostSerial(true): the open serial port's device went
    // away (a resource error, or the port gone from the system's list, its
    // path gone). The port is closed but the link stays open (isOpen()) and
    // looks for the same device every SerialReturnPollMs until serialBack,
    // or until close(), after which nothing follows. Frames the session
    // sends meanwhile are dropped. `port` is the name it had.
    void serialLost(const QString &port);
    // The lost device is there again and open under `port` (a replugged
    // adapter may get another name), within SerialReturnPollMs of its
    // return. Before this the line's session started afresh
    // (Session::restart()): it reads the controller's identity and
    // parameters again, and edits not yet uploaded were dropped, told by
    // Session::editsDropped (or earlier by Session::linkLost, when the wait
    // outlasted its silent ticks).
    void serialBack(const QString &port);
    // A controller heard for the first time is taken for the one forgotten
    // from the same address, rebooted and talking from another port (or the
    // same one): the caller makes it current. Emitted right after its
    // peerHeard when it comes within PeerReturnWindowMs of the loss; when it
    // was first heard after the forgotten one fell silent but before
    // forgetPeer, from the event loop soon after forgetPeer. At most once
    // per loss; a controller from another address never. `earlier` is the
    // forgotten one.
    void peerReturned(const Peer &peer, const Peer &earlier);

private:
    friend class LinkSession;

    void readDatagrams();
    void readSerial();
    void handleSerialError(QSerialPort::SerialPortError code);
    // The device went away: the port closes, the link waits.
    void loseSerial();
    // While waiting: opens the device again once it is there.
    void lookForLostSerial();
    qint64 msNow() const { return clock ? clock() : steadyClock.elapsed(); }
    // A forgotten controller's reboot already heard: the newest controller
    // from its address first heard after `lastHeardMs`, within the window.
    std::optional<Peer> rebootHeardSince(const QHostAddress &address, qint64 lastHeardMs) const;
    // The controller from `address` forgotten within the window, if one
    // was; that loss is then answered.
    std::optional<Peer> takeRecentLoss(const QHostAddress &address);
    void discardPendingDatagrams();
    void send(const std::optional<Peer> &to, const QByteArray &bytes);
    LinkSession *sessionFor(const std::optional<Peer> &peer);
    // Cuts the datagrams of one controller (a frame never spans two).
    std::shared_ptr<FrameCutter> newCutterFor(const Peer &peer);
    // A drop sink that records in the capture under `link`, or none.
    FrameCutter::DropSink dropRecorder(const TrafficLink &link) const;
    void updateReceiverLink();

    LinkForm form = LinkForm::Udp;
    bool open = false;
    bool awaitingLostSerial = false;
    bool hearingEvery = false;
    QUdpSocket udp;
    QSerialPort serial;
    // The device of the open serial port, to find it again.
    SerialDevice serialDevice;
    // Runs while the lost serial port is waited for.
    QTimer serialReturnPoll;
    DataProc receiver;
    QList<Peer> heard;
    std::optional<Peer> chosen;
    QHash<QString, LinkSession *> sessions;
    QHash<QString, std::shared_ptr<FrameCutter>> cutters;
    TrafficTap *trafficTap = nullptr;

    // When each controller of `heard` was heard first and last (msNow()),
    // at the same index.
    struct HeardSpan
    {
        qint64 firstMs = 0;
        qint64 lastMs = 0;
    };
    QList<HeardSpan> heardSpans;
    // Controllers forgotten with no return heard yet, oldest first.
    struct Loss
    {
        Peer peer;
        qint64 atMs = 0;
    };
    QList<Loss> losses;
    std::function<qint64()> clock;
    QElapsedTimer steadyClock;
};
