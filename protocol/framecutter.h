#pragma once

#include "frame.h"

#include <QByteArray>
#include <functional>

// Cuts a received byte stream into checked frames, for either stream form:
// bare frames (serial) or wrapped messages (UDP). Bytes may arrive in chunks
// of any size; a frame split over several chunks is completed by the later
// ones. Every good frame (the N + 12 frame bytes, never the UDP wrapper) goes
// to the sink; the pointer is valid only during the call. What is thrown away
// with a log line ("length error", "crc16 error") also goes to the drop sink,
// when there is one: the bytes of the frame or wrapped message so far (the
// header through the length field, or the whole of it).
//
// The owner keeps one cutter per run of the link; a fresh one starts hunting
// with an empty frame. Nothing is allocated while cutting.
class FrameCutter
{
public:
    using FrameSink = std::function<void(const uchar *frame, int length)>;
    using DropSink = std::function<void(const QString &reason, const uchar *bytes, int length)>;

    enum class State : quint8 {
        Hunting, // looking for the first sync byte
        Sync,    // byteCount bytes of the sync sequence matched
        Length,  // storing header bytes through the length field
        Body,    // storing the rest, up to expectedLength
    };

    FrameCutter(LinkForm form, FrameSink sink, DropSink dropSink = nullptr);

    void feed(const uchar *data, int size);
    void feed(const QByteArray &chunk)
    {
        feed(reinterpret_cast<const uchar *>(chunk.constData()), chunk.size());
    }

    // What this cutter dropped so far, by reason.
    struct Drops
    {
        quint64 checksum = 0;
        quint64 length = 0;
    };
    const Drops &drops() const { return dropped; }

private:
    void lengthKnown();
    void frameComplete();
    void hunt();
    // Logs the reason, hands the bytes held so far to the drop sink and hunts on.
    void drop(const char *reason);

    const LinkForm form;
    // The sync sequence that opens what is assembled: AF E5 for a bare frame,
    // the wrapper sync for a wrapped message.
    const uchar *const sync;
    const quint16 syncLength;
    // byteCount once the length field (frame) or wrapped length (wrapper) is in.
    const quint16 lengthEnd;
    const FrameSink sink;
    const DropSink dropSink;

    Drops dropped;
    State state = State::Hunting;
    // Bytes of the current frame or wrapped message stored so far.
    quint16 byteCount = 0;
    // Where the current frame or wrapped message ends.
    int expectedLength = 0;
    // Byte k of the frame (serial) or wrapped message (UDP) being assembled.
    uchar frameBuffer[frame::BufferSize];
};
