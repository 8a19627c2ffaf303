#include "transfer.h"

#include "devicedata.h"
#include "messages.h"

namespace transfer {

namespace {

// A transfer moves on when the answer it waits for arrives at the step it
// expects; any other answer is stored by the dispatcher but moves nothing.
// Download: the scheduler queued requests for messages 0, 20 and 21.
// Upload: it queued the console's own messages 20 and 21, which the device
// echoes.
struct StepMove
{
    Operation::Code operation;
    MsgId::Id answer;
    TransferStep::Step from;
    TransferStep::Step to;
};
constexpr StepMove stepMoves[] = {
    {Operation::Download, MsgId::DeviceInfo, TransferStep::Queued, TransferStep::InfoReceived},
    {Operation::Download, MsgId::ParameterBlock, TransferStep::InfoReceived, TransferStep::BlockReceived},
    {Operation::Download, MsgId::StreamBlock, TransferStep::BlockReceived, TransferStep::StreamReceived},
    {Operation::Upload, MsgId::ParameterBlock, TransferStep::Queued, TransferStep::BlockReceived},
    {Operation::Upload, MsgId::StreamBlock, TransferStep::BlockReceived, TransferStep::StreamReceived},
};

// The sequence after a parameter edit: the operation each position requests
// whenever the queue runs empty, and the position it moves to once that
// operation has succeeded (upload or download complete, save acknowledged).
struct SequenceStage
{
    FlashSequence::Position position;
    Operation::Code operation;
    FlashSequence::Position next;
};
constexpr SequenceStage sequence[] = {
    {FlashSequence::RefreshDue, Operation::Download, FlashSequence::UploadDue},
    {FlashSequence::UploadDue, Operation::Upload, FlashSequence::SaveDue},
    {FlashSequence::SaveDue, Operation::Save, FlashSequence::DownloadDue},
    {FlashSequence::DownloadDue, Operation::Download, FlashSequence::Idle},
};

const SequenceStage *stageAt(quint8 position)
{
    for (const SequenceStage &stage : sequence) {
        if (stage.position == position)
            return &stage;
    }
    return nullptr;
}

void operationSucceeded(quint8 operation, quint8 &flashStep)
{
    const SequenceStage *stage = stageAt(flashStep);
    if (stage && stage->operation == operation)
        flashStep = stage->next;
}

} // namespace

void requestOperation(DeviceData &device, quint8 operation)
{
    device.pendingOperation = operation;
    device.operationStep = TransferStep::Requested;
}

bool awaitsQueueing(const DeviceData &device)
{
    return device.pendingOperation != Operation::None && device.operationStep == TransferStep::Requested;
}

void operationQueued(DeviceData &device, quint8 operation)
{
    device.pendingOperation = operation;
    device.operationStep = TransferStep::Queued;
}

void defaultsRestored(quint8 &flashStep)
{
    flashStep = FlashSequence::DownloadDue;
}

void uploadNotNeeded(quint8 &flashStep)
{
    operationSucceeded(Operation::Upload, flashStep);
}

bool writesController(quint8 flashStep)
{
    return flashStep == FlashSequence::UploadDue || flashStep == FlashSequence::SaveDue;
}

bool requestDueOperation(DeviceData &device, quint8 &flashStep)
{
    const SequenceStage *stage = stageAt(flashStep);
    if (!stage) {
        flashStep = FlashSequence::Idle;
        return false;
    }
    requestOperation(device, stage->operation);
    return true;
}

Completed answerReceived(DeviceData &device, quint16 msgId, quint8 &flashStep)
{
    for (const StepMove &move : stepMoves) {
        if (move.operation == device.pendingOperation && move.answer == msgId
            && move.from == device.operationStep) {
            device.operationStep = move.to;
            break;
        }
    }

    if (device.operationStep != TransferStep::StreamReceived)
        return Completed::Nothing;
    const quint8 operation = device.pendingOperation;
    if (operation != Operation::Upload && operation != Operation::Download)
        return Completed::Nothing;
    device.operationStep = TransferStep::Finished;
    operationSucceeded(operation, flashStep);
    return operation == Operation::Upload ? Completed::Upload : Completed::Download;
}

void commandSucceeded(quint8 commandCode, quint8 &flashStep)
{
    if (commandCode == CommandCode::SaveParameters)
        operationSucceeded(Operation::Save, flashStep);
}

} // namespace transfer
