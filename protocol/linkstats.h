#pragma once

#include <QtGlobal>
#include <deque>

#include "linkhealth.h"

// What a session counts of its own traffic, on its own clock (microseconds: a round trip on a
// local network takes less than a millisecond):
// the requests it sent and how they were answered, the frames it heard and
// the frames it could not use. LinkHealth adds what the receiver dropped.
class LinkStats
{
public:
    // The round trips kept for the median and the worst.
    static constexpr int RoundTripsKept = 20;

    // The queue's head went out; `again`: it had gone out before unanswered.
    void sent(bool again, qint64 nowUs);
    // The head that went out last was answered.
    void answered(qint64 nowUs);
    // Any frame came from the controller.
    void heard(qint64 nowUs);
    // A frame too short for its message (or for a header) was not taken.
    void droppedShort() { ++shortFrames; }

    quint64 requestsSent() const { return requests; }
    quint64 answeredAtOnce() const { return answeredFirst; }
    quint64 answeredAfterRetransmission() const { return answeredAgain; }
    quint64 shortDrops() const { return shortFrames; }

    // The figures counted here; the receiver's drops are left at 0, and
    // frames too short for their message count as dropped for length.
    LinkHealth health(qint64 nowUs) const;

private:
    quint64 requests = 0;
    quint64 answeredFirst = 0;
    quint64 answeredAgain = 0;
    quint64 shortFrames = 0;
    // The request in flight: when it first went out and how often.
    qint64 inFlightSinceUs = 0;
    int inFlightSends = 0;
    std::deque<qint64> roundTripsUs;
    // When the frames of about the last second came.
    std::deque<qint64> recentFramesUs;
    qint64 lastHeardUs = -1;
};
