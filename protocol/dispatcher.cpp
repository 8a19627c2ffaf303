#include "dispatcher.h"

#include <algorithm>
#include <iterator>

#include "bytes.h"
#include "devicedata.h"
#include "frame.h"
#include "translate.h"

namespace {

// The wire code of the command that makes the device store its parameters,
// the save of the upload-save-download sequence.
constexpr quint8 saveCommandCode = 200;

// streamText keeps one byte for its terminating zero.
constexpr int streamTextCapacity = int(sizeof(DeviceData::streamText)) - 1;
constexpr int streamTextOffset = 5;

// Acknowledgement codes of message 3.
namespace Ack {
enum : quint8 { SentOn = 0, Processing = 1, Success = 2, Failure = 3 };
}

constexpr TextPair ackTexts[] = {
    {"命令 %1 已发送", "Command %1 has sended"},
    {"命令 %1 正在进行处理", "Command %1 is processing"},
    {"命令 %1 成功", "Command %1 success"},
    {"命令 %1 失败", "Command %1 fail"},
};
constexpr TextPair unknownAckText{"命令 %1 unknow ack_code %2", "Command %1 unknow ack_code %2"};
constexpr TextPair uploadDoneText{"上传参数成功", "Upload parameter success"};
constexpr TextPair downloadDoneText{"下载参数成功", "Download parameter success"};

// Payload bytes the fixed fields of a decoded message span; 0 for ids that
// are not decoded. Message 0 may carry more, message 21 carries its text
// after these.
int fixedLayoutLength(quint16 msgId)
{
    switch (msgId) {
    case MsgId::DeviceInfo:
        return 38;
    case MsgId::GimbalState:
        return 42;
    case MsgId::Acknowledge:
        return 4;
    case MsgId::CarrierState:
        return 67;
    case MsgId::ParameterBlock:
        return 64;
    case MsgId::StreamBlock:
        return streamTextOffset;
    default:
        return 0;
    }
}

template <size_t N>
void readOctets(quint8 (&field)[N], const uchar *p)
{
    std::copy(p, p + N, field);
}

template <size_t N>
void readInt16s(qint16 (&field)[N], const uchar *p)
{
    for (size_t k = 0; k < N; ++k)
        field[k] = le::i16(p + 2 * k);
}

void decodeDeviceInfo(const uchar *p, DeviceData &d)
{
    d.systemType = p[16];
    d.controllerVersion = le::u16(p + 17);
    d.gimbalVersion = le::u16(p + 19);
    readOctets(d.selfIp, p + 33);
}

void decodeGimbalState(const uchar *p, DeviceData &d)
{
    d.gimbalRoll = le::f32(p + 1);
    d.gimbalPitch = le::f32(p + 5);
    d.gimbalYaw = le::f32(p + 9);
    d.targetLongitude = le::f64(p + 14);
    d.targetLatitude = le::f64(p + 22);
    d.targetAltitude = le::f32(p + 30);
    d.measuredDistance = le::f32(p + 34);
    d.functionStateBits = le::u32(p + 38);
}

void decodeCarrierState(const uchar *p, DeviceData &d)
{
    d.gnssState = p[0];
    d.fcRoll = le::f32(p + 1);
    d.fcPitch = le::f32(p + 5);
    d.fcYaw = le::f32(p + 9);
    readInt16s(d.sbusChannels, p + 13);
    readInt16s(d.testValues, p + 49);
}

void decodeParameterBlock(const uchar *p, DeviceData &d)
{
    d.gpsInstallation = qint8(p[0]);
    d.gpsOffsetX = le::i16(p + 1);
    d.gpsOffsetY = le::i16(p + 3);
    d.gpsOffsetZ = le::i16(p + 5);
    d.imuInstallation = qint8(p[7]);
    d.imuOffsetX = le::i16(p + 8);
    d.imuOffsetY = le::i16(p + 10);
    d.imuOffsetZ = le::i16(p + 12);
    readOctets(d.sbusMap, p + 14);
    d.dhcpEnabled = p[32];
    readOctets(d.selfIp, p + 33);
    d.subnetPrefixLength = p[37];
    readOctets(d.gatewayIp, p + 38);
    d.serviceType1 = p[42];
    d.serviceType2 = p[43];
    readOctets(d.destIp1, p + 44);
    readOctets(d.destIp2, p + 48);
    d.sourcePort1 = le::u16(p + 52);
    d.sourcePort2 = le::u16(p + 54);
    d.destPort1 = le::u16(p + 56);
    d.destPort2 = le::u16(p + 58);
    d.sbusInverseMask = le::u32(p + 60);
}

// Returns how many text bytes did not fit: the text is cut so that
// streamText stays zero-terminated.
int decodeStreamBlock(const uchar *p, int length, DeviceData &d)
{
    readOctets(d.cameraIp, p);
    d.streamType = p[4];
    const int textLength = length - streamTextOffset;
    const int kept = std::min(textLength, streamTextCapacity);
    std::fill(std::begin(d.streamText), std::end(d.streamText), '\0');
    std::transform(p + streamTextOffset, p + streamTextOffset + kept, d.streamText,
                   [](uchar c) { return char(c); });
    return textLength - kept;
}

bool isTransfer(quint8 operation)
{
    return operation == Operation::Upload || operation == Operation::Download;
}

class FrameHandler
{
public:
    FrameHandler(DeviceData &device, CommandQueue &queue, quint8 &flashStep, bool english)
        : device(device), queue(queue), flashStep(flashStep), english(english)
    {
    }

    DispatchOutcome handle(const QByteArray &frame)
    {
        // Any frame at all proves the link alive.
        device.missedReplies = 0;
        if (frame.isEmpty() || uchar(frame[0]) != frame::Sync[0])
            return outcome;
        if (frame.size() < frame::HeaderSize) {
            outcome.debugLine = mwTr("Frame of %1 bytes has no complete header").arg(frame.size());
            outcome.frameDropped = true;
            return outcome;
        }

        const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
        const quint16 msgId = le::u16(bytes + frame::MsgIdOffset);
        // The length field is trusted only as far as the bytes are there.
        const int present = std::max(0, frame.size() - frame::Overhead);
        const int length = std::min(int(le::u16(bytes + frame::LengthOffset)), present);
        if (length < fixedLayoutLength(msgId)) {
            // Not decoded and not taken as the answer: the request goes out
            // again on the next tick.
            outcome.debugLine = mwTr("Message %1 too short: %2 payload bytes").arg(msgId).arg(length);
            outcome.frameDropped = true;
            return outcome;
        }

        retireAnsweredHead(msgId);
        handleMessage(msgId, bytes + frame::HeaderSize, length);
        checkCompletion();
        return outcome;
    }

private:
    void retireAnsweredHead(quint16 msgId)
    {
        if (queue.isEmpty())
            return;
        const CommandItem &head = queue.first();
        if ((head.msgId == MsgId::Request && head.requestedId() == msgId) || head.msgId == msgId)
            queue.removeFirst();
    }

    void handleMessage(quint16 msgId, const uchar *payload, int length)
    {
        switch (msgId) {
        case MsgId::DeviceInfo:
            decodeDeviceInfo(payload, device);
            if (device.pendingOperation == Operation::Download && device.operationStep == TransferStep::Queued)
                device.operationStep = TransferStep::InfoReceived;
            break;
        case MsgId::GimbalState:
            decodeGimbalState(payload, device);
            break;
        case MsgId::CarrierState:
            decodeCarrierState(payload, device);
            break;
        case MsgId::ParameterBlock:
            decodeParameterBlock(payload, device);
            if ((device.pendingOperation == Operation::Upload && device.operationStep == TransferStep::Queued)
                || (device.pendingOperation == Operation::Download
                    && device.operationStep == TransferStep::InfoReceived))
                device.operationStep = TransferStep::BlockReceived;
            break;
        case MsgId::StreamBlock:
            if (const int cut = decodeStreamBlock(payload, length, device))
                outcome.debugLine = mwTr("Stream text of %1 bytes cut to %2")
                                        .arg(streamTextCapacity + cut)
                                        .arg(streamTextCapacity);
            if (isTransfer(device.pendingOperation) && device.operationStep == TransferStep::BlockReceived)
                device.operationStep = TransferStep::StreamReceived;
            break;
        case MsgId::Acknowledge:
            acknowledge(payload[2], payload[3]);
            break;
        default:
            break;
        }
    }

    void acknowledge(quint8 ackCode, quint8 commandCode)
    {
        if (queue.isEmpty() || queue.first().msgId != MsgId::Command) {
            outcome.statusText = mwTr("ack %1").arg(uint(ackCode));
            if (!queue.isEmpty())
                queue.removeFirst();
            return;
        }

        const quint8 headCode = queue.first().commandCode();
        switch (ackCode) {
        case Ack::SentOn:
            // The control message needs no more than this.
            if (headCode == 0) {
                queue.removeFirst();
                return;
            }
            showAck(ackCode, commandCode);
            break;
        case Ack::Processing:
            showAck(ackCode, commandCode);
            break;
        case Ack::Success:
            showAck(ackCode, commandCode);
            if (headCode == commandCode) {
                if (commandCode == saveCommandCode && flashStep == FlashSequence::SaveDue)
                    flashStep = FlashSequence::DownloadDue;
                queue.removeFirst();
            }
            break;
        case Ack::Failure:
            showAck(ackCode, commandCode);
            if (headCode == commandCode)
                queue.removeFirst();
            break;
        default:
            outcome.statusText = unknownAckText.pick(english).arg(uint(commandCode)).arg(uint(ackCode));
            break;
        }
    }

    void showAck(quint8 ackCode, quint8 commandCode)
    {
        outcome.statusText = ackTexts[ackCode].pick(english).arg(uint(commandCode));
    }

    void checkCompletion()
    {
        if (device.operationStep != TransferStep::StreamReceived)
            return;
        if (device.pendingOperation == Operation::Upload) {
            finishTransfer(uploadDoneText);
            if (flashStep == FlashSequence::UploadDue)
                flashStep = FlashSequence::SaveDue;
        } else if (device.pendingOperation == Operation::Download) {
            finishTransfer(downloadDoneText);
            if (flashStep == FlashSequence::DownloadDue)
                flashStep = FlashSequence::Idle;
        }
    }

    void finishTransfer(const TextPair &text)
    {
        device.operationStep = TransferStep::Finished;
        outcome.statusText = text.pick(english);
        outcome.showParameterBlock = true;
    }

    DeviceData &device;
    CommandQueue &queue;
    quint8 &flashStep;
    const bool english;
    DispatchOutcome outcome;
};

} // namespace

DispatchOutcome dispatchFrame(const QByteArray &frame, DeviceData &device, CommandQueue &queue,
                              quint8 &uploadFlashAndDownloadStep, bool englishUi)
{
    return FrameHandler(device, queue, uploadFlashAndDownloadStep, englishUi).handle(frame);
}
