/*
 * Builds a table of the controller's recorded messages and answers incoming messages from it.
 * load() has to run first; it files each usable message under a number, its kind. answeredKind()
 * and askedKind() must give the same number for an answer and for the message that asks for it, as
 * nothing else links the two. receive() looks the number up and advances that entry alone, so each
 * kind runs through its answers independently of the others.
 */
#include "capturereplay.h"

#include "bytes.h"
#include "commanditem.h"
#include "frame.h"
#include "pcapngreader.h"
#include "simlog.h"

namespace {

// Lies just above the largest 16-bit message id, so an acknowledgement never shares a kind with a
// plain message. Command 200 gives 0x100C8.
constexpr qint32 AckKind = 0x10000;
constexpr qint32 NoKind = -1;
// Where the codes stand: the command code of message 4, the acknowledged
// command's code in message 3, the requested id in message 6.
constexpr int commandCodeOffset = 0;
constexpr int ackCommandOffset = 3;
constexpr int requestedIdOffset = 0;

const uchar *raw(const QByteArray &bytes)
{
    return reinterpret_cast<const uchar *>(bytes.constData());
}

} // namespace

qint32 CaptureReplay::answeredKind(const SimMessage &message)
{
    if (message.id != MsgId::Acknowledge)
        return message.id;
    // An acknowledgement too short to name its command gets NoKind, so load() does not file it.
    return message.payload.size() > ackCommandOffset ? AckKind + uchar(message.payload[ackCommandOffset]) : NoKind;
}

qint32 CaptureReplay::askedKind(quint16 msgId, const QByteArray &payload)
{
    switch (msgId) {
    case MsgId::Request:
        return payload.size() >= requestedIdOffset + 2 ? le::u16(raw(payload) + requestedIdOffset) : NoKind;
    case MsgId::Command:
        return payload.size() > commandCodeOffset ? AckKind + uchar(payload[commandCodeOffset]) : NoKind;
    case MsgId::ParameterBlock:
    case MsgId::StreamBlock:
        return msgId;
    default:
        return NoKind;
    }
}

bool CaptureReplay::load(const QString &path, QString *error)
{
    QList<CapturedPacket> packets;
    QString reason;
    if (!readCapture(path, &packets, &reason)) {
        *error = QStringLiteral("cannot replay %1: %2").arg(path, reason);
        return false;
    }
    bool haveDeviceInfo = false;
    bool haveAny = false;
    for (const CapturedPacket &packet : packets) {
        if (packet.kind != CapturedPacket::FromController)
            continue;
        const FrameCheck check = checkFrame(packet.form, raw(packet.bytes), packet.bytes.size());
        if (check.status != FrameCheck::Valid)
            continue;
        const int length = le::u16(check.frame + frame::LengthOffset);
        // The payload is copied out of the packet, whose bytes are gone when load() returns.
        const SimMessage message{le::u16(check.frame + frame::MsgIdOffset),
                                 QByteArray(reinterpret_cast<const char *>(check.frame + frame::HeaderSize), length)};
        const qint32 kind = answeredKind(message);
        if (kind != NoKind)
            recorded[kind].messages.append(message);
        // The very first message serves until a message 0 turns up, and later ones change nothing:
        // from messages 1, 0, 20, 0 the first 0 is kept.
        if (!haveAny || (!haveDeviceInfo && message.id == MsgId::DeviceInfo))
            firstMessage = message;
        haveAny = true;
        haveDeviceInfo = haveDeviceInfo || message.id == MsgId::DeviceInfo;
    }
    if (!haveAny) {
        *error = QStringLiteral("cannot replay %1: it holds no good frame from the controller").arg(path);
        return false;
    }
    return true;
}

ControllerModel::Outcome CaptureReplay::receive(quint16 msgId, const QByteArray &payload)
{
    const qint32 kind = askedKind(msgId, payload);
    const auto found = recorded.find(kind);
    if (found == recorded.end()) {
        // NoKind is never filed, so a message that asks for nothing ends here without a warning.
        if (kind != NoKind && !reportedUnanswered.contains(kind)) {
            reportedUnanswered.insert(kind);
            qCWarning(lcSim).noquote() << QStringLiteral("the capture holds no answer to message %1%2")
                                              .arg(msgId)
                                              .arg(msgId == MsgId::Command ? QStringLiteral(" (command %1)").arg(kind - AckKind)
                                                   : msgId == MsgId::Request ? QStringLiteral(" (request for %1)").arg(kind)
                                                                             : QString());
        }
        return {};
    }
    Recorded &answers = *found;
    const SimMessage answer = answers.messages.at(answers.next);
    // With three recorded answers next runs 0, 1, 2, 0. The list is never empty, since load()
    // creates an entry only while appending to it.
    answers.next = (answers.next + 1) % answers.messages.size();
    return {{answer}, false};
}
