#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QUdpSocket>
#include <memory>
#include <optional>

#include "dataproc.h"
#include "framecutter.h"
#include "linkhealth.h"
#include "peer.h"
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
class ControllerLink : public QObject
{
    Q_OBJECT

public:
    explicit ControllerLink(QObject *parent = nullptr);
    ~ControllerLink() override;

    // The UDP socket on every local address. `shared`: with the address
    // shared and reused, as a console that binds once at start. False with
    // the system's reason in `error`.
    bool bindUdp(quint16 localPort, bool shared, QString *error);
    quint16 udpPort() const { return udp.localPort(); }
    // Starts listening on the bound socket; datagrams that waited are stale.
    void openUdp();
    // 115200 baud, 8 data bits, no parity, one stop bit. False with the
    // system's reason in `error` (and the port's error code in `code`).
    bool openSerial(const QString &device, QString *error, QSerialPort::SerialPortError *code = nullptr);
    // Stops listening or closes the port; every peer and session is gone.
    void close();
    bool isOpen() const { return open; }
    LinkForm linkForm() const { return form; }
    bool serialIsOpen() const { return serial.isOpen(); }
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
    // Every controller's frames as frameFrom too, cut on this thread.
    void setHearingEveryController(bool every) { hearingEvery = every; }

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
    // The open serial port reported an error.
    void serialFailed(QSerialPort::SerialPortError code, const QString &reason);

private:
    friend class LinkSession;

    void readDatagrams();
    void readSerial();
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
    bool hearingEvery = false;
    QUdpSocket udp;
    QSerialPort serial;
    DataProc receiver;
    QList<Peer> heard;
    std::optional<Peer> chosen;
    QHash<QString, LinkSession *> sessions;
    QHash<QString, std::shared_ptr<FrameCutter>> cutters;
    TrafficTap *trafficTap = nullptr;
};
