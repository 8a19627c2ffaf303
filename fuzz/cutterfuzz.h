#pragma once

// Fuzz harness for the frame cutter, shared by both stream forms.
//
// Input layout: byte 0 holds n (taken modulo 16), bytes 1 .. n are chunk
// sizes (each value + 1, used in turn), the rest is the received byte stream.
// The stream is cut once in a single chunk and once in the chosen chunks; both
// must give the same frames and the same debug lines, and every frame handed
// out must be whole and carry a matching checksum.

#include "bytes.h"
#include "crc16.h"
#include "framecutter.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace cutterfuzz {

constexpr size_t MaxSplits = 16;

inline std::string encodeInput(const std::vector<uint8_t> &chunkSizes, const std::string &stream)
{
    std::string input(1, char(chunkSizes.size() % MaxSplits));
    for (size_t k = 0; k < chunkSizes.size() % MaxSplits; ++k)
        input += char(std::max<uint8_t>(chunkSizes[k], 1) - 1);
    return input + stream;
}

struct Outcome
{
    std::vector<std::string> frames;
    int lengthErrors = 0;
    int crcErrors = 0;

    bool operator==(const Outcome &other) const
    {
        return frames == other.frames && lengthErrors == other.lengthErrors && crcErrors == other.crcErrors;
    }
};

inline Outcome *counting = nullptr;

inline void countDebugLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (!counting)
        return;
    if (text == QLatin1String("length error"))
        ++counting->lengthErrors;
    else if (text == QLatin1String("crc16 error"))
        ++counting->crcErrors;
    else
        std::abort(); // the cutter logs nothing else
}

inline Outcome cut(LinkForm form, const uint8_t *stream, size_t size, const uint8_t *splits, size_t splitCount)
{
    Outcome outcome;
    counting = &outcome;
    FrameCutter cutter(form, [&outcome](const uchar *frame, int length) {
        outcome.frames.emplace_back(reinterpret_cast<const char *>(frame), size_t(length));
    });
    for (size_t at = 0, k = 0; at < size; ++k) {
        const size_t chunk = std::min(splitCount ? splits[k % splitCount] + size_t(1) : size, size - at);
        cutter.feed(stream + at, int(chunk));
        at += chunk;
    }
    counting = nullptr;
    return outcome;
}

inline bool isGoodFrame(LinkForm form, const std::string &frame)
{
    const auto *bytes = reinterpret_cast<const uchar *>(frame.data());
    if (frame.size() < 12 || frame.size() > 512 || bytes[0] != 0xAF || bytes[1] != 0xE5)
        return false;
    if (le::u16(bytes + 2) + size_t(12) != frame.size())
        return false;
    const size_t start = form == LinkForm::Serial ? 0 : 2;
    return crc16(bytes + start, quint16(frame.size() - start)) == 0;
}

inline int run(LinkForm form, const uint8_t *data, size_t size)
{
    static const QtMessageHandler previous = qInstallMessageHandler(countDebugLine);
    Q_UNUSED(previous);
    if (size == 0)
        return 0;
    const size_t splitCount = data[0] % MaxSplits;
    if (size < 1 + splitCount)
        return 0;
    const uint8_t *splits = data + 1;
    const uint8_t *stream = splits + splitCount;
    const size_t streamSize = size - 1 - splitCount;

    const Outcome whole = cut(form, stream, streamSize, nullptr, 0);
    if (!(cut(form, stream, streamSize, splits, splitCount) == whole))
        std::abort();
    for (const std::string &frame : whole.frames) {
        if (!isGoodFrame(form, frame))
            std::abort();
    }
    return 0;
}

} // namespace cutterfuzz
