#include "session.h"

#include "messages.h"
#include "paramcodec.h"
#include "paramfile.h"
#include "protocollog.h"
#include "scheduler.h"
#include "transfer.h"

namespace {

constexpr int largestPayloadSize = ParamCodec::StreamBlockMaxSize;

void log(const scheduler::Notes &notes, Session &session)
{
    for (const QString &line : notes.debugLines)
        qCDebug(lcProtocol).noquote() << line;
    if (!notes.statusText.isEmpty())
        emit session.statusText(notes.statusText);
}

} // namespace

Session::Session(FrameSink &sink, QObject *parent)
    : QObject(parent), sink(sink), uploadFlashAndDownloadStep(FlashSequence::Idle)
{
    connect(&timer, &QTimer::timeout, this, &Session::tick);
}

void Session::start(int tickMs)
{
    timer.start(tickMs);
    tick();
}

void Session::stop()
{
    timer.stop();
}

void Session::tick()
{
    if (scheduler::countSilentTick(deviceData)) {
        transfer::requestOperation(deviceData, Operation::Download);
        emit linkLost();
    }
    log(scheduler::queuePendingOperation(deviceData, commandQueue, true), *this);
    if (commandQueue.isEmpty())
        log(scheduler::refillEmptyQueue(deviceData, commandQueue, uploadFlashAndDownloadStep), *this);
    sink.sendFrame(buildOutgoingFrame(scheduler::takeItemToSend(commandQueue)));
}

void Session::receiveFrame(const QByteArray &frame)
{
    const quint8 operation = deviceData.pendingOperation;
    const DispatchOutcome outcome =
        dispatchFrame(frame, deviceData, commandQueue, uploadFlashAndDownloadStep, true);
    if (!outcome.debugLine.isEmpty())
        qCDebug(lcProtocol).noquote() << outcome.debugLine;
    if (!outcome.statusText.isEmpty())
        emit statusText(outcome.statusText);
    if (outcome.frameDropped)
        emit frameDropped(outcome.debugLine, frame);
    if (frame.size() >= frame::HeaderSize)
        emit frameReceived(qFromLittleEndian<quint16>(frame.constData() + frame::MsgIdOffset));
    if (outcome.acknowledgement)
        emit acknowledged(outcome.acknowledgement->ackCode, outcome.acknowledgement->commandCode);
    if (outcome.showParameterBlock)
        emit transferCompleted(operation == Operation::Upload);
}

void Session::requestOperation(quint8 operation)
{
    transfer::requestOperation(deviceData, operation);
}

void Session::uploadParameters(const DeviceData &values)
{
    ParamFile::copyParameters(values, uploadValues);
    transfer::parameterEdited(true, uploadFlashAndDownloadStep);
}

QByteArray Session::buildOutgoingFrame(const CommandItem &item)
{
    uchar payload[largestPayloadSize] = {};
    int length = 0;
    switch (item.msgId) {
    case MsgId::Command:
        // No control sliders here: the gimbal is never steered.
        length = scheduler::encodeCommand(item, deviceData, 0, 0, payload);
        break;
    case MsgId::Request:
        length = scheduler::encodeRequest(item, payload);
        break;
    case MsgId::ParameterBlock:
        ParamCodec::writeParameterBlock(uploadValues, payload);
        length = ParamCodec::ParameterBlockSize;
        break;
    case MsgId::StreamBlock:
        length = ParamCodec::writeStreamBlock(uploadValues, payload);
        break;
    default:
        break;
    }
    return buildFrame(sink.linkForm(), scheduler::takeFrameSequence(deviceData), item.msgId, payload,
                      quint16(length));
}
