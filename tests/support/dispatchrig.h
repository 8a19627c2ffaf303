#pragma once

// Frames and payloads for the dispatcher tests, and the state one dispatcher
// call works on.

#include <QByteArray>
#include <QtEndian>

#include "commanditem.h"
#include "devicedata.h"
#include "dispatcher.h"
#include "frame.h"
#include "transfer.h"
#include "writesequence.h"

// A serial frame as the receiver hands it on.
inline QByteArray frameOf(quint16 msgId, const QByteArray &payload)
{
    return buildFrame(LinkForm::Serial, 0, msgId, reinterpret_cast<const uchar *>(payload.constData()),
                      quint16(payload.size()));
}

// A payload written field by field at its offsets. It starts out filled with
// a filler byte, so a field read from the wrong offset shows up.
class Payload
{
public:
    explicit Payload(int length, char filler = '\0') : bytes(length, filler) {}

    Payload &u8(int at, quint8 v)
    {
        bytes[at] = char(v);
        return *this;
    }
    Payload &u16(int at, quint16 v) { return put(at, v); }
    Payload &u32(int at, quint32 v) { return put(at, v); }
    Payload &f32(int at, float v) { return put(at, v); }
    Payload &f64(int at, double v) { return put(at, v); }
    Payload &raw(int at, const QByteArray &data)
    {
        bytes.replace(at, data.size(), data);
        return *this;
    }

    QByteArray bytes;

private:
    template <typename T>
    Payload &put(int at, T v)
    {
        qToLittleEndian(v, bytes.data() + at);
        return *this;
    }
};

// Payload lengths of the messages the console decodes (message 21 without text).
inline int fixedLength(quint16 msgId)
{
    switch (msgId) {
    case MsgId::DeviceInfo: return 38;
    case MsgId::GimbalState: return 42;
    case MsgId::Acknowledge: return 4;
    case MsgId::CarrierState: return 67;
    case MsgId::ParameterBlock: return 64;
    case MsgId::StreamBlock: return 5;
    default: return 0;
    }
}

inline QByteArray blankPayload(quint16 msgId)
{
    return QByteArray(fixedLength(msgId), '\0');
}

inline QByteArray ackPayload(quint8 ackCode, quint8 commandCode)
{
    return Payload(4).u8(2, ackCode).u8(3, commandCode).bytes;
}

inline CommandItem plainItem(quint16 msgId)
{
    CommandItem item;
    item.msgId = msgId;
    return item;
}

// The write sequence at `position`, reached the way a session reaches it.
inline WriteSequence sequenceAt(WriteSequence::Position position)
{
    WriteSequence sequence;
    switch (position) {
    case WriteSequence::Position::UploadDue:
        sequence.start(false);
        break;
    case WriteSequence::Position::RefreshDue:
        sequence.start(true);
        break;
    case WriteSequence::Position::SaveDue:
        sequence.start(false);
        sequence.uploadNotNeeded();
        break;
    case WriteSequence::Position::DownloadDue:
        sequence.defaultsRestored();
        break;
    case WriteSequence::Position::Idle:
        break;
    }
    return sequence;
}

struct DispatchRig
{
    DeviceData device;
    CommandQueue queue;
    // Moved by what each frame completed, as the session moves it.
    WriteSequence sequence;

    DispatchOutcome feedFrame(const QByteArray &frame)
    {
        const DispatchOutcome outcome = dispatchFrame(frame, device, queue);
        if (outcome.completed)
            sequence.succeeded(*outcome.completed);
        return outcome;
    }
    int position() const { return int(sequence.position()); }
    DispatchOutcome feed(quint16 msgId, const QByteArray &payload) { return feedFrame(frameOf(msgId, payload)); }
};
