/*
 * Counts requests, answers and received frames, and turns them into link health figures on demand.
 * sent and answered follow a single request in flight through inFlightSends, while heard keeps its
 * own one-second window. All times come from the caller and must share one clock.
 */
#include "linkstats.h"

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 rateWindowUs = 1000 * 1000;

} // namespace

void LinkStats::sent(bool again, qint64 nowUs)
{
    // A repeat keeps the first send time, so the round trip includes the wait before the
    // retransmission.
    if (again && inFlightSends > 0) {
        ++inFlightSends;
        return;
    }
    ++requests;
    inFlightSinceUs = nowUs;
    inFlightSends = 1;
}

void LinkStats::answered(qint64 nowUs)
{
    if (inFlightSends == 0)
        return;
    ++(inFlightSends == 1 ? answeredFirst : answeredAgain);
    inFlightSends = 0;
    roundTripsUs.push_back(nowUs - inFlightSinceUs);
    if (int(roundTripsUs.size()) > RoundTripsKept)
        roundTripsUs.pop_front();
}

void LinkStats::heard(qint64 nowUs)
{
    lastHeardUs = nowUs;
    recentFramesUs.push_back(nowUs);
    // The entry just added is always inside the window, so the loop stops before the deque runs
    // empty.
    while (recentFramesUs.front() <= nowUs - rateWindowUs)
        recentFramesUs.pop_front();
}

LinkHealth LinkStats::health(qint64 nowUs) const
{
    LinkHealth figures;
    // Filters again because old entries are removed only when a frame arrives; after a silence
    // they are still stored.
    figures.framesPerSecond = double(std::count_if(recentFramesUs.begin(), recentFramesUs.end(),
                                                   [nowUs](qint64 us) { return us > nowUs - rateWindowUs; }));
    const quint64 answeredRequests = answeredFirst + answeredAgain;
    if (answeredRequests > 0)
        figures.retransmittedPercent = 100.0 * double(answeredAgain) / double(answeredRequests);
    figures.lengthDrops = shortFrames;
    if (!roundTripsUs.empty()) {
        std::vector<qint64> sorted(roundTripsUs.begin(), roundTripsUs.end());
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        // An even count averages the middle two: 1000, 2000, 4000 and 9000 us give a median of 3
        // ms.
        const double medianUs = sorted.size() % 2 ? double(sorted[middle])
                                                  : (double(sorted[middle - 1]) + double(sorted[middle])) / 2.0;
        figures.roundTrip = LinkHealth::RoundTrip{medianUs / 1000.0, double(sorted.back()) / 1000.0};
    }
    if (lastHeardUs >= 0)
        figures.msSinceHeard = (nowUs - lastHeardUs) / 1000;
    return figures;
}
