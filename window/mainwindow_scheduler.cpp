#include "mainwindow.h"

#include <QStatusBar>

#include "windowlog.h"
#include "windowtexts.h"
#include "scheduler.h"
#include "translate.h"
#include "ui_mainwindow.h"

void MainWindow::SystimerUpdate()
{
    const bool rescanDue = scheduler::advanceScanTick(scanTickCounter);

    if (link.isOpen()) {
        const bool udp = link.linkForm() == LinkForm::Udp;
        const bool canSend = udp ? ui->tabWidget->count() > 0 : link.serialIsOpen();
        if (canSend && session) {
            DataSend();
            RefreshLiveDisplay();
            recordTelemetry();
        } else if (!udp) {
            qCDebug(lcWindow).noquote() << mwTr("Inner error");
        }
        return;
    }

    if (rescanDue)
        rescanSerialPorts();
}

void MainWindow::DataSend()
{
    // An entry the operator has not finished holds what is due to be
    // written until it is whole; it is read again on every tick.
    if (session->writeHeld())
        markEdited();
    session->setSteeringPositions(ui->horizontalSlider_PitchControlValue->value(),
                                  ui->horizontalSlider_HeadingControlValue->value());
    session->tick();
}

void MainWindow::handleLinkLoss(bool editsDropped)
{
    QString text = connectionLostText.pick(englishUi);
    if (editsDropped)
        text += QStringLiteral("; ") + editsDroppedText.pick(englishUi);
    report(text);

    if (link.linkForm() == LinkForm::Udp && ui->tabWidget->count() > 0) {
        const int current = ui->tabWidget->currentIndex();
        if (current >= 0 && current < link.peers().size())
            link.forgetPeer(link.peers().at(current));
        // Selects another tab, whose TabWidgetChanged starts afresh for that peer.
        QWidget *page = ui->tabWidget->widget(current);
        ui->tabWidget->removeTab(current);
        delete page;
    }
}
