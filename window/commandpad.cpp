#include "commandpad.h"

#include <QPushButton>
#include <QtEndian>

#include "functionavailability.h"
#include "messages.h"
#include "scheduler.h"
#include "windowlog.h"
#include "windowtexts.h"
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
    qToLittleEndian(value, item.params.data() + 3);
    return item;
}

CommandItem zoomDirection(qint16 direction)
{
    return zoom(ZoomKind::Direction, quint16(direction));
}

CommandItem gimbalMode(quint8 mode)
{
    return command(CommandCode::GimbalMode, {mode});
}

constexpr int NoFunction = 0;
constexpr int NoLamp = -1;

// What one button of the form sends: a requested operation, or the commands
// it queues under its operation code.
struct CommandButton
{
    int function; // ModelMap.ini function code that enables it; NoFunction: always enabled
    int litBy;    // FunctionBit lighting it; NoLamp: never lit
    quint8 operation;
    QList<CommandItem> queued; // empty: the operation is requested
};

// pushButton_CmdOperation_1 .. _16, in order.
const QVector<CommandButton> &commandButtons()
{
    using namespace FunctionAvailability;
    static const QVector<CommandButton> table = {
        {Photo, NoLamp, Operation::Photo, {}},
        {Recording, FunctionBit::Recording, Operation::Recording, {}},
        {Palette, NoLamp, Operation::Palette, {}},
        {NightVision, FunctionBit::NightVision, Operation::NightVision, {}},
        {Lamp, FunctionBit::Lamp, Operation::Lamp, {}},
        {RangeFinding, FunctionBit::RangeFinding, Operation::RangeFinding, {}},
        {Lock, FunctionBit::LockMode, Operation::QueuedMode, {gimbalMode(GimbalMode::Lock)}},
        {Follow, FunctionBit::FollowMode, Operation::QueuedMode, {gimbalMode(GimbalMode::Follow)}},
        {LookDown, FunctionBit::LookDownMode, Operation::QueuedMode, {gimbalMode(GimbalMode::LookDown)}},
        // The second command's arguments are fixed values the device expects.
        {Track, FunctionBit::TrackMode, Operation::QueuedTrack,
         {gimbalMode(GimbalMode::Track), command(CommandCode::TrackTarget, {0x2E, 0x2D, 0x36, 0x37, 2, 0})}},
        {Gaze, FunctionBit::GazeMode, Operation::QueuedMode, {gimbalMode(GimbalMode::Gaze)}},
        {PictureSwitch, NoLamp, Operation::PictureSwitch, {}},
        {NoFunction, NoLamp, Operation::QueuedZoom, {zoomDirection(1)}},
        {NoFunction, NoLamp, Operation::QueuedZoom, {zoomDirection(0)}},
        {NoFunction, NoLamp, Operation::QueuedZoom, {zoomDirection(-1)}},
        {NoFunction, NoLamp, Operation::QueuedCentre, {command(CommandCode::Centre, {CentreArgument})}},
    };
    return table;
}

// The look of a lit button; "default" names no rule, so an unlit button
// keeps its normal look.
const QString litStyle = QStringLiteral("background-color:green");
const QString unlitStyle = QStringLiteral("default");

} // namespace

CommandPad::CommandPad(Ui::MainWindow &form, QObject *parent) : QObject(parent), form(form), buttons(this)
{
    // Clicks run the window's slots; the group only numbers the buttons.
    buttons.setExclusive(false);
    const QList<QPushButton *> formButtons = {
        form.pushButton_CmdOperation_1,  form.pushButton_CmdOperation_2,  form.pushButton_CmdOperation_3,
        form.pushButton_CmdOperation_4,  form.pushButton_CmdOperation_5,  form.pushButton_CmdOperation_6,
        form.pushButton_CmdOperation_7,  form.pushButton_CmdOperation_8,  form.pushButton_CmdOperation_9,
        form.pushButton_CmdOperation_10, form.pushButton_CmdOperation_11, form.pushButton_CmdOperation_12,
        form.pushButton_CmdOperation_13, form.pushButton_CmdOperation_14, form.pushButton_CmdOperation_15,
        form.pushButton_CmdOperation_16};
    for (int number = 1; number <= formButtons.size(); ++number)
        buttons.addButton(formButtons.at(number - 1), number);
    connect(&buttons, &QButtonGroup::idClicked, this, &CommandPad::press);
}

void CommandPad::setSession(Session *current)
{
    session = current;
}

void CommandPad::press(int number)
{
    if (!session || number < 1 || number > ButtonCount)
        return;
    const CommandButton &button = commandButtons().at(number - 1);
    if (button.queued.isEmpty())
        session->runCommand(button.operation);
    else
        session->queueCommands(button.operation, button.queued);
}

void CommandPad::offerFunctions(const QList<int> &functionCodes)
{
    const QVector<CommandButton> &table = commandButtons();
    for (int number = 1; number <= ButtonCount; ++number) {
        const int function = table.at(number - 1).function;
        if (function != NoFunction)
            buttons.button(number)->setEnabled(functionCodes.contains(function));
    }
}

void CommandPad::showFunctionState(quint32 functionStateBits)
{
    const QVector<CommandButton> &table = commandButtons();
    for (int number = 1; number <= ButtonCount; ++number) {
        const int bit = table.at(number - 1).litBy;
        if (bit == NoLamp)
            continue;
        const QString style = (functionStateBits >> bit) & 1u ? litStyle : unlitStyle;
        // Setting a style sheet re-polishes the button even when it is the
        // same one; only changes are applied.
        QAbstractButton *button = buttons.button(number);
        if (button->styleSheet() != style)
            button->setStyleSheet(style);
    }
}

void CommandPad::zoomValueChanged()
{
    const int value = form.horizontalSlider_ZoomValue->value();
    if (session)
        session->queueCommands(Operation::QueuedZoom, {zoom(ZoomKind::Absolute, quint16(value))});
    qCDebug(lcWindow).noquote() << QStringLiteral("slidder value change {%1}").arg(qint16(value));
}

void CommandPad::zoomDirectionChanged()
{
    const qint16 value = qint16(form.verticalSlider_zoom->value());
    qCDebug(lcWindow).noquote() << QStringLiteral("Zoom value: %1").arg(value);
    if (session)
        session->queueCommands(Operation::QueuedZoom, {zoomDirection(value > 0 ? 1 : value < 0 ? -1 : 0)});
}

void CommandPad::zoomReleased()
{
    // Back at 0 the slider's own change queues the zoom stop.
    form.verticalSlider_zoom->setValue(0);
}

void CommandPad::steeringPressed(bool pitch)
{
    steer(pitch || pitchHeld, !pitch || headingHeld, true);
}

void CommandPad::steeringReleased(bool pitch)
{
    steer(pitch ? false : pitchHeld, pitch ? headingHeld : false, false);
    (pitch ? form.horizontalSlider_PitchControlValue : form.horizontalSlider_HeadingControlValue)->setValue(0);
}

void CommandPad::passSteeringPositions()
{
    if (session)
        session->setSteeringPositions(form.horizontalSlider_PitchControlValue->value(),
                                      form.horizontalSlider_HeadingControlValue->value());
}

void CommandPad::steer(bool pitch, bool heading, bool pressed)
{
    pitchHeld = pitch;
    headingHeld = heading;
    if (session)
        session->setSteering(pitch, heading);
    // A press ticks faster, any release ticks as usual again.
    emit tickIntervalChanged(pressed ? scheduler::SteeringTickMs : scheduler::NormalTickMs);
}
