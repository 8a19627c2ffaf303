#include "mainwindow.h"

#include <QStatusBar>

#include "protocollog.h"
#include "dispatcher.h"
#include "ui_mainwindow.h"

void MainWindow::RecvPkgDeal(QByteArray recvba)
{
    const DispatchOutcome outcome =
        dispatchFrame(recvba, *deviceData, *commandQueue, uploadFlashAndDownloadStep, englishUi);
    if (!outcome.debugLine.isNull())
        qCDebug(lcProtocol).noquote() << outcome.debugLine;
    if (!outcome.statusText.isNull())
        statusBar()->showMessage(outcome.statusText);
    if (outcome.showParameterBlock)
        ShowParameterBlock();
}
