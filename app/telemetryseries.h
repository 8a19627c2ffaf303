#pragma once

#include <QtGlobal>
#include <array>
#include <optional>

#include "livedisplay.h"
#include "ringbuffer.h"

struct DeviceData;

// How still the gimbal held while its carrier moved, over the latest
// WindowMs: the RMS deviation about the mean of roll and pitch together
// (sqrt((var(roll) + var(pitch)) / 2)), for the gimbal and for the carrier.
struct Stillness
{
    static constexpr qint64 WindowMs = 10000;
    // Fewer samples than this in the window (half a second of ticks) say
    // nothing: measured() is false and both figures are 0.
    static constexpr int MinimumPoints = 10;
    // A carrier steadier than this is taken as still: there is nothing to
    // compare the gimbal with, so there is no ratio.
    static constexpr double StillCarrierDeg = 0.01;
    // A gimbal steadier than this counts as this much in the ratio, so that
    // a perfectly still gimbal gives a finite figure.
    static constexpr double GimbalFloorDeg = 0.0001;

    int points = 0;
    double gimbalRmsDeg = 0;
    double carrierRmsDeg = 0;
    // 20 * log10(gimbal / carrier); absent when not measured or when the
    // carrier is still.
    std::optional<double> ratioDb;

    bool measured() const { return points >= MinimumPoints; }
};

// The latest five minutes of every series the monitor plots, taken from the
// device record once per tick. Samples past the capacity push out the
// oldest, so the memory stays the same however long the console runs.
class TelemetrySeries
{
public:
    enum Series {
        GimbalRoll,
        GimbalPitch,
        GimbalYaw,
        CarrierRoll,
        CarrierPitch,
        CarrierYaw,
        AccelerationNorth,
        AccelerationEast,
        AccelerationUp,
        FirstSbus, // S.BUS channel 1; the shown channels follow in order
        MeasuredDistance = FirstSbus + livedisplay::ShownSbusChannels,
        TargetAltitude,
        SeriesCount
    };

    static constexpr int SamplesPerSecond = 20;
    static constexpr int SpanSeconds = 5 * 60;
    static constexpr int Capacity = SamplesPerSecond * SpanSeconds;

    TelemetrySeries();

    // msSinceStart must not go backwards.
    void append(const DeviceData &device, qint64 msSinceStart);
    // Another controller: forgets every sample and marks the time.
    void restart(qint64 msSinceStart);

    int size() const { return samples.size(); }
    qint64 timeAt(int index) const { return samples.at(index).ms; }
    double valueAt(Series series, int index) const { return samples.at(index).values[series]; }
    // The index of the first sample at or after msSinceStart; size() when none is.
    int firstIndexFrom(qint64 msSinceStart) const;
    // When the latest restart() happened, if it did.
    std::optional<qint64> restartTime() const { return restartMs; }

    // Over the WindowMs before the latest sample.
    Stillness stillness() const;

private:
    struct Sample
    {
        qint64 ms = 0;
        std::array<float, SeriesCount> values{};
    };

    RingBuffer<Sample> samples;
    std::optional<qint64> restartMs;
};
