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
    const bool uploading = transfer::uploadInFlight(*deviceData);
    const DispatchOutcome outcome =
        dispatchFrame(recvba, *deviceData, *commandQueue, uploadFlashAndDownloadStep, englishUi);
    // The upload's success moved the sequence on past an edit made meanwhile:
    // that edit is uploaded next, and the echo is not shown over it.
    const bool uploadAgain = uploading && outcome.showParameterBlock && editedDuringUpload;
    if (uploadAgain) {
        editedDuringUpload = false;
        transfer::parameterEdited(parametersShown, uploadFlashAndDownloadStep);
    }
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
    if (outcome.showParameterBlock && !uploadAgain)
        ShowParameterBlock();
    if (sequenceChecked) {
        uploadToVerify = false;
        reportStoredParameters();
    }
}
