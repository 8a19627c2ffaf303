#pragma once

#include <QtGlobal>
#include <optional>

// How well the link to the controller works, from what the engine and the
// receiver count: what the monitor shows and the command line's watch
// prints.
struct LinkHealth
{
    double framesPerSecond = 0;        // frames received, over the last second
    double retransmittedPercent = 0;   // share of requests that needed a retransmission
    quint64 checksumDrops = 0;         // frames dropped since the link opened
    quint64 lengthDrops = 0;
    struct RoundTrip
    {
        double medianMs = 0;
        double worstMs = 0;
    };
    // Over the last 20 answered requests; absent before the first answer.
    std::optional<RoundTrip> roundTrip;
    // Absent while the controller has not been heard since the link opened.
    std::optional<qint64> msSinceHeard;
};
