// The form's slots: thin forwards to the window's parts and the session shown.
#include "mainwindow.h"

#include "commandpad.h"
#include "functionavailability.h"
#include "linkpanel.h"
#include "monitorcontrol.h"
#include "parametereditor.h"
#include "windowlog.h"
#include "windowtexts.h"

// The links tick first and the link is tested after it, because that tick may change whether the
// link is open. With the link open and a session able to send, the order is send, refresh the
// display, then hand the telemetry to the monitor.
void MainWindow::SystimerUpdate()
{
    // Everything below depends on the link state this leaves behind.
    links->tick();
    if (!links->link().isOpen())
        return;
    if (session && links->canSend()) {
        DataSend();
        RefreshLiveDisplay();
        // The tick may have lost the last controller shown.
        if (session)
            monitor->addSample(session->telemetry());
    } else if (links->link().linkForm() == LinkForm::Serial && !links->link().waitingForSerial()) {
        // Reached with an open link when there is no session or the links cannot send. A link that
        // is not serial, or one still waiting for serial, passes in silence.
        qCDebug(lcWindow).noquote() << QStringLiteral("Inner error");
    }
}

// Uses session without testing it, so the caller must have done so, as SystimerUpdate() does. The
// pad passes its steering positions before the session ticks, so that this tick already has them.
void MainWindow::DataSend()
{
    // An entry that holds no value holds what is due to be written until
    // the operator finishes it whole: never by a keystroke.
    pad->passSteeringPositions();
    session->tick();
}

void MainWindow::DebugSwitch() { links->toggle(); }
void MainWindow::TabWidgetChanged(int index) { links->showPeer(index); }
void MainWindow::NetSerialSelect_Changed(int) { links->selectionChanged(); }
void MainWindow::SerialErrorOccurred(QSerialPort::SerialPortError error) { links->serialFailed(error); }

// Without a session the frame is dropped; it is not kept for a later one.
void MainWindow::RecvPkgDeal(QByteArray recvba)
{
    if (session)
        session->receiveFrame(recvba);
}

// --- Device and parameter buttons -----------------------------------------

void MainWindow::UpParamALL()
{
    // What the form shows goes out, entries without a signal of their own
    // included; alone, not stored.
    if (session)
        madeWrite(writes->upload(*session, editor->edit()));
}

// Unlike UpParamALL(), this hands over the session alone and not what the form holds.
void MainWindow::SaveParam()
{
    if (session)
        madeWrite(writes->store(*session));
}

void MainWindow::ResetParam()
{
    if (session)
        madeWrite(writes->restoreDefaults(*session));
}

// These commands differ in the Operation value alone, and the session is not tested here.
void MainWindow::DownParamALL() { runCommand(Operation::Download); }
void MainWindow::ChipReset() { runCommand(Operation::ChipReset); }
void MainWindow::CalibSystem() { runCommand(Operation::CalibrateImu); }
void MainWindow::CalibMag() { runCommand(Operation::CalibrateMagnetometer); }
void MainWindow::CalibGimbalGyro() { runCommand(Operation::CalibrateGyro); }
void MainWindow::ControlRun() { runCommand(Operation::TestRun); }
void MainWindow::ControlStop() { runCommand(Operation::TestStop); }

// --- Sliders --------------------------------------------------------------

void MainWindow::SliderZoomValueChange(int) { pad->zoomValueChanged(); }
// The slider's value is not passed on by any zoom slot; the pad is told just which event happened.
void MainWindow::sliderZoomChanged(int) { pad->zoomDirectionChanged(); }
void MainWindow::sliderZoomReleased() { pad->zoomReleased(); }
// The flag picks the axis: true for pitch, false for heading. A press and its release must pass
// the same one.
void MainWindow::sliderPitchControlPressed() { pad->steeringPressed(true); }
void MainWindow::sliderPitchControlReleased() { pad->steeringReleased(true); }
void MainWindow::sliderHeadingControlPressed() { pad->steeringPressed(false); }
void MainWindow::sliderHeadingControlReleased() { pad->steeringReleased(false); }

// --- Parameter widgets ----------------------------------------------------

void MainWindow::SbusMap1_Changed(int) { editor->channelChanged(1); }
// The number passed counts from 1 and equals the one in the slot's name, so SbusMap2_Changed
// passes 2.
void MainWindow::SbusMap2_Changed(int) { editor->channelChanged(2); }
void MainWindow::SbusMap3_Changed(int) { editor->channelChanged(3); }
void MainWindow::SbusMap4_Changed(int) { editor->channelChanged(4); }
void MainWindow::SbusMap5_Changed(int) { editor->channelChanged(5); }
void MainWindow::SbusMap6_Changed(int) { editor->channelChanged(6); }
void MainWindow::SbusMap7_Changed(int) { editor->channelChanged(7); }
void MainWindow::SbusMap8_Changed(int) { editor->channelChanged(8); }
void MainWindow::SbusMap9_Changed(int) { editor->channelChanged(9); }
void MainWindow::SbusMap10_Changed(int) { editor->channelChanged(10); }
void MainWindow::SbusMap11_Changed(int) { editor->channelChanged(11); }
void MainWindow::SbusMap12_Changed(int) { editor->channelChanged(12); }
void MainWindow::SbusMap13_Changed(int) { editor->channelChanged(13); }

// The new state is not passed on; the editor learns just that something was edited. Text and
// stream type go through calls of their own.
void MainWindow::CheckBoxStateChanged(int) { editor->markEdited(); }
void MainWindow::LineEditFinished() { editor->markEdited(); }
void MainWindow::TextEditChanged() { editor->streamTextChanged(); }
void MainWindow::StreamTypeChanged(int index) { editor->streamTypeChanged(index); }

// --- Function availability ------------------------------------------------

void MainWindow::PushBtnEnableSwitch(int model)
{
    // The answer holds both the functions to offer and the codes that were not recognised. The pad
    // gets its functions first; an unknown code is merely logged and does not keep the others from
    // being offered.
    const FunctionAvailability::Availability offered = FunctionAvailability::forModel(modelTable, model);
    pad->offerFunctions(offered.functions);
    for (int code : offered.unknownCodes)
        qCDebug(lcWindow).noquote() << QStringLiteral("unknown gimbal function: %1").arg(code);
}
