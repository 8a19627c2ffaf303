#pragma once

// Passes datagrams between the simulated controller and the console, which
// takes the relay for the controller, and lets a test watch what passes in
// both directions. The simulator announces itself to port() (its --console-port).

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <functional>

#include "bytes.h"
#include "frame.h"

class UdpRelay
{
public:
    explicit UdpRelay(quint16 consolePort) : consolePort(consolePort)
    {
        simulatorSide.bind(QHostAddress(QHostAddress::LocalHost), 0);
        consoleSide.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&simulatorSide, &QUdpSocket::readyRead, [this] {
            while (simulatorSide.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = simulatorSide.receiveDatagram();
                simulatorPort = quint16(datagram.senderPort());
                toConsole.append(datagram.data());
                consoleSide.writeDatagram(datagram.data(), QHostAddress::LocalHost, this->consolePort);
                if (onDatagramToConsole)
                    onDatagramToConsole();
            }
        });
        QObject::connect(&consoleSide, &QUdpSocket::readyRead, [this] {
            while (consoleSide.hasPendingDatagrams()) {
                const QByteArray data = consoleSide.receiveDatagram().data();
                fromConsole.append(data);
                const FrameCheck check =
                    checkFrame(LinkForm::Udp, reinterpret_cast<const uchar *>(data.constData()), data.size());
                if (check.status == FrameCheck::Valid) {
                    ++frameCount;
                    if (onConsoleFrame)
                        onConsoleFrame();
                }
                if (simulatorPort)
                    simulatorSide.writeDatagram(data, QHostAddress::LocalHost, simulatorPort);
            }
        });
    }
    UdpRelay(const UdpRelay &) = delete;
    UdpRelay &operator=(const UdpRelay &) = delete;

    // Where the simulator is to send (its --console-port).
    quint16 port() const { return simulatorSide.localPort(); }
    // The controller as the console sees it.
    quint16 consoleFacingPort() const { return consoleSide.localPort(); }
    QString tabText() const { return QStringLiteral("127.0.0.1:%1").arg(consoleFacingPort()); }
    qintptr consoleFacingDescriptor() const { return consoleSide.socketDescriptor(); }

    // Runs after each datagram passed on to the console.
    std::function<void()> onDatagramToConsole;
    // Good frames received from the console so far.
    int framesFromConsole() const { return frameCount; }

    // Payloads of the messages with this id the console has sent.
    QList<QByteArray> sentPayloads(quint16 msgId) const
    {
        QList<QByteArray> payloads;
        for (const QByteArray &datagram : fromConsole) {
            const FrameCheck check =
                checkFrame(LinkForm::Udp, reinterpret_cast<const uchar *>(datagram.constData()), datagram.size());
            if (check.status != FrameCheck::Valid || le::u16(check.frame + frame::MsgIdOffset) != msgId)
                continue;
            const int length = le::u16(check.frame + frame::LengthOffset);
            payloads.append(QByteArray(reinterpret_cast<const char *>(check.frame + frame::HeaderSize), length));
        }
        return payloads;
    }

    // Every datagram passed on, as it came, in order.
    const QList<QByteArray> &datagramsFromConsole() const { return fromConsole; }
    const QList<QByteArray> &datagramsToConsole() const { return toConsole; }

    // Called for every good frame from the console.
    std::function<void()> onConsoleFrame;

private:
    const quint16 consolePort;
    QUdpSocket simulatorSide;
    QUdpSocket consoleSide;
    quint16 simulatorPort = 0;
    int frameCount = 0;
    QList<QByteArray> fromConsole;
    QList<QByteArray> toConsole;
};
