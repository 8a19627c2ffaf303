#pragma once

// A main window for the link tests, with helpers to pick and switch the link
// and to play a controller from a test socket.

#include <QMainWindow>
#include <QStatusBar>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "commanditem.h"
#include "frame.h"
#include "support/access.h"

using Access = MainWindowTestAccess;

// Generous: the conditions waited for take a few 50 ms ticks, but a loaded
// machine may be slow.
constexpr int linkTimeoutMs = 15000;

class LinkRig
{
public:
    explicit LinkRig(bool english = true) : window(std::make_unique<MainWindow>())
    {
        Access::englishUi(*window) = english;
        Access::applyLanguage(*window, english);
    }

    MainWindow &w() { return *window; }
    Ui::MainWindow &ui() { return Access::ui(*window); }
    DeviceData &device() { return Access::device(*window); }
    bool linkOpen() { return Access::linkOpen(*window); }
    QList<Peer> &peers() { return Access::peers(*window); }
    QString status() { return window->statusBar()->currentMessage(); }
    QString buttonText() { return ui().pushButton_DebugSwitch->text(); }
    QTabWidget &tabs() { return *ui().tabWidget; }

    // Selects the link by its text, adding the item when the probe did not
    // list it (pseudo-terminals and vanished ports are never listed).
    void select(const QString &link)
    {
        QComboBox *selector = ui().comboBox_Net_Serial;
        int index = selector->findText(link);
        if (index < 0) {
            selector->addItem(link);
            index = selector->count() - 1;
        }
        selector->setCurrentIndex(index);
    }

    bool invoke(const char *slot) { return QMetaObject::invokeMethod(window.get(), slot); }
    // DebugSwitch with the given link selected.
    bool open(const QString &link)
    {
        select(link);
        return invoke("DebugSwitch");
    }

private:
    ScratchWorkingDir dir;
    std::unique_ptr<MainWindow> window;
};

inline QString udpLink() { return QStringLiteral("UDP"); }

// Takes the device away from under an open serial link (`unplug` does it) and
// checks that the console closes the link as after an operator's close.
// Callers return when QTest::currentTestFailed().
template <typename Unplug>
void verifySerialLinkClosesWhenUnplugged(LinkRig &rig, Unplug unplug)
{
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Serial error:\\d+,Close Debug$")));
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.linkOpen(), linkTimeoutMs);
    QCOMPARE(rig.status(), QStringLiteral("Connection is losted"));
    QCOMPARE(rig.buttonText(), QStringLiteral("Open Debug"));
    QVERIFY(!Access::serialPort(rig.w()).isOpen());
}

// A wrapped UDP datagram carrying one message.
inline QByteArray udpMessage(quint16 msgId, const QByteArray &payload)
{
    return buildFrame(LinkForm::Udp, 0, msgId, reinterpret_cast<const uchar *>(payload.constData()),
                      quint16(payload.size()));
}

// Message 0 announcing the given model number.
inline QByteArray deviceInfo(quint8 model)
{
    QByteArray payload(38, '\0');
    payload[16] = char(model);
    return udpMessage(MsgId::DeviceInfo, payload);
}

// Message 1 with the given gimbal roll and nothing else.
inline QByteArray gimbalRoll(float roll)
{
    QByteArray payload(42, '\0');
    qToLittleEndian(roll, payload.data() + 1);
    return udpMessage(MsgId::GimbalState, payload);
}

// A controller played by the test: a socket of its own on loopback.
class TestPeer
{
public:
    TestPeer() { socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    quint16 port() const { return socket.localPort(); }
    QString tabText() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    void send(const QByteArray &datagram) { socket.writeDatagram(datagram, QHostAddress::LocalHost, 2342); }

private:
    QUdpSocket socket;
};

// A pseudo-terminal whose far end the test holds: a serial port for the
// console that the test can unplug.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slavePath = QString::fromLocal8Bit(ptsname(master));
    }
    ~PseudoTerminal() { unplug(); }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    QString path() const { return slavePath; }
    void unplug()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

private:
    int master = -1;
    QString slavePath;
};
