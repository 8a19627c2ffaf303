#include "mainwindow.h"

#include <QSignalBlocker>
#include <QStatusBar>

#include "windowlog.h"
#include "languagetexts.h"
#include "portprobe.h"
#include "translate.h"
#include "ui_mainwindow.h"

namespace {

const QString udpItem = QStringLiteral("UDP");

constexpr TextPair udpPortTakenText{"UDP端口%1已被其他程序占用", "UDP port %1 is in use by another program"};
constexpr TextPair serialOpenFailedText{"无法打开串口%1：%2", "Cannot open serial port %1: %2"};
constexpr TextPair dialoutGroupText{"（用户须在dialout组中）", " (the user must be in the dialout group)"};

// The port's name and the system's reason, with the usual remedy where the
// reason is a missing permission.
QString serialOpenFailure(bool english, const QString &name, const QString &reason, QSerialPort::SerialPortError code)
{
    QString text = serialOpenFailedText.pick(english).arg(name, reason);
#ifdef Q_OS_LINUX
    if (code == QSerialPort::PermissionError)
        text += dialoutGroupText.pick(english);
#else
    Q_UNUSED(code);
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
    if (link.isOpen())
        closeLink();
    else
        openLink();
}

void MainWindow::openLink()
{
    const QString selected = ui->comboBox_Net_Serial->currentText();
    if (selected == udpItem) {
        ui->tabWidget->show();
        removePeerPages();
        link.openUdp();
        ui->pushButton_DebugSwitch->setText(debugSwitchText(englishUi, true));
        TabWidgetChanged(0);
        if (udpPortTaken)
            reportUdpPortTaken();
        return;
    }

    QString error;
    QSerialPort::SerialPortError code = QSerialPort::NoError;
    if (!link.openSerial(selected, &error, &code)) {
        qCDebug(lcWindow).noquote() << mwTr("Open Serial %1 failed").arg(selected);
        statusBar()->showMessage(serialOpenFailure(englishUi, selected, error, code));
        return;
    }
    ui->pushButton_DebugSwitch->setText(debugSwitchText(englishUi, true));
    showSession(link.session());
}

void MainWindow::closeLink()
{
    showSession(nullptr);
    link.close();
    removePeerPages();
    if (link.linkForm() == LinkForm::Udp)
        ui->tabWidget->hide();
    ui->pushButton_DebugSwitch->setText(debugSwitchText(englishUi, false));
    statusBar()->showMessage(connectionLostText.pick(englishUi));
}

void MainWindow::reportUdpPortTaken()
{
    qCDebug(lcWindow).noquote() << udpPortTakenText.pick(true).arg(udpLocalPort);
    statusBar()->showMessage(udpPortTakenText.pick(englishUi).arg(udpLocalPort));
}

void MainWindow::removePeerPages()
{
    // Emptied without a page change reaching TabWidgetChanged.
    const QSignalBlocker quiet(ui->tabWidget);
    QList<QWidget *> pages;
    for (int index = 0; index < ui->tabWidget->count(); ++index)
        pages.append(ui->tabWidget->widget(index));
    ui->tabWidget->clear();
    qDeleteAll(pages);
}

void MainWindow::addPeerPage(const Peer &peer)
{
    // The first page becomes current and so runs TabWidgetChanged before the
    // peer's datagram is looked at further.
    ui->tabWidget->addTab(new QWidget, mwTr("%1:%2").arg(peer.address.toString()).arg(peer.port));
}

void MainWindow::NetSerialSelect_Changed(int)
{
    if (link.isOpen())
        DebugSwitch();
}

void MainWindow::SerialErrorOccurred(QSerialPort::SerialPortError error)
{
    if (link.isOpen() && link.linkForm() == LinkForm::Serial) {
        qCDebug(lcWindow).noquote() << mwTr("Serial error:%1,Close Debug").arg(int(error));
        DebugSwitch();
    } else {
        qCDebug(lcWindow).noquote() << mwTr("Serial Unexpected error:%1").arg(int(error));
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

void MainWindow::TabWidgetChanged(int index)
{
    // Another peer: its session starts afresh, the zeroed values show at
    // once and its parameters are read.
    const QList<Peer> &peers = link.peers();
    if (link.isOpen() && index >= 0 && index < peers.size()) {
        link.choosePeer(peers.at(index));
        showSession(link.session());
    } else {
        showSession(nullptr);
    }
}
