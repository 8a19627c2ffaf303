#pragma once

#include <QImage>
#include <QtGlobal>
#include <optional>

// A row of black and white blocks along the bottom of a picture that tells
// when the picture was taken and its number, so that whoever shows it can
// tell how late it is. The blocks carry 32 bits of the wall clock in
// milliseconds, 24 bits of the frame number and an 8-bit check, most
// significant bit first; they are wide enough to come through H.264 intact.
namespace TimestampBand {

struct Stamp
{
    quint32 millis = 0; // the wall clock's milliseconds since the epoch, modulo 2^32
    quint32 frame = 0;  // modulo 2^24
};

constexpr int Blocks = 64;

// The band's height in a picture of this height.
int height(int pictureHeight);
// The wall clock now, as the band carries it.
quint32 nowMillis();
// How long ago `stamp` was taken by `now`; nothing when that is not a
// plausible delay (a stamp from the future or more than a minute old).
std::optional<int> delayMillis(const Stamp &stamp, quint32 now);

void draw(QImage &picture, const Stamp &stamp);
// Nothing when the picture carries no band or its check fails.
std::optional<Stamp> read(const QImage &picture);

} // namespace TimestampBand
