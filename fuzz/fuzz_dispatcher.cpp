// Received frames of every id and length, fed through the dispatcher with the
// queue and the transfer state chosen by the input; a completed transfer also
// fills the form as the window does, through the parameter table.
//
// Input: four state bytes, then frames. State: pending operation, operation
// step, upload-save-download position, flags (bit 0 English, bits 1-2 number
// of queued items, each described by three more bytes: kind, two parameter
// bytes; bit 3 + k set: item k has not gone out yet). Each frame: message id
// (LE16), length (LE16; the top bit hands the bytes over as they are instead
// of wrapping them in a checked frame, the next bit takes the queue head to
// send first, as a tick does), bytes.

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzzapplication.h"
#include "devicedata.h"
#include "dispatcher.h"
#include "frame.h"
#include "paramtable.h"
#include "scheduler.h"
#include "transfer.h"

namespace {

void expect(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz_dispatcher: %s\n", what);
        std::abort();
    }
}

class Input
{
public:
    Input(const uint8_t *data, size_t size) : data(data), size(size) {}

    bool empty() const { return at >= size; }
    size_t left() const { return size - at; }
    quint8 byte() { return at < size ? data[at++] : 0; }
    quint16 word() { return quint16(byte() | (byte() << 8)); }
    QByteArray take(size_t count)
    {
        count = std::min(count, left());
        const QByteArray bytes(reinterpret_cast<const char *>(data + at), int(count));
        at += count;
        return bytes;
    }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

struct State
{
    DeviceData device;
    CommandQueue queue;
};

CommandItem queuedItem(Input &in)
{
    static const quint16 kinds[] = {MsgId::Command, MsgId::Request, MsgId::ParameterBlock, MsgId::StreamBlock};
    CommandItem item;
    item.msgId = kinds[in.byte() & 3];
    item.params[0] = in.byte();
    item.params[1] = in.byte();
    return item;
}

void setUpState(Input &in, State &state)
{
    static const quint8 operations[] = {Operation::None, Operation::Upload, Operation::Download, Operation::Save};
    static const quint8 steps[] = {0, 1, 2, 3, 4, TransferStep::Finished};

    state.device.pendingOperation = operations[in.byte() % 4];
    state.device.operationStep = steps[in.byte() % 6];
    const quint8 flags = in.byte();
    // Bit 0 is spare.
    for (int k = 0; k < ((flags >> 1) & 3); ++k) {
        CommandItem item = queuedItem(in);
        item.sent = !(flags & (8 << k));
        state.queue << item;
    }
}

struct NextFrame
{
    QByteArray bytes;
    bool tickFirst = false;
};

NextFrame nextFrame(Input &in)
{
    const quint16 msgId = in.word();
    const quint16 lengthField = in.word();
    const bool asIs = lengthField & 0x8000;
    NextFrame next;
    next.tickFirst = lengthField & 0x4000;
    const QByteArray bytes = in.take(std::min<size_t>(lengthField & 0x3FFF, frame::BufferSize));
    if (asIs) {
        next.bytes = bytes;
        return next;
    }
    const quint16 length = quint16(std::min(bytes.size(), frame::BufferSize - frame::Overhead));
    next.bytes = buildFrame(LinkForm::Serial, 0, msgId, reinterpret_cast<const uchar *>(bytes.constData()), length);
    return next;
}

// What the window does with a completed transfer: every field shown as its
// widget shows it, and what a line edit shows reads back as the value.
void fillForm(const DeviceData &device)
{
    for (const ParamTable::Field &field : ParamTable::fields()) {
        const qint64 value = ParamTable::value(device, field);
        expect(value >= field.low && value <= field.high, "a received value beyond its field");
        switch (field.kind) {
        case ParamTable::Kind::Offset:
        case ParamTable::Kind::Port:
        case ParamTable::Kind::Address:
        case ParamTable::Kind::Mask: {
            const ParamTable::Reading reading = ParamTable::read(field, ParamTable::entryText(field, value));
            expect(reading.ok(), "a shown entry does not read back");
            expect(reading.value == (field.kind == ParamTable::Kind::Mask ? std::min<qint64>(value, 32) : value),
                   "a shown entry reads back as another value");
            break;
        }
        case ParamTable::Kind::Channel:
        case ParamTable::Kind::Reversed: {
            const ParamTable::Reading reading =
                ParamTable::read(field, QString::number(ParamTable::entryIndex(field, value)));
            expect(reading.ok() && reading.value == value, "a shown index reads back as another value");
            break;
        }
        default:
            ParamTable::entryIndex(field, value);
            break;
        }
        expect(!field.name().isEmpty(), "a field without a name");
    }
    const ParamTable::StreamReading streams = ParamTable::readStreams(ParamTable::streamLines(device));
    QByteArray text(device.streamText);
    while (text.endsWith('\n'))
        text.chop(1);
    expect(streams.problem == ParamTable::Problem::None && !streams.cut && streams.text == text,
           "the shown stream lines do not read back as the text");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    State state;
    setUpState(in, state);
    while (!in.empty()) {
        const NextFrame next = nextFrame(in);
        if (next.tickFirst && !state.queue.isEmpty())
            scheduler::takeItemToSend(state.queue);
        const int queued = state.queue.size();
        const bool headSent = queued > 0 && state.queue.first().sent;
        const quint8 stepBefore = state.device.operationStep;
        const DispatchOutcome outcome =
            dispatchFrame(next.bytes, state.device, state.queue);

        // A frame retires at most the head, and only one that has gone out;
        // an acknowledgement that answers a request for message 3 may then
        // also retire the command behind it.
        const bool acknowledgement = next.bytes.size() >= frame::HeaderSize
                                     && next.bytes[frame::MsgIdOffset] == char(MsgId::Acknowledge)
                                     && next.bytes[frame::MsgIdOffset + 1] == 0;
        const int left = queued - state.queue.size();
        expect(left >= 0 && left <= (acknowledgement ? 2 : 1), "queue changed beyond its head");
        expect(left == 0 || headSent, "an item retired before it went out");
        expect(outcome.answered == (left > 0), "answered does not say whether the head was retired");
        expect(!outcome.commandFailed || outcome.answered, "a failure for a command that was not at the head");
        // A transfer moves only by the answer to what it sent.
        expect(outcome.answered || state.device.operationStep == stepBefore, "a transfer moved on a stray frame");
        expect(!outcome.showParameterBlock || outcome.answered, "a transfer completed by a stray frame");
        expect(state.device.missedReplies == 0, "link not marked alive");
        expect(state.device.streamText[sizeof state.device.streamText - 1] == 0, "stream text not terminated");
        expect(outcome.status.kind != StatusReport::Kind::Acknowledged || outcome.status.ackCode <= AckCode::Failure,
               "an acknowledgement text for an unknown code");
        if (outcome.showParameterBlock)
            fillForm(state.device);
    }
    return 0;
}
