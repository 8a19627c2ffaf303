#pragma once

#include "capturereplay.h"
#include "controllermodel.h"
#include "frame.h"
#include "framecutter.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>
#include <memory>

class QUdpSocket;
class PtyEndpoint;

struct SimOptions
{
    LinkForm form = LinkForm::Udp;
    // Serial: a symbolic link kept pointing at the current pseudo-terminal;
    // empty for none.
    QString serialLinkPath;
    // UDP: where its socket is bound; a port of 0 is chosen by the system.
    // A restart always binds a port of the system's choosing, so a rebooted
    // controller talks from another one.
    QHostAddress udpAddress{QHostAddress::AnyIPv4};
    quint16 udpPort = 0;
    QHostAddress consoleHost{QHostAddress::LocalHost};
    quint16 consolePort = 2342;
    quint8 model = 1;
    double loss = 0;
    double corrupt = 0;
    quint32 seed = 0;
    QString storePath;
    // Answer from this capture of the console (CaptureReplay) instead of
    // the model; empty: the model answers.
    QString replayPath;
    // The addresses of a camera of its own (ControllerModel::setCameraStreams);
    // empty for none.
    QByteArray cameraStreams;

    // Named faults, beside the random rates above.
    int dropReplies = 0;             // the first this many replies are lost
    QStringList refusedFields;       // see ControllerModel::refuseField
    bool refuseStore = false;        // see ControllerModel::refuseStore
    double storeSeconds = -1;        // > 0: see ControllerModel::slowStore
    double silentAfterSeconds = -1;  // < 0: never falls silent
    double restartAfterSeconds = -1; // < 0: never power cycles by itself
};

// The controller's side of the link: a UDP socket of its own, or the master
// side of a pseudo-terminal. It cuts received bytes into frames, lets the
// model (or a replayed capture) answer them and sends the answers, dropping or damaging some of them
// as the options ask. Runs in the gimbal-sim program or inside a test.
class SimulatedLink : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedLink(const SimOptions &options, QObject *parent = nullptr);
    ~SimulatedLink() override;

    // Loads the capture to replay, if any, and opens the socket or the
    // pseudo-terminal; listening() follows.
    bool start(QString *error);

    // Where the console finds it: the UDP port it sends from, or the
    // pseudo-terminal the console opens as its serial port (the link to it
    // where there is one).
    quint16 udpPort() const;
    QString serialPath() const;
    // "udp: PORT" (bound to every address), "udp: ADDRESS:PORT" or
    // "serial: PATH".
    QString address() const;

    // Named faults a test can set off while it runs.
    void dropNextReplies(int count) { repliesToDrop = count; }
    void goSilent() { silenced = true; }
    // A reboot (the chip reset command): fresh state after a short pause,
    // on UDP from a new port. A serial adapter stays.
    void restart();
    // The power goes and comes back: a reboot that on serial takes the
    // pseudo-terminal with it, as an unplugged adapter (the console's end
    // reads a hang-up), and opens a new one when it is up.
    void powerCycle();

    const ControllerModel &controller() const { return model; }

signals:
    // Sent when it starts listening and again after every restart.
    void listening();
    // A restart could not open the link again.
    void failed(const QString &error);

private slots:
    void readDatagrams();
    void announce();
    void powerOn();

private:
    bool openUdp(QString *error);
    bool openSerial(QString *error);
    void feed(const QByteArray &bytes);
    void frameReceived(const uchar *frame, int length);
    void reply(const SimMessage &message);
    void send(const SimMessage &message);
    void write(const QByteArray &bytes);
    bool silent() const;
    bool chance(double rate);

    const SimOptions options;
    ControllerModel model;
    // Answers instead of the model when a capture is replayed.
    std::unique_ptr<CaptureReplay> replay;
    std::unique_ptr<FrameCutter> cutter;
    QRandomGenerator random;
    QElapsedTimer sinceStart;
    quint16 frameSequence = 0;
    bool rebooting = false;
    int repliesToDrop = 0;
    bool silenced = false;

    // UDP: while no console talks to it, message 0 goes to the console's
    // address at every announce tick, as a controller streams to its remote
    // address; answers go to whoever sent the last frame.
    QUdpSocket *udpSocket = nullptr;
    QTimer announceTimer;
    QElapsedTimer sinceHeard;
    QHostAddress replyAddress;
    quint16 replyPort = 0;

    PtyEndpoint *pty = nullptr;
};
