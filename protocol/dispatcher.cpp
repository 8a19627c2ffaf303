#include "dispatcher.h"

#include <algorithm>
#include <iterator>

#include "bytes.h"
#include "devicedata.h"
#include "frame.h"
#include "paramcodec.h"
#include "scheduler.h"
#include "transfer.h"

namespace {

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
        return ParamCodec::ParameterBlockSize;
    case MsgId::StreamBlock:
        return ParamCodec::StreamHeaderSize;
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
    qFromLittleEndian<qint16>(p, N, field);
}

void decodeDeviceInfo(const uchar *p, DeviceData &d)
{
    d.systemType = p[16];
    d.controllerVersion = le::u16(p + 17);
    d.gimbalVersion = le::u16(p + 19);
    readOctets(d.addressInUse, p + 33);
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

class FrameHandler
{
public:
    FrameHandler(DeviceData &device, CommandQueue &queue)
        : device(device), queue(queue)
    {
    }

    DispatchOutcome handle(const QByteArray &frame)
    {
        // Any frame at all proves the link alive.
        device.missedReplies = 0;
        if (frame.isEmpty() || uchar(frame[0]) != frame::Sync[0])
            return outcome;
        if (frame.size() < frame::HeaderSize) {
            outcome.debugLine = QStringLiteral("Frame of %1 bytes has no complete header").arg(frame.size());
            outcome.frameDropped = true;
            return outcome;
        }

        const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
        const quint16 msgId = le::u16(bytes + frame::MsgIdOffset);
        // The length field is trusted only as far as the bytes are there.
        const int present = std::max(0, int(frame.size()) - frame::Overhead);
        const int length = std::min(int(le::u16(bytes + frame::LengthOffset)), present);
        if (length < fixedLayoutLength(msgId)) {
            // Not decoded and not taken as the answer: the request goes out
            // again on the next tick.
            outcome.debugLine = QStringLiteral("Message %1 too short: %2 payload bytes").arg(msgId).arg(length);
            outcome.frameDropped = true;
            return outcome;
        }

        outcome.answered = retireAnsweredHead(msgId);
        handleMessage(msgId, bytes + frame::HeaderSize, length);
        // A transfer moves on only by the answer to a request it sent: a late
        // answer to an earlier one is stored and moves nothing.
        if (outcome.answered)
            reportCompletion(transfer::answerReceived(device, msgId));
        return outcome;
    }

private:
    bool retireAnsweredHead(quint16 msgId)
    {
        if (queue.isEmpty() || !queue.first().sent)
            return false;
        const CommandItem &head = queue.first();
        if ((head.msgId == MsgId::Request && head.requestedId() == msgId) || head.msgId == msgId) {
            queue.removeFirst();
            return true;
        }
        return false;
    }

    void handleMessage(quint16 msgId, const uchar *payload, int length)
    {
        switch (msgId) {
        case MsgId::DeviceInfo:
            decodeDeviceInfo(payload, device);
            break;
        case MsgId::GimbalState:
            decodeGimbalState(payload, device);
            break;
        case MsgId::CarrierState:
            decodeCarrierState(payload, device);
            break;
        case MsgId::ParameterBlock:
            ParamCodec::readParameterBlock(payload, device);
            break;
        case MsgId::StreamBlock: {
            const ParamCodec::StreamTextRead text = ParamCodec::readStreamBlock(payload, length, device);
            if (text.kept < text.received)
                outcome.debugLine = QStringLiteral("Stream text of %1 bytes cut to %2").arg(text.received).arg(text.kept);
            break;
        }
        case MsgId::Acknowledge:
            acknowledge(payload[2], payload[3]);
            break;
        default:
            break;
        }
    }

    void acknowledge(quint8 ackCode, quint8 commandCode)
    {
        outcome.acknowledgement = DispatchOutcome::Acknowledgement{ackCode, commandCode};
        // Only a command that went out waits for an acknowledgement: a late
        // duplicate must not retire the request or parameter block now at
        // the head, nor a command not sent yet.
        if (queue.isEmpty() || queue.first().msgId != MsgId::Command || !queue.first().sent) {
            outcome.status = {StatusReport::Kind::StrayAck, ackCode, commandCode};
            return;
        }

        const quint8 headCode = queue.first().commandCode();
        switch (ackCode) {
        case AckCode::SentOn:
            // The control message needs no more than this.
            if (headCode == CommandCode::Control) {
                queue.removeFirst();
                outcome.answered = true;
                return;
            }
            showAck(ackCode, commandCode);
            break;
        case AckCode::Processing:
            showAck(ackCode, commandCode);
            if (headCode == commandCode)
                queue.first().seenProcessing = true;
            break;
        case AckCode::Success:
            showAck(ackCode, commandCode);
            if (headCode == commandCode && mayBeAnEarlierSessionsStore(queue.first())) {
                storeAgainUnderNextNumber(queue.first());
                break;
            }
            if (headCode == commandCode) {
                if (commandCode == CommandCode::SaveParameters)
                    outcome.completed = Operation::Save;
                queue.removeFirst();
                outcome.answered = true;
            }
            break;
        case AckCode::Failure:
            showAck(ackCode, commandCode);
            if (headCode == commandCode) {
                queue.removeFirst();
                outcome.answered = true;
                outcome.commandFailed = true;
            }
            break;
        default:
            outcome.status = {StatusReport::Kind::UnknownAck, ackCode, commandCode};
            break;
        }
    }

    // A controller answers a command with the code and number of its last
    // one by repeating that one's acknowledgement, without carrying it out
    // and without saying it is processing. Only the session's first number
    // can meet an earlier session's last command, and of the commands only a
    // store cannot be checked by reading back: so a store under that number
    // that succeeded without being processed may have stored nothing.
    bool mayBeAnEarlierSessionsStore(const CommandItem &head) const
    {
        return head.commandCode() == CommandCode::SaveParameters && !head.seenProcessing
               && head.params[1] == device.firstCommandSequence;
    }

    // Under the next number the controller cannot take it for a repeat;
    // storing the same values twice does no harm. It waits to go out again,
    // so an answer already on its way for the old number is not taken for
    // the new one's.
    void storeAgainUnderNextNumber(CommandItem &head)
    {
        head.params[1] = scheduler::takeCommandSequence(device);
        head.sent = false;
        outcome.debugLine = QStringLiteral("Store acknowledged without being processed: sent again as command "
                                           "sequence %1, in case the controller took it for an earlier session's")
                                .arg(head.params[1]);
    }

    void showAck(quint8 ackCode, quint8 commandCode)
    {
        outcome.status = {StatusReport::Kind::Acknowledged, ackCode, commandCode};
    }

    void reportCompletion(transfer::Completed completed)
    {
        if (completed == transfer::Completed::Nothing)
            return;
        const bool upload = completed == transfer::Completed::Upload;
        outcome.status.kind = upload ? StatusReport::Kind::UploadDone : StatusReport::Kind::DownloadDone;
        outcome.completed = upload ? Operation::Upload : Operation::Download;
        outcome.showParameterBlock = true;
    }

    DeviceData &device;
    CommandQueue &queue;
    DispatchOutcome outcome;
};

} // namespace

DispatchOutcome dispatchFrame(const QByteArray &frame, DeviceData &device, CommandQueue &queue)
{
    return FrameHandler(device, queue).handle(frame);
}
