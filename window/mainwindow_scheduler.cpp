#include "mainwindow.h"

#include <QStatusBar>
#include <QUdpSocket>

#include "windowlog.h"
#include "devicedata.h"
#include "frame.h"
#include "paramcodec.h"
#include "protocollog.h"
#include "scheduler.h"
#include "transfer.h"
#include "translate.h"
#include "ui_mainwindow.h"

namespace {

// Message 21 with a full stream text is the largest payload the console sends.
constexpr int largestPayloadSize = ParamCodec::StreamBlockMaxSize;

void report(QMainWindow &window, const scheduler::Notes &notes)
{
    if (!notes.statusText.isEmpty())
        window.statusBar()->showMessage(notes.statusText);
    for (const QString &line : notes.debugLines)
        qCDebug(lcProtocol).noquote() << line;
}

} // namespace

void MainWindow::SystimerUpdate()
{
    const bool rescanDue = scheduler::advanceScanTick(scanTickCounter);

    if (linkOpen) {
        const bool canSend = linkIsUdp ? ui->tabWidget->count() > 0 : serialPort->isOpen();
        if (canSend) {
            DataSend();
            RefreshLiveDisplay();
        } else if (!linkIsUdp) {
            qCDebug(lcWindow).noquote() << mwTr("Inner error");
        }
        return;
    }

    if (rescanDue)
        rescanSerialPorts();
}

void MainWindow::DataSend()
{
    if (scheduler::countSilentTick(*deviceData)) {
        handleLinkLoss();
        if (linkIsUdp && ui->tabWidget->count() == 0)
            return;
    }

    // An address or port the operator has not finished is no value to store:
    // an upload is not queued, and the sequence does not ask for one, until
    // the entry is whole. The values are fixed when the upload is queued.
    const bool uploadDue =
        transfer::awaitsQueueing(*deviceData) && deviceData->pendingOperation == Operation::Upload;
    const QString uploadHeldBy = uploadDue ? incompleteEntryText() : QString();
    if (!uploadHeldBy.isEmpty()) {
        statusBar()->showMessage(uploadHeldBy);
    } else {
        report(*this, scheduler::queuePendingOperation(*deviceData, *commandQueue, englishUi));
        if (uploadDue)
            fixUploadValues();
    }

    if (commandQueue->isEmpty()) {
        const QString incomplete =
            transfer::writesController(uploadFlashAndDownloadStep) ? incompleteEntryText() : QString();
        quint8 heldStep = FlashSequence::Idle;
        if (!incomplete.isEmpty())
            statusBar()->showMessage(incomplete);
        report(*this, scheduler::refillEmptyQueue(*deviceData, *commandQueue,
                                                  incomplete.isEmpty() ? uploadFlashAndDownloadStep : heldStep));
    }

    sendFrame(buildOutgoingFrame(scheduler::takeItemToSend(*commandQueue)));
}

void MainWindow::handleLinkLoss()
{
    statusBar()->showMessage(connectionLostText.pick(englishUi));

    if (linkIsUdp && ui->tabWidget->count() > 0) {
        const int current = ui->tabWidget->currentIndex();
        if (current >= 0 && current < peers.size())
            peers.removeAt(current);
        // Selects another tab, whose TabWidgetChanged starts afresh for that peer.
        QWidget *page = ui->tabWidget->widget(current);
        ui->tabWidget->removeTab(current);
        delete page;
    }

    transfer::requestOperation(*deviceData, Operation::Download);
}

QByteArray MainWindow::buildOutgoingFrame(const CommandItem &item)
{
    uchar payload[largestPayloadSize] = {};
    int length = 0;
    switch (item.msgId) {
    case MsgId::Command:
        length = scheduler::encodeCommand(item, *deviceData, ui->horizontalSlider_PitchControlValue->value(),
                                          ui->horizontalSlider_HeadingControlValue->value(), payload);
        break;
    case MsgId::Request:
        length = scheduler::encodeRequest(item, payload);
        break;
    case MsgId::ParameterBlock:
        encodeParameterBlock(payload);
        length = ParamCodec::ParameterBlockSize;
        break;
    case MsgId::StreamBlock:
        // Never let a length reach past the buffer.
        length = qBound(0, encodeStreamBlock(payload), largestPayloadSize);
        break;
    default:
        break;
    }
    return buildFrame(linkIsUdp ? LinkForm::Udp : LinkForm::Serial, scheduler::takeFrameSequence(*deviceData),
                      item.msgId, payload, quint16(length));
}
