/*
 * Turns the form's buttons, entries and sliders into requests to the session shown. Buttons ask
 * for an operation or queue ready-made command items; parameter entries pass through markEdited(),
 * which hands the session the form's contents as an edit. The steering sliders report which axes
 * are held and change the pace of the system timer. Without a session the requests are dropped.
 */
#include "mainwindow.h"

#include <QStatusBar>
#include <QtEndian>

#include "windowlog.h"
#include "messages.h"
#include "scheduler.h"
#include "translate.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"

namespace {

// A command item whose sequence is filled in when it is queued.
CommandItem command(quint8 code, std::initializer_list<quint8> args)
{
    return CommandItem::command(code, 0, args);
}

// Command Zoom: its kind, then a 16-bit value in argument bytes 3..4.
CommandItem zoom(quint8 kind, quint16 value)
{
    CommandItem item = command(CommandCode::Zoom, {kind});
    // The value is stored low byte first whatever the host's byte order: 300 (0x012C) puts 0x2C in
    // byte 3 and 0x01 in byte 4. The parameter array must therefore hold at least five bytes.
    qToLittleEndian(value, item.params.data() + 3);
    return item;
}

CommandItem zoomDirection(qint16 direction)
{
    // The sign survives the cast as two's complement: -1 becomes 0xFFFF, so both bytes go out as
    // 0xFF.
    return zoom(ZoomKind::Direction, quint16(direction));
}

} // namespace

// --- The kinds of action ----------------------------------------------------

void MainWindow::requestOperation(quint8 code)
{
    // The session pointer is null while no controller is shown; a click then does nothing.
    if (session)
        session->requestOperation(code);
}

void MainWindow::queueCommands(quint8 code, const QList<CommandItem> &items)
{
    if (session)
        session->queueCommands(code, items);
}

void MainWindow::markEdited()
{
    // Entries also signal when code fills the form. The formFilling flag keeps those changes from
    // going back to the session as the operator's edits.
    if (!formFilling && session)
        session->editParameters(formEdit());
}

// A newly chosen channel starts without inversion. `function` counts from 1, the boxes from 0, so
// 13 clears box 12. There is no formFilling check here: code that sets both a map and its box has
// to set the box last, or the map's signal clears it again.
void MainWindow::unmarkInverse(int function)
{
    FormGroups::inverseBoxes(*ui)[size_t(function - 1)]->setChecked(false);
    // Needed although unchecking a box marks an edit through CheckBoxStateChanged(): a box that
    // was already clear sends no signal, and the new mapping would go unmarked.
    markEdited();
}

// --- Command buttons ------------------------------------------------------

void MainWindow::CmdOperation1() { requestOperation(Operation::Photo); }
void MainWindow::CmdOperation2() { requestOperation(Operation::Recording); }
void MainWindow::CmdOperation3() { requestOperation(Operation::Palette); }
void MainWindow::CmdOperation4() { requestOperation(Operation::NightVision); }
void MainWindow::CmdOperation5() { requestOperation(Operation::Lamp); }
void MainWindow::CmdOperation6() { requestOperation(Operation::RangeFinding); }

void MainWindow::CmdOperation7()
{
    queueCommands(Operation::QueuedMode, {command(CommandCode::GimbalMode, {GimbalMode::Lock})});
}

void MainWindow::CmdOperation8()
{
    queueCommands(Operation::QueuedMode, {command(CommandCode::GimbalMode, {GimbalMode::Follow})});
}

void MainWindow::CmdOperation9()
{
    queueCommands(Operation::QueuedMode, {command(CommandCode::GimbalMode, {GimbalMode::LookDown})});
}

// Both items go in one list, the mode before the target, so they are queued together under a
// single operation code.
void MainWindow::CmdOperation10()
{
    // The second command's arguments are fixed values the device expects.
    queueCommands(Operation::QueuedTrack, {command(CommandCode::GimbalMode, {GimbalMode::Track}),
                                           command(CommandCode::TrackTarget, {0x2E, 0x2D, 0x36, 0x37, 2, 0})});
}

void MainWindow::CmdOperation11()
{
    queueCommands(Operation::QueuedMode, {command(CommandCode::GimbalMode, {GimbalMode::Gaze})});
}

void MainWindow::CmdOperation12() { requestOperation(Operation::PictureSwitch); }
// The three zoom buttons send direction 1, 0 and -1; 0 stops the zoom.
void MainWindow::CmdOperation13() { queueCommands(Operation::QueuedZoom, {zoomDirection(1)}); }
void MainWindow::CmdOperation14() { queueCommands(Operation::QueuedZoom, {zoomDirection(0)}); }
void MainWindow::CmdOperation15() { queueCommands(Operation::QueuedZoom, {zoomDirection(-1)}); }

void MainWindow::CmdOperation16()
{
    queueCommands(Operation::QueuedCentre, {command(CommandCode::Centre, {CentreArgument})});
}

// --- Device and parameter buttons -----------------------------------------

void MainWindow::UpParamALL()
{
    // What the form shows goes out, entries without a signal of their own
    // included; alone, not stored.
    if (session && session->editParameters(formEdit(), Session::Later))
        session->uploadParameters();
}

void MainWindow::DownParamALL() { requestOperation(Operation::Download); }

void MainWindow::SaveParam()
{
    // Asks for storing only; unlike UpParamALL() it does not pass the form's contents to the
    // session first.
    if (session)
        session->storeParameters();
}

void MainWindow::ChipReset() { requestOperation(Operation::ChipReset); }
void MainWindow::CalibSystem() { requestOperation(Operation::CalibrateImu); }
void MainWindow::CalibMag() { requestOperation(Operation::CalibrateMagnetometer); }
void MainWindow::CalibGimbalGyro() { requestOperation(Operation::CalibrateGyro); }
void MainWindow::ControlRun() { requestOperation(Operation::TestRun); }
void MainWindow::ControlStop() { requestOperation(Operation::TestStop); }

void MainWindow::ResetParam()
{
    if (session)
        session->restoreDefaults();
}

// --- Parameter widgets ----------------------------------------------------

void MainWindow::SbusMap1_Changed(int) { unmarkInverse(1); }
void MainWindow::SbusMap2_Changed(int) { unmarkInverse(2); }
void MainWindow::SbusMap3_Changed(int) { unmarkInverse(3); }
void MainWindow::SbusMap4_Changed(int) { unmarkInverse(4); }
void MainWindow::SbusMap5_Changed(int) { unmarkInverse(5); }
void MainWindow::SbusMap6_Changed(int) { unmarkInverse(6); }
void MainWindow::SbusMap7_Changed(int) { unmarkInverse(7); }
void MainWindow::SbusMap8_Changed(int) { unmarkInverse(8); }
void MainWindow::SbusMap9_Changed(int) { unmarkInverse(9); }
void MainWindow::SbusMap10_Changed(int) { unmarkInverse(10); }
void MainWindow::SbusMap11_Changed(int) { unmarkInverse(11); }
void MainWindow::SbusMap12_Changed(int) { unmarkInverse(12); }
void MainWindow::SbusMap13_Changed(int) { unmarkInverse(13); }

void MainWindow::CheckBoxStateChanged(int) { markEdited(); }
void MainWindow::LineEditFinished() { markEdited(); }

void MainWindow::TextEditChanged()
{
    // Every keystroke restarts the wait, so a stream edit is marked once,
    // when the operator has paused.
    if (!formFilling && session && session->parametersShown())
        textEditTimer.start();
}

// markEdited() checks the session and formFilling again, since either may have changed while the
// timer was waiting.
void MainWindow::TextEditTimerTimeout() { markEdited(); }

// The stream editors follow the selector even while the form is being filled, and only index 1
// opens them; just the marking is held back then.
void MainWindow::StreamTypeChanged(int index)
{
    FormGroups::setStreamsEditable(*ui, index == 1);
    markEdited();
}

void MainWindow::ImuInstallationChanged(int) {}
void MainWindow::GpsInstallationChanged(int) {}
void MainWindow::ServiceTypeChanged(int) {}

void MainWindow::DHCPFlag_Changed(bool checked)
{
    qCDebug(lcWindow).noquote() << mwTr(checked ? "dhcp checked" : "dhcp unchecked");
    // While the box is checked the three address fields are locked against typing, but they keep
    // their text.
    for (QLineEdit *edit : {ui->lineEdit_SelfIP, ui->lineEdit_SubnetMask, ui->lineEdit_GatewayIP})
        edit->setEnabled(!checked);
}

// --- Sliders --------------------------------------------------------------

void MainWindow::SliderZoomValueChange(int)
{
    const int value = ui->horizontalSlider_ZoomValue->value();
    // The slider's range of 1 to 10000 fits both the unsigned value sent and the signed one
    // logged, so the two show the same number. Each step of a drag queues another command.
    queueCommands(Operation::QueuedZoom, {zoom(ZoomKind::Absolute, quint16(value))});
    qCDebug(lcWindow).noquote() << mwTr("slidder value change {%1}").arg(qint16(value));
}

void MainWindow::sliderZoomChanged(int)
{
    const qint16 value = qint16(ui->verticalSlider_zoom->value());
    qCDebug(lcWindow).noquote() << mwTr("Zoom value: %1").arg(value);
    // Only the sign counts, not how far the slider is moved: 350 gives 1, -20 gives -1 and 0 gives
    // the stop.
    queueCommands(Operation::QueuedZoom, {zoomDirection(value > 0 ? 1 : value < 0 ? -1 : 0)});
}

void MainWindow::sliderZoomReleased()
{
    // Back at 0 the slider's own change queues the zoom stop.
    ui->verticalSlider_zoom->setValue(0);
}

void MainWindow::sliderPitchControlPressed()
{
    // The other axis is passed on as it stands, so pressing one slider does not let go of the
    // other.
    steer(true, headingHeld, true);
}

void MainWindow::sliderPitchControlReleased()
{
    // The session learns that the axis is released before the slider jumps back to 0, so the jump
    // does not happen while the axis still counts as held.
    steer(false, headingHeld, false);
    ui->horizontalSlider_PitchControlValue->setValue(0);
}

void MainWindow::sliderHeadingControlPressed()
{
    steer(pitchHeld, true, true);
}

void MainWindow::sliderHeadingControlReleased()
{
    steer(pitchHeld, false, false);
    ui->horizontalSlider_HeadingControlValue->setValue(0);
}

// `pitch` and `heading` are the new state of both axes, remembered for the next call; `pressed`
// only selects the pace. Letting go of pitch while heading is held leaves heading steering, but at
// the normal tick. The interval changes even without a session.
void MainWindow::steer(bool pitch, bool heading, bool pressed)
{
    pitchHeld = pitch;
    headingHeld = heading;
    if (session)
        session->setSteering(pitch, heading);
    // A press ticks faster, any release ticks as usual again.
    systemTimer.setInterval(pressed ? scheduler::SteeringTickMs : scheduler::NormalTickMs);
}
