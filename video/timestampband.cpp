/*
 * Turns a stamp into seven data bytes and a check byte, paints those 64 bits as blocks along the
 * picture's bottom edge, and reads them back. draw() and read() share bytesOf() and blockRect(),
 * so bit order, check and geometry agree on both sides. delayMillis() turns a stamp into its age.
 */
#include "timestampband.h"

#include <QDateTime>
#include <QPainter>
#include <array>

namespace TimestampBand {

namespace {

constexpr int payloadBytes = 7;
// Without a seed an all-black bottom edge would read as zeros with a matching check of 0; with it,
// zeros need 0xA5.
constexpr quint8 checkSeed = 0xA5;
constexpr int maxDelayMillis = 60000;

using Bytes = std::array<quint8, payloadBytes + 1>;

Bytes bytesOf(const Stamp &stamp)
{
    const quint32 frame = stamp.frame & 0xFFFFFF;
    Bytes bytes = {quint8(stamp.millis >> 24), quint8(stamp.millis >> 16), quint8(stamp.millis >> 8),
                   quint8(stamp.millis),       quint8(frame >> 16),        quint8(frame >> 8),
                   quint8(frame),              0};
    quint8 check = checkSeed;
    for (int i = 0; i < payloadBytes; ++i)
        check ^= bytes[size_t(i)];
    bytes[payloadBytes] = check;
    return bytes;
}

QRect blockRect(const QSize &picture, int block)
{
    // Whole pixels: a width of 1920 gives 30 a block, 1000 gives 15 and leaves the last 40 columns
    // unpainted.
    const int width = picture.width() / Blocks;
    const int bandHeight = height(picture.height());
    return {block * width, picture.height() - bandHeight, width, bandHeight};
}

} // namespace

int height(int pictureHeight)
{
    return qMax(8, pictureHeight / 30);
}

quint32 nowMillis()
{
    return quint32(QDateTime::currentMSecsSinceEpoch());
}

std::optional<int> delayMillis(const Stamp &stamp, quint32 now)
{
    // Unsigned, so it survives the clock's wrap: stamp 4294967290 and now 4 give 10. A stamp 1 ms
    // ahead gives 4294967295, over the limit.
    const quint32 delay = now - stamp.millis;
    if (delay > quint32(maxDelayMillis))
        return std::nullopt;
    return int(delay);
}

void draw(QImage &picture, const Stamp &stamp)
{
    const Bytes bytes = bytesOf(stamp);
    QPainter painter(&picture);
    for (int block = 0; block < Blocks; ++block) {
        const bool set = bytes[size_t(block / 8)] & (0x80 >> (block % 8));
        painter.fillRect(blockRect(picture.size(), block), set ? Qt::white : Qt::black);
    }
}

std::optional<Stamp> read(const QImage &picture)
{
    if (picture.width() < Blocks || picture.height() < height(0))
        return std::nullopt;
    Bytes bytes{};
    for (int block = 0; block < Blocks; ++block) {
        // The centre lies farthest from the block's edges, which compression blurs.
        const QPoint centre = blockRect(picture.size(), block).center();
        if (qGray(picture.pixel(centre)) >= 128)
            bytes[size_t(block / 8)] |= quint8(0x80 >> (block % 8));
    }
    Stamp stamp;
    stamp.millis = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    stamp.frame = quint32(bytes[4]) << 16 | quint32(bytes[5]) << 8 | bytes[6];
    if (bytesOf(stamp)[payloadBytes] != bytes[payloadBytes])
        return std::nullopt;
    return stamp;
}

} // namespace TimestampBand
