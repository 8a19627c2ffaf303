#pragma once

// A main window whose system timer is stopped, so that tests run its ticks
// one by one, with helpers to open its links to loopback ends and to answer
// what it sends with the simulated controller's frames.

#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "controllermodel.h"

#include "support/access.h"
#include "support/pseudoterminal.h"
#include "support/wire.h"

class WindowRig
{
public:
    using Access = MainWindowTestAccess;

    WindowRig() : window(new TestWindow)
    {
        Access::systemTimer(*window).stop();
        Access::englishUi(*window) = true;
    }

    MainWindow &w() { return *window; }
    quint16 udpPort() const { return window->udpPort(); }
    Ui::MainWindow &ui() { return Access::ui(*window); }
    // The session of the controller shown; the window must show one.
    Session &session()
    {
        Session *current = window->currentSession();
        if (!current)
            qFatal("the window shows no controller");
        return *current;
    }
    const DeviceData &device() { return session().device(); }
    const CommandQueue &queue() { return session().queue(); }
    quint8 flashStep() { return session().flashStep(); }
    QString statusText() { return window->statusBar()->currentMessage(); }

    // One system-timer tick.
    void tick() { QMetaObject::invokeMethod(window.get(), "SystimerUpdate"); }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // Opens the link the operator picked, as the button does.
    bool open(const QString &link)
    {
        selectLink(*window, link);
        QMetaObject::invokeMethod(window.get(), "DebugSwitch");
        return Access::linkOpen(*window);
    }
    // The UDP link, open and still without peers.
    bool openUdp() { return open(QStringLiteral("UDP")); }
    // A controller is heard on the UDP link: it sends a datagram that is no
    // frame, so it only gets its tab.
    bool addPeer(LoopbackPeer &peer)
    {
        const int tabs = ui().tabWidget->count();
        peer.send(QByteArray("hello"));
        return QTest::qWaitFor([&] { return ui().tabWidget->count() == tabs + 1; }, 10000);
    }
    // The serial link, open on the pseudo-terminal.
    bool openSerial(const PseudoTerminal &line) { return open(line.path()); }
    // Ticks, and has the controller answer each frame `peer` catches, until
    // nothing is requested, queued or due in the parameter sequence: the
    // next tick polls.
    bool settle(LoopbackPeer &peer)
    {
        for (int round = 0; round < 100; ++round) {
            const bool idle = queue().isEmpty() && !transfer::awaitsQueueing(device())
                              && flashStep() == FlashSequence::Idle;
            if (idle)
                return true;
            tick();
            for (const SentFrame &sent : peer.takeFrames(1))
                answer(sent);
        }
        return false;
    }
    // The simulated controller's answers to a frame the console sent, handed
    // to RecvPkgDeal as the receiver hands over frames.
    void answer(const SentFrame &sent)
    {
        for (const SimMessage &reply : controller.receive(sent.msgId, sent.payload).replies) {
            const QByteArray frame = buildFrame(LinkForm::Serial, replySequence++, reply.id,
                                                reinterpret_cast<const uchar *>(reply.payload.constData()),
                                                quint16(reply.payload.size()));
            QMetaObject::invokeMethod(window.get(), "RecvPkgDeal", Q_ARG(QByteArray, frame));
        }
    }

private:
    ScratchWorkingDir workingDir;
    std::unique_ptr<TestWindow> window;
    QTemporaryDir controllerStore;
    ControllerModel controller{1, controllerStore.filePath(QStringLiteral("params"))};
    quint16 replySequence = 0;
};
