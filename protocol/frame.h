#pragma once

#include <QByteArray>
#include <QtGlobal>

// The frame envelope shared by both links.
//
// Frame: AF E5, payload length N (LE16), reserved (LE16, 0), sequence (LE16),
// message id (LE16), N payload bytes, CRC-16/XMODEM high byte first: N + 12
// bytes. On the UDP link each datagram carries one frame behind a 6-byte
// wrapper: 5B A4 F1 1A and the wrapped length O (LE16, whole message
// including the wrapper; the console writes N + 18).
//
// The checksum covers frame bytes 0 .. 9 + N on the serial link but only
// 2 .. 9 + N (sync bytes left out) on the UDP link, so the same frame carries
// a different checksum on each.

enum class LinkForm { Serial, Udp };

namespace frame {

constexpr int BufferSize = 512;   // receive buffer: largest serial frame or wrapped message
constexpr int HeaderSize = 10;
constexpr int ChecksumSize = 2;
constexpr int WrapperSize = 6;
constexpr int Overhead = HeaderSize + ChecksumSize;
constexpr uchar Sync[2] = {0xAF, 0xE5};
constexpr uchar WrapperSync[4] = {0x5B, 0xA4, 0xF1, 0x1A};

// Header field offsets within the frame.
constexpr int LengthOffset = 2;
constexpr int SequenceOffset = 6;
constexpr int MsgIdOffset = 8;
// Offset of the wrapped length within the wrapper.
constexpr int WrappedLengthOffset = 4;

} // namespace frame

// The bytes to write for one message: the serial frame, or the whole UDP
// datagram (wrapper included).
QByteArray buildFrame(LinkForm form, quint16 sequence, quint16 msgId, const uchar *payload, quint16 length);

// Outcome of checking received bytes. Unfit: not a frame at all (sync bytes,
// length field or wrapped length do not fit); BadChecksum: a frame whose
// checksum does not match.
struct FrameCheck
{
    enum Status { Valid, Unfit, BadChecksum };

    Status status = Unfit;
    const uchar *frame = nullptr; // the frame alone (no wrapper) when Valid
    int frameLength = 0;
};

// Serial: data is a frame; valid when it starts with AF E5, N + 12 <= 512
// bytes are present and the CRC over all N + 12 bytes is 0. Bytes past the
// frame are ignored.
// UDP: data is a wrapped message of `size` bytes; valid when it starts with
// the wrapper sync, its wrapped length O is at most 512 and at most `size`,
// the frame at offset 6 starts with AF E5, N + 18 <= O and the CRC over frame
// bytes 2 .. 11 + N is 0. Bytes of the message after the frame are ignored.
FrameCheck checkFrame(LinkForm form, const uchar *data, int size);
