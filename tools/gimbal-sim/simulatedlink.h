#pragma once

#include "controllermodel.h"
#include "frame.h"
#include "framecutter.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <memory>

class QSocketNotifier;
class QUdpSocket;

struct SimOptions
{
    LinkForm form = LinkForm::Udp;
    QHostAddress consoleHost{QHostAddress::LocalHost};
    quint16 consolePort = 2342;
    quint8 model = 1;
    double loss = 0;
    double corrupt = 0;
    double silentAfterSeconds = -1; // < 0: never falls silent
    quint32 seed = 0;
    QString storePath;
};

// The controller's side of the link: a UDP socket of its own, or the master
// side of a pseudo-terminal. It cuts received bytes into frames, lets the
// model answer them and sends the answers, dropping or damaging some of them
// as the options ask.
class SimulatedLink : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedLink(const SimOptions &options);
    ~SimulatedLink() override;

    // Opens the socket or the pseudo-terminal and prints where the console
    // finds it: "udp: PORT" or "serial: PATH", one line each.
    bool start(QString *error);

private slots:
    void readDatagrams();
    void readSerial();
    void announce();
    void powerOn();

private:
    bool openUdp(QString *error);
    bool openSerial(QString *error);
    void closeSerial();
    void frameReceived(const uchar *frame, int length);
    void reply(const SimMessage &message);
    void send(const SimMessage &message);
    void write(const QByteArray &bytes);
    bool silent() const;
    bool chance(double rate);

    const SimOptions options;
    ControllerModel model;
    std::unique_ptr<FrameCutter> cutter;
    QRandomGenerator random;
    QElapsedTimer sinceStart;
    quint16 frameSequence = 0;
    bool rebooting = false;

    // UDP: until the console has been heard, message 0 goes to the console's
    // address at every announce tick; afterwards answers go to whoever sent
    // the last frame.
    QUdpSocket *udpSocket = nullptr;
    QTimer announceTimer;
    bool heard = false;
    QHostAddress replyAddress;
    quint16 replyPort = 0;

    // Serial: the master side, and the slave side kept open so the master
    // never reads a hang-up while no console has the port open.
    int masterFd = -1;
    int slaveFd = -1;
    QSocketNotifier *serialNotifier = nullptr;
};
