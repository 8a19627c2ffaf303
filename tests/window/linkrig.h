#pragma once

// A main window for the link tests, with helpers to pick and switch the link
// and to play a controller from a test socket.

#include <QFile>
#include <QMainWindow>
#include <QStatusBar>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>
#include <memory>
#include <optional>

#include "commanditem.h"
#include "frame.h"
#include "support/testwindow.h"
#include "support/wire.h"


// Generous: the conditions waited for take a few 50 ms ticks, but a loaded
// machine may be slow.
constexpr int linkTimeoutMs = 15000;

class LinkRig
{
public:
    // With a capture path the console records its traffic there (--capture),
    // with a record path its telemetry (--record), with a serial path it
    // opens that port at start (--serial); `settings` is its setting.ini
    // (none where empty).
    explicit LinkRig(bool english = true, const QString &capturePath = QString(),
                     const QString &recordPath = QString(), const QByteArray &settings = {},
                     const QString &serialPath = QString())
        : window(makeWindow(capturePath, recordPath, settings, serialPath)), form(*window)
    {
        window->setEnglish(english);
    }
    // The service pages, in their own window, hold most of the buttons.
    static QByteArray serviceMode() { return QByteArrayLiteral("[General]\nservice_mode=true\n"); }

    MainWindow &w() { return *window; }
    // The console's UDP port, for the controllers of the test.
    quint16 udpPort() const { return window->udpPort(); }
    Form &ui() { return form; }
    // What the window knows of the controller shown, nothing while none is:
    // its state, its identity (message 0), its parameters once read, its
    // telemetry (messages 1 and 10).
    std::optional<Session::State> state()
    {
        return window->currentSession() ? std::optional(window->currentSession()->state()) : std::nullopt;
    }
    std::optional<ControllerIdentity> identity()
    {
        return window->currentSession() ? window->currentSession()->identity() : std::nullopt;
    }
    std::optional<DeviceData> parameters()
    {
        return window->currentSession() ? window->currentSession()->parameters() : std::nullopt;
    }
    Telemetry telemetry() { return window->currentSession() ? window->currentSession()->telemetry() : Telemetry{}; }
    // The model message 0 told; 0 while none did.
    quint8 model() { return identity() ? identity()->model : 0; }
    ControllerLink &link() { return window->linkPanel().link(); }
    bool linkOpen() { return link().isOpen(); }
    const QList<Peer> &peers() { return link().peers(); }
    QString status() { return window->statusBar()->currentMessage(); }
    QString buttonText() { return ui().pushButton_DebugSwitch->text(); }
    QTabWidget &tabs() { return *ui().tabWidget; }

    void select(const QString &link) { selectLink(*window, link); }

    // The operator clicks the form's button of that name; false (the test
    // failed) when it is disabled or hidden.
    bool press(const QString &buttonName) { return ::press(*window, buttonName); }
    // The operator has finished an entry: the form's edit goes to the session.
    void finishEditing() { window->parameterEditor().markEdited(); }
    // The debug switch clicked with the given link selected; whether the
    // link is open after.
    bool open(const QString &link)
    {
        select(link);
        press(QStringLiteral("pushButton_DebugSwitch"));
        return linkOpen();
    }

private:
    static std::unique_ptr<TestWindow> makeWindow(const QString &capturePath, const QString &recordPath,
                                                  const QByteArray &settings, const QString &serialPath)
    {
        if (!settings.isEmpty()) {
            QFile file(QStringLiteral("setting.ini"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(settings);
        }
        return std::make_unique<TestWindow>(freeUdpPort(), capturePath, recordPath, serialPath);
    }

    ScratchWorkingDir dir;
    std::unique_ptr<TestWindow> window;
    Form form;
};

inline QString udpLink() { return QStringLiteral("UDP"); }

// Takes the device away from under an open serial link (`unplug` does it):
// the console says so and waits for it, the link open, until the operator
// closes the link. Callers return when QTest::currentTestFailed().
template <typename Unplug>
void verifySerialLinkWaitsWhenUnplugged(LinkRig &rig, Unplug unplug)
{
    unplug();
    QTRY_VERIFY_WITH_TIMEOUT(rig.link().waitingForSerial(), linkTimeoutMs);
    QVERIFY2(rig.status().startsWith(QLatin1String("Serial port "))
                 && rig.status().endsWith(QLatin1String(" lost, waiting for it to return")),
             qPrintable(rig.status()));
    QVERIFY(rig.linkOpen());
    QCOMPARE(rig.buttonText(), QStringLiteral("Close Debug"));
    QVERIFY(!rig.link().serialIsOpen());

    // "Close Debug" ends the wait.
    rig.press(QStringLiteral("pushButton_DebugSwitch"));
    QVERIFY(!rig.linkOpen());
    QVERIFY(!rig.link().waitingForSerial());
    QCOMPARE(rig.status(), QStringLiteral("Connection is losted"));
    QCOMPARE(rig.buttonText(), QStringLiteral("Open Debug"));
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
