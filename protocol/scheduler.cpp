/*
 * Turns the operator's pending operation, the due step of a write sequence and the routine polls
 * into queue items, then picks the item for this tick and encodes its payload. Session::tick first
 * lets a pending operation replace the queue, refills the queue if it is empty, then takes the
 * head and builds one frame from it. Both sequence counters live in the device record, which these
 * functions share and change. A normal item stays at the head until it is answered, so taking it
 * again on a later tick is its retransmission.
 */
#include "scheduler.h"

#include "bytes.h"
#include "devicedata.h"
#include "transfer.h"

namespace scheduler {

namespace {

// Operations that stand for one argument-free command.
struct PlainCommand
{
    quint8 operation;
    quint8 command;
};
constexpr PlainCommand plainCommands[] = {
    {Operation::Photo, CommandCode::Photo},
    {Operation::Palette, CommandCode::Palette},
    {Operation::PictureSwitch, CommandCode::PictureSwitch},
    {Operation::Save, CommandCode::SaveParameters},
    {Operation::ChipReset, CommandCode::ChipReset},
    {Operation::CalibrateImu, CommandCode::CalibrateImu},
    {Operation::CalibrateMagnetometer, CommandCode::CalibrateMagnetometer},
    {Operation::TestRun, CommandCode::TestRun},
    {Operation::TestStop, CommandCode::TestStop},
    {Operation::CalibrateGyro, CommandCode::CalibrateGyro},
    {Operation::ResetDefaults, CommandCode::RestoreDefaults},
};

// On/off commands: the argument asks for the opposite of the state bit the
// device last reported.
struct Toggle
{
    quint8 operation;
    quint8 command;
    int stateBit;
};
constexpr Toggle toggles[] = {
    {Operation::Recording, CommandCode::Recording, FunctionBit::Recording},
    {Operation::NightVision, CommandCode::NightVision, FunctionBit::NightVision},
    {Operation::Lamp, CommandCode::Lamp, FunctionBit::Lamp},
    {Operation::RangeFinding, CommandCode::RangeFinding, FunctionBit::RangeFinding},
};

constexpr quint16 polledMessages[] = {MsgId::DeviceInfo, MsgId::GimbalState, MsgId::CarrierState};
constexpr quint16 downloadedMessages[] = {MsgId::DeviceInfo, MsgId::ParameterBlock, MsgId::StreamBlock};

CommandItem blockItem(quint16 msgId)
{
    CommandItem item;
    item.msgId = msgId;
    return item;
}

} // namespace

// Without the stop at 255 the eight-bit count would wrap to 0, climb to 20 again and report the
// same silence as a second loss.
bool countSilentTick(DeviceData &device)
{
    if (device.missedReplies == 255)
        return false;
    return ++device.missedReplies == LossThreshold;
}

CommandQueue itemsForOperation(quint8 code, DeviceData &device)
{
    if (code == Operation::Upload)
        return {blockItem(MsgId::ParameterBlock), blockItem(MsgId::StreamBlock)};
    if (code == Operation::Download) {
        CommandQueue items;
        for (quint16 id : downloadedMessages)
            items.append(CommandItem::request(id));
        return items;
    }
    for (const PlainCommand &plain : plainCommands) {
        // A sequence number is taken only on a match, so a code found in neither table leaves the
        // counter alone.
        if (plain.operation == code)
            return {CommandItem::command(plain.command, takeCommandSequence(device))};
    }
    for (const Toggle &toggle : toggles) {
        if (toggle.operation == code) {
            // With the lamp's bit set the argument is 0, with it clear 1. The bit is the last
            // reported one, so two requests before a new report carry the same argument.
            const bool isOn = device.functionStateBits & (1u << toggle.stateBit);
            return {CommandItem::command(toggle.command, takeCommandSequence(device), {quint8(isOn ? 0 : 1)})};
        }
    }
    return {};
}

Notes queuePendingOperation(DeviceData &device, CommandQueue &queue)
{
    Notes notes;
    if (!transfer::awaitsQueueing(device))
        return notes;
    // Whatever was still waiting for an answer is dropped here, polls included.
    queue = itemsForOperation(device.pendingOperation, device);
    if (device.pendingOperation == Operation::ChipReset)
        notes.status.kind = StatusReport::Kind::ChipResetSending;
    transfer::operationQueued(device, device.pendingOperation);
    return notes;
}

Notes refillEmptyQueue(DeviceData &device, CommandQueue &queue, const WriteSequence &sequence)
{
    Notes notes;
    if (const std::optional<quint8> due = sequence.dueOperation()) {
        notes.debugLines << QStringLiteral("uploadFlashAndDownloadStep") + QLatin1Char(' ')
                                + QString::number(int(sequence.position()));
        // Only requested here: its items replace the queue on the next run, while this run still
        // sends the poll appended below.
        transfer::requestOperation(device, *due);
    }

    if (device.pitchControlActive || device.headingControlActive) {
        // Reads the sequence without advancing it, so steering frames use up no numbers.
        queue.append(CommandItem::command(CommandCode::Control, device.commandSequence));
    } else {
        for (quint16 id : polledMessages)
            queue.append(CommandItem::request(id));
    }
    return notes;
}

CommandItem takeItemToSend(CommandQueue &queue)
{
    // Marked before the copy is made, so both the queued item and the returned one count as sent.
    queue.first().sent = true;
    const CommandItem head = queue.first();
    if (head.msgId == MsgId::Command && head.commandCode() == CommandCode::ChipReset)
        queue.removeFirst();
    return head;
}

quint8 takeCommandSequence(DeviceData &device)
{
    // Returns the old value; after 255 the counter goes on at 0.
    return device.commandSequence++;
}

quint16 takeFrameSequence(DeviceData &device)
{
    return device.frameSequence++;
}

int encodeCommand(const CommandItem &item, const DeviceData &device, int pitchPosition, int headingPosition,
                  uchar *payload)
{
    // Code, sequence and the seven argument bytes go out as queued.
    const int queuedBytes = 9;
    for (int i = 0; i < queuedBytes; ++i)
        payload[i] = item.params[size_t(i)];
    // Judged when the frame is built, not when the item was queued, so a retransmission carries
    // the current slider positions.
    const bool steering = device.pitchControlActive || device.headingControlActive;
    payload[9] = steering ? 1 : 0;
    payload[10] = 0;
    payload[11] = 0;
    // A negative position goes out in two's complement: -100 becomes 65436.
    le::put16(payload + 12, quint16(steering ? pitchPosition : 0));
    le::put16(payload + 14, quint16(steering ? headingPosition : 0));
    return CommandPayloadSize;
}

int encodeRequest(const CommandItem &item, uchar *payload)
{
    le::put16(payload, item.requestedId());
    for (int i = 2; i < RequestPayloadSize; ++i)
        payload[i] = 0;
    return RequestPayloadSize;
}

bool advanceScanTick(int &counter)
{
    // From 0, twenty calls raise the counter to 20 and the twenty-first resets it and returns
    // true.
    if (counter > 19) {
        counter = 0;
        return true;
    }
    ++counter;
    return false;
}

} // namespace scheduler
