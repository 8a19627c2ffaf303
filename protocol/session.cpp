#include "session.h"

#include <algorithm>

#include "messages.h"
#include "paramcodec.h"
#include "paramfile.h"
#include "protocollog.h"
#include "scheduler.h"
#include "transfer.h"

namespace {

constexpr int largestPayloadSize = ParamCodec::StreamBlockMaxSize;

// Message 21 from the values to upload: the header fields, then the stream
// text up to its terminating zero. Returns the payload length.
// Stand-in until the codec writes message 21 from a device record itself.
int writeStreamBlock(const DeviceData &values, uchar *payload)
{
    payload[0] = values.cameraIp[0];
    payload[1] = values.cameraIp[1];
    payload[2] = values.cameraIp[2];
    payload[3] = values.cameraIp[3];
    payload[4] = values.streamType;
    const char *text = values.streamText;
    const int textLength = int(std::find(text, text + sizeof values.streamText, '\0') - text);
    std::copy(text, text + textLength, payload + ParamCodec::StreamHeaderSize);
    return ParamCodec::StreamHeaderSize + textLength;
}

void log(const scheduler::Notes &notes, Session &session)
{
    for (const QString &line : notes.debugLines)
        qCDebug(lcProtocol).noquote() << line;
    if (!notes.statusText.isEmpty())
        emit session.statusText(notes.statusText);
}

} // namespace

Session::Session(FrameSink &sink, QObject *parent)
    : QObject(parent),
      sink(sink),
      cutter(sink.linkForm(),
             [this](const uchar *frame, int length) {
                 receiveFrame(QByteArray(reinterpret_cast<const char *>(frame), length));
             }),
      uploadFlashAndDownloadStep(FlashSequence::Idle)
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

void Session::receiveBytes(const QByteArray &chunk)
{
    cutter.feed(chunk);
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
        length = writeStreamBlock(uploadValues, payload);
        break;
    default:
        break;
    }
    return buildFrame(sink.linkForm(), scheduler::takeFrameSequence(deviceData), item.msgId, payload,
                      quint16(length));
}
