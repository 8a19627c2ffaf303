/*
 * Assembles frames from a byte stream with a state machine whose state survives between calls, so
 * chunk borders do not matter. feed collects the sync sequence and length field, lengthKnown fixes
 * where the message ends, and frameComplete has it checked and passes a valid frame to the sink.
 * Every ending, good or bad, returns to hunting; bytes already consumed are not searched again.
 */
#include "framecutter.h"

#include "bytes.h"
#include "protocollog.h"

#include <algorithm>
#include <cstring>

FrameCutter::FrameCutter(LinkForm form, FrameSink sink, DropSink dropSink)
    : form(form),
      sync(form == LinkForm::Serial ? frame::Sync : frame::WrapperSync),
      syncLength(form == LinkForm::Serial ? sizeof frame::Sync : sizeof frame::WrapperSync),
      lengthEnd(form == LinkForm::Serial ? frame::LengthOffset + 2 : frame::WrappedLengthOffset + 2),
      sink(std::move(sink)),
      dropSink(std::move(dropSink))
{
}

void FrameCutter::feed(const uchar *data, int size)
{
    const uchar *next = data;
    const uchar *const end = data + size;
    while (next < end) {
        switch (state) {
        case State::Hunting: {
            // Skips straight to the next possible start; without one, the rest of the chunk is
            // discarded and the state stays Hunting.
            next = static_cast<const uchar *>(std::memchr(next, sync[0], size_t(end - next)));
            if (!next)
                return;
            frameBuffer[0] = *next++;
            byteCount = 1;
            state = State::Sync;
            break;
        }
        case State::Sync: {
            const uchar byte = *next++;
            if (byte == sync[byteCount]) {
                frameBuffer[byteCount++] = byte;
                if (byteCount == syncLength)
                    state = State::Length;
            } else if (byte == sync[0]) {
                // A repeated first sync byte opens the sequence anew.
                byteCount = 1;
            } else {
                // The byte that broke the sequence can be dropped, since the branch above has
                // already ruled out that it starts a new one.
                hunt();
            }
            break;
        }
        case State::Length:
            frameBuffer[byteCount++] = *next++;
            if (byteCount == lengthEnd)
                lengthKnown();
            break;
        case State::Body: {
            // Takes what the chunk offers but never more than the message still needs, so bytes of
            // a following frame stay for the next round of the loop.
            const int count = int(std::min<ptrdiff_t>(expectedLength - byteCount, end - next));
            std::memcpy(frameBuffer + byteCount, next, size_t(count));
            next += count;
            byteCount = quint16(byteCount + count);
            if (byteCount == expectedLength)
                frameComplete();
            break;
        }
        }
    }
}

void FrameCutter::lengthKnown()
{
    // Both limits are checked before anything is stored past the length
    // field, so nothing is ever written beyond frameBuffer.
    const int announced = le::u16(frameBuffer + lengthEnd - 2);
    // The serial field counts payload only, so 20 announces 32 bytes in all; the wrapped length
    // already counts the whole message.
    const int total = form == LinkForm::Serial ? announced + frame::Overhead : announced;
    if (total > frame::BufferSize) {
        ++dropped.length;
        drop("length error");
        return;
    }
    // A wrapped message is complete after at least 7 bytes even when its
    // wrapped length claims fewer; such a message never holds a frame.
    expectedLength = std::max(total, lengthEnd + 1);
    state = State::Body;
}

void FrameCutter::frameComplete()
{
    const FrameCheck check = checkFrame(form, frameBuffer, expectedLength);
    if (check.status == FrameCheck::BadChecksum) {
        ++dropped.checksum;
        drop("crc16 error");
        return;
    }
    if (check.status == FrameCheck::Valid)
        sink(check.frame, check.frameLength);
    // An unfit message also ends up here, without a log line or a drop count.
    hunt();
}

void FrameCutter::drop(const char *reason)
{
    const QString text = QString::fromLatin1(reason);
    qCDebug(lcProtocol).noquote() << text;
    // The sink must run before hunt, which resets byteCount and with it the length reported here.
    if (dropSink)
        dropSink(text, frameBuffer, byteCount);
    hunt();
}

void FrameCutter::hunt()
{
    state = State::Hunting;
    byteCount = 0;
}
