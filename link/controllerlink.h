#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSerialPort>
#include <QUdpSocket>
#include <memory>

#include "framecutter.h"
#include "peer.h"
#include "session.h"
#include "traffictap.h"

// One link for a program without a window: a serial port (bare frames) or a
// UDP socket (wrapped frames). It cuts what arrives into checked frames; on
// UDP it hears every controller, cuts each one's datagrams apart and sends to
// the chosen one; the first heard is chosen unless one was named.
//
// With a traffic tap it records every frame sent, every datagram or serial
// frame received and what the cutting dropped.
class ControllerLink : public QObject, public FrameSink
{
    Q_OBJECT

public:
    explicit ControllerLink(QObject *parent = nullptr);
    ~ControllerLink() override;

    // Binds the local UDP port on every address. False with `error` filled.
    bool openUdp(quint16 localPort, QString *error);
    // 115200 baud, 8 data bits, no parity, one stop bit.
    bool openSerial(const QString &device, QString *error);

    // Set before the link is opened; the tap outlives the link.
    void setTrafficTap(TrafficTap *tap) { trafficTap = tap; }
    // The chosen controller's link, or a controller's, as the capture names it.
    TrafficLink trafficLink() const;
    TrafficLink trafficLinkOf(const Peer &peer) const;

    // UDP: the controller frames go to, before it has been heard.
    void choosePeer(const Peer &peer);
    bool hasPeer() const { return chosen.has_value(); }
    Peer peer() const { return chosen.value_or(Peer{}); }

    LinkForm linkForm() const override { return form; }
    void sendFrame(const QByteArray &bytes) override;
    // UDP: a frame to any controller, chosen or not.
    void sendFrameTo(const Peer &to, const QByteArray &bytes);

signals:
    // A controller was heard for the first time (UDP).
    void peerHeard(const Peer &peer);
    // A checked frame from the chosen controller (or the serial port), for a Session.
    void frameReceived(const QByteArray &frame);
    // Every checked frame, from whichever controller (UDP only).
    void frameFrom(const Peer &peer, const QByteArray &frame);
    void failed(const QString &reason);

private:
    void readDatagrams();
    void readSerial();
    // Cuts the datagrams of one controller (a frame never spans two).
    std::shared_ptr<FrameCutter> newCutterFor(const Peer &peer);
    // A drop sink that records in the capture under `link`, or none.
    FrameCutter::DropSink dropRecorder(const TrafficLink &link) const;

    LinkForm form = LinkForm::Udp;
    QUdpSocket udp;
    QSerialPort serial;
    std::optional<Peer> chosen;
    QHash<QString, std::shared_ptr<FrameCutter>> cutters;
    std::unique_ptr<FrameCutter> serialCutter;
    TrafficTap *trafficTap = nullptr;
};
