#include "mainwindow.h"

#include <QStatusBar>

#include "protocollog.h"
#include "dispatcher.h"
#include "transfer.h"
#include "traffictap.h"
#include "ui_mainwindow.h"

void MainWindow::RecvPkgDeal(QByteArray recvba)
{
    const quint8 stepBefore = uploadFlashAndDownloadStep;
    const DispatchOutcome outcome =
        dispatchFrame(recvba, *deviceData, *commandQueue, uploadFlashAndDownloadStep, englishUi);
    // The sequence's upload went through; its download says what was stored.
    if (stepBefore == FlashSequence::UploadDue && uploadFlashAndDownloadStep == FlashSequence::SaveDue)
        uploadToVerify = true;
    const bool sequenceChecked = uploadToVerify && stepBefore == FlashSequence::DownloadDue
                                 && uploadFlashAndDownloadStep == FlashSequence::Idle;

    if (!outcome.debugLine.isNull())
        qCDebug(lcProtocol).noquote() << outcome.debugLine;
    if (outcome.frameDropped && trafficTap)
        trafficTap->dropped(currentTrafficLink(), outcome.debugLine, recvba);
    // The check's result takes the place of the plain download text.
    if (!outcome.statusText.isNull() && !sequenceChecked)
        statusBar()->showMessage(outcome.statusText);
    if (outcome.showParameterBlock)
        ShowParameterBlock();
    if (sequenceChecked) {
        uploadToVerify = false;
        reportStoredParameters();
    }
}
