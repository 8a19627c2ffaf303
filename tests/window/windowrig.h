#pragma once

// A main window whose system timer is stopped, so that tests run its ticks
// one by one, with helpers to attach loopback links to it.

#include <QStatusBar>
#include <QTabWidget>
#include <memory>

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
    DeviceData &device() { return Access::device(*window); }
    CommandQueue &queue() { return Access::queue(*window); }
    quint8 &flashStep() { return Access::uploadStep(*window); }
    QString statusText() { return window->statusBar()->currentMessage(); }

    // One system-timer tick.
    void tick() { QMetaObject::invokeMethod(window.get(), "SystimerUpdate"); }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // The UDP link as an open one looks, still without peers.
    void openUdp()
    {
        Access::linkOpen(*window) = true;
        Access::linkIsUdp(*window) = true;
    }
    // A controller heard on the link: its entry, then its tab, as the
    // receive path adds them.
    void addPeer(const LoopbackPeer &peer)
    {
        Access::peers(*window).append(Peer{QHostAddress(QHostAddress::LocalHost), peer.port()});
        ui().tabWidget->addTab(new QWidget, QStringLiteral("peer"));
    }
    // The serial link, open on the slave side of the pseudo-terminal.
    bool openSerial(const PseudoTerminal &line)
    {
        QSerialPort &port = Access::serialPort(*window);
        port.setPortName(line.path());
        if (!port.open(QIODevice::ReadWrite))
            return false;
        Access::linkOpen(*window) = true;
        Access::linkIsUdp(*window) = false;
        return true;
    }
    // Pushes everything the serial port holds out to the pseudo-terminal.
    void flushSerial()
    {
        QSerialPort &port = Access::serialPort(*window);
        while (port.bytesToWrite() > 0 && port.flush()) {
        }
    }

    // Nothing requested or queued: the next tick polls.
    void settle()
    {
        device().pendingOperation = Operation::None;
        device().operationStep = TransferStep::Requested;
        queue().clear();
    }
    // What the dispatcher does for the answer to the head item.
    void answerHead()
    {
        queue().removeFirst();
        device().missedReplies = 0;
    }

private:
    ScratchWorkingDir workingDir;
    std::unique_ptr<TestWindow> window;
};
