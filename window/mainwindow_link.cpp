#include "mainwindow.h"
#include "transfer.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "windowlog.h"
#include "languagetexts.h"
#include "dataproc.h"
#include "portprobe.h"
#include "devicedata.h"
#include "traffictap.h"
#include "translate.h"
#include "ui_mainwindow.h"

namespace {

const QString udpItem = QStringLiteral("UDP");

constexpr TextPair udpPortTakenText{"UDP端口%1已被其他程序占用", "UDP port %1 is in use by another program"};
constexpr TextPair serialOpenFailedText{"无法打开串口%1：%2", "Cannot open serial port %1: %2"};
constexpr TextPair dialoutGroupText{"（用户须在dialout组中）", " (the user must be in the dialout group)"};

// The port's name and the system's reason, with the usual remedy where the
// reason is a missing permission.
QString serialOpenFailure(bool english, const QString &name, const QSerialPort &port)
{
    QString text = serialOpenFailedText.pick(english).arg(name, port.errorString());
#ifdef Q_OS_LINUX
    if (port.error() == QSerialPort::PermissionError)
        text += dialoutGroupText.pick(english);
#endif
    return text;
}

// The debug button's text for the given link state, as the language switch
// writes it too.
QString debugSwitchText(bool english, bool linkOpen)
{
    for (const LanguageRow &row : languageTable()) {
        if (row.kind == LanguageRow::DebugSwitchText)
            return row.texts(english, linkOpen).constFirst();
    }
    return QString();
}

} // namespace

void MainWindow::fillLinkSelector(const QStringList &ports)
{
    ui->comboBox_Net_Serial->clear();
    ui->comboBox_Net_Serial->addItem(udpItem);
    ui->comboBox_Net_Serial->addItems(ports);
}

void MainWindow::DebugSwitch()
{
    if (linkOpen)
        closeLink();
    else
        openLink();
}

void MainWindow::openLink()
{
    const QString selected = ui->comboBox_Net_Serial->currentText();
    if (selected == udpItem) {
        // Datagrams that waited while the link was closed are stale.
        discardPendingDatagrams();
        peers.clear();
        ui->tabWidget->show();
        removePeerPages();
        linkIsUdp = true;
        linkOpen = true;
        receiver->startReceiving(true);
        connect(udpSocket, SIGNAL(readyRead()), this, SLOT(ReadCommData()));
        ui->pushButton_DebugSwitch->setText(debugSwitchText(englishUi, true));
        TabWidgetChanged(0);
        if (udpPortTaken)
            reportUdpPortTaken();
        return;
    }

    setControllerLine(*serialPort, selected);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        qCDebug(lcWindow).noquote() << mwTr("Open Serial %1 failed").arg(selected);
        statusBar()->showMessage(serialOpenFailure(englishUi, selected, *serialPort));
        return;
    }
    linkIsUdp = false;
    linkOpen = true;
    updateCapturedLink();
    receiver->startReceiving(false);
    connect(serialPort, SIGNAL(readyRead()), this, SLOT(ReadCommData()));
    connect(serialPort, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
            SLOT(SerialErrorOccurred(QSerialPort::SerialPortError)));
    ui->pushButton_DebugSwitch->setText(debugSwitchText(englishUi, true));
    // The device record is kept: the frame sequence goes on where it was.
    requestOperation(Operation::Download);
}

void MainWindow::closeLink()
{
    parametersShown = false;
    if (linkIsUdp) {
        disconnect(udpSocket, SIGNAL(readyRead()), this, SLOT(ReadCommData()));
        discardPendingDatagrams();
        peers.clear();
        removePeerPages();
        ui->tabWidget->hide();
    } else {
        disconnect(serialPort, SIGNAL(readyRead()), this, SLOT(ReadCommData()));
        disconnect(serialPort, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
                   SLOT(SerialErrorOccurred(QSerialPort::SerialPortError)));
        serialPort->clear();
        serialPort->close();
    }
    receiver->stopRequested = true;
    ui->pushButton_DebugSwitch->setText(debugSwitchText(englishUi, false));
    statusBar()->showMessage(connectionLostText.pick(englishUi));
    linkOpen = false;
}

void MainWindow::discardPendingDatagrams()
{
    // More than a full receive buffer holds; the bound only matters while a
    // flood keeps the socket from ever running empty.
    const int staleDatagramLimit = 16384;
    for (int discarded = 0; discarded < staleDatagramLimit && udpSocket->hasPendingDatagrams(); ++discarded)
        udpSocket->readDatagram(nullptr, 0);
}

void MainWindow::reportUdpPortTaken()
{
    qCDebug(lcWindow).noquote() << udpPortTakenText.pick(true).arg(udpLocalPort);
    statusBar()->showMessage(udpPortTakenText.pick(englishUi).arg(udpLocalPort));
}

void MainWindow::removePeerPages()
{
    QList<QWidget *> pages;
    for (int index = 0; index < ui->tabWidget->count(); ++index)
        pages.append(ui->tabWidget->widget(index));
    ui->tabWidget->clear();
    qDeleteAll(pages);
}

void MainWindow::NetSerialSelect_Changed(int)
{
    if (linkOpen)
        DebugSwitch();
}

void MainWindow::SerialErrorOccurred(QSerialPort::SerialPortError error)
{
    if (linkOpen && !linkIsUdp) {
        qCDebug(lcWindow).noquote() << mwTr("Serial error:%1,Close Debug").arg(int(error));
        DebugSwitch();
    } else {
        qCDebug(lcWindow).noquote() << mwTr("Serial Unexpected error:%1").arg(int(error));
    }
}

void MainWindow::ReadCommData()
{
    if (linkIsUdp) {
        readPeerDatagrams();
        return;
    }
    const QByteArray bytes = serialPort->readAll();
    if (!bytes.isEmpty())
        receiver->appendChunk(bytes);
}

void MainWindow::readPeerDatagrams()
{
    // A bounded batch per call: under a flood the socket never runs empty,
    // and reading until it did would keep the GUI thread (and with it the
    // timer that polls the controller) from ever running. Datagrams left
    // waiting raise readyRead again on the next pass of the event loop.
    const int datagramsPerCall = 64;
    for (int read = 0; read < datagramsPerCall && udpSocket->hasPendingDatagrams(); ++read) {
        const QNetworkDatagram datagram = udpSocket->receiveDatagram();
        const Peer sender = Peer::senderOf(datagram);
        if (trafficTap)
            trafficTap->received(TrafficLink::udp(sender.address, sender.port, sender.local, udpLocalPort),
                                 datagram.data());
        if (!peers.contains(sender)) {
            peers.append(sender);
            // The first page becomes current and so runs TabWidgetChanged
            // before this datagram is looked at further.
            ui->tabWidget->addTab(new QWidget, mwTr("%1:%2").arg(sender.address.toString()).arg(sender.port));
        }
        // Only the current tab's controller is listened to; the others just
        // get their tab.
        const int current = ui->tabWidget->currentIndex();
        if (current >= 0 && current < peers.size() && peers.at(current) == sender && !datagram.data().isEmpty())
            receiver->appendChunk(datagram.data());
    }
}

void MainWindow::rescanSerialPorts()
{
    // About once a second; the list is only rebuilt when ports came or went.
    const int portCount = serialPortCounter.count();
    if (portCount != lastPortCount) {
        lastPortCount = portCount;
        fillLinkSelector(probeSerialPorts());
    }
}

void MainWindow::sendFrame(const QByteArray &bytes)
{
    // Write results are not looked at: an unanswered item goes out again on
    // the next tick anyway.
    if (!linkIsUdp) {
        serialPort->write(bytes);
    } else {
        const int current = ui->tabWidget->currentIndex();
        if (current < 0 || current >= peers.size()) {
            qCDebug(lcWindow).noquote() << mwTr("Inner error");
            return;
        }
        udpSocket->writeDatagram(bytes, peers[current].address, peers[current].port);
    }
    if (trafficTap)
        trafficTap->sent(currentTrafficLink(), bytes);
}

void MainWindow::TabWidgetChanged(int)
{
    // Another peer: forget everything of the previous one, show the zeroed
    // values at once and read the new one's parameters.
    *deviceData = DeviceData{};
    // An edit meant for the previous controller is not for this one: its
    // values count as the operator's again only once this one's are shown.
    transfer::controllerChanged(uploadFlashAndDownloadStep);
    textEditTimer.stop();
    parametersShown = false;
    shownForm.reset();
    uploadToVerify = false;
    updateCapturedLink();
    RefreshLiveDisplay();
    requestOperation(Operation::Download);
}
