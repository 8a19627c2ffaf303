#include "mainwindow.h"

#include <QDebug>
#include <QStatusBar>

#include "dispatcher.h"
#include "traffictap.h"
#include "ui_mainwindow.h"

void MainWindow::RecvPkgDeal(QByteArray recvba)
{
    const DispatchOutcome outcome =
        dispatchFrame(recvba, *deviceData, *commandQueue, uploadFlashAndDownloadStep, englishUi);
    if (!outcome.debugLine.isNull())
        qDebug().noquote() << outcome.debugLine;
    if (outcome.frameDropped && trafficTap)
        trafficTap->dropped(currentTrafficLink(), outcome.debugLine, recvba);
    if (!outcome.statusText.isNull())
        statusBar()->showMessage(outcome.statusText);
    if (outcome.showParameterBlock)
        ShowParameterBlock();
}
