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

Completed answerReceived(DeviceData &device, quint16 msgId)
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
    return operation == Operation::Upload ? Completed::Upload : Completed::Download;
}

} // namespace transfer
