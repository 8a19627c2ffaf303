/*
 * Builds frames for the serial and UDP links and checks received ones. Both directions take their
 * checksum start from the same helper, so a frame built for one link form has to be checked with
 * that same form. For UDP, checkFrame tests the wrapper first and then hands the inner bytes to
 * the check that serial frames go through directly.
 */
#include "frame.h"

#include "bytes.h"
#include "crc16.h"

#include <cstring>

namespace {

// First frame byte covered by the checksum on each link.
int checksumStart(LinkForm form)
{
    return form == LinkForm::Serial ? 0 : frame::LengthOffset;
}

FrameCheck checkBareFrame(LinkForm form, const uchar *data, int size)
{
    FrameCheck result;
    // The size test comes first so that the sync and length reads stay inside data. It also turns
    // away the negative size that results when a wrapped length is below 6.
    if (size < frame::Overhead || data[0] != frame::Sync[0] || data[1] != frame::Sync[1])
        return result;
    const int frameLength = le::u16(data + frame::LengthOffset) + frame::Overhead;
    if (frameLength > size || frameLength > frame::BufferSize)
        return result;
    const int start = checksumStart(form);
    // A CRC run over the data and its own appended checksum leaves 0 when they agree. With N = 4
    // the frame has 16 bytes, of which UDP covers the 14 from offset 2.
    if (crc16(data + start, quint16(frameLength - start)) != 0) {
        result.status = FrameCheck::BadChecksum;
        return result;
    }
    result.status = FrameCheck::Valid;
    result.frame = data;
    result.frameLength = frameLength;
    return result;
}

} // namespace

QByteArray buildFrame(LinkForm form, quint16 sequence, quint16 msgId, const uchar *payload, quint16 length)
{
    const int wrapperSize = form == LinkForm::Udp ? frame::WrapperSize : 0;
    const int frameLength = length + frame::Overhead;
    // The zero fill also supplies reserved header bytes 4 and 5, which nothing below writes.
    QByteArray bytes(wrapperSize + frameLength, '\0');
    uchar *out = reinterpret_cast<uchar *>(bytes.data());
    if (wrapperSize) {
        std::memcpy(out, frame::WrapperSync, sizeof frame::WrapperSync);
        le::put16(out + frame::WrappedLengthOffset, quint16(wrapperSize + frameLength));
        out += wrapperSize;
    }
    out[0] = frame::Sync[0];
    out[1] = frame::Sync[1];
    le::put16(out + frame::LengthOffset, length);
    le::put16(out + frame::SequenceOffset, sequence);
    le::put16(out + frame::MsgIdOffset, msgId);
    if (length)
        std::memcpy(out + frame::HeaderSize, payload, length);
    const int start = checksumStart(form);
    const quint16 crc = crc16(out + start, quint16(frame::HeaderSize + length - start));
    // The checksum goes high byte first.
    qToBigEndian(crc, out + frame::HeaderSize + length);
    return bytes;
}

FrameCheck checkFrame(LinkForm form, const uchar *data, int size)
{
    if (form == LinkForm::Serial)
        return checkBareFrame(form, data, size);

    if (size < frame::WrapperSize
        || std::memcmp(data, frame::WrapperSync, sizeof frame::WrapperSync) != 0)
        return {};
    const int wrappedLength = le::u16(data + frame::WrappedLengthOffset);
    if (wrappedLength > size || wrappedLength > frame::BufferSize)
        return {};
    return checkBareFrame(form, data + frame::WrapperSize, wrappedLength - frame::WrapperSize);
}
