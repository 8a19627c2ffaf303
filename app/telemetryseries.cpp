/*
 * Keeps the latest plotted values in a ring buffer, one row per tick holding every series, and
 * works out from them how still the gimbal is. Rows arrive in time order, and the binary search
 * for a time depends on that; the stillness figure uses the search to find where its window
 * starts. A restart empties the buffer, so no figure mixes samples from both sides of it.
 */
#include "telemetryseries.h"

#include "devicedata.h"

#include <algorithm>
#include <cmath>

TelemetrySeries::TelemetrySeries() : samples(Capacity) {}

void TelemetrySeries::append(const DeviceData &device, qint64 msSinceStart)
{
    Sample sample;
    sample.ms = msSinceStart;
    auto &values = sample.values;
    values[GimbalRoll] = device.gimbalRoll;
    values[GimbalPitch] = device.gimbalPitch;
    values[GimbalYaw] = device.gimbalYaw;
    values[CarrierRoll] = device.fcRoll;
    values[CarrierPitch] = device.fcPitch;
    values[CarrierYaw] = device.fcYaw;
    // This loop and the S.BUS one rely on the enum's order: axis 1 lands on AccelerationEast, and
    // with FirstSbus at 9, channel index 2 lands on slot 11.
    for (int axis = 0; axis < 3; ++axis) {
        values[size_t(AccelerationNorth + axis)] =
            float(device.testValues[livedisplay::FirstAccelerationTestValue + axis] * livedisplay::AccelerationScale);
    }
    for (int channel = 0; channel < livedisplay::ShownSbusChannels; ++channel)
        values[size_t(FirstSbus + channel)] = device.sbusChannels[channel];
    values[MeasuredDistance] = device.measuredDistance;
    values[TargetAltitude] = device.targetAltitude;
    samples.push(sample);
}

void TelemetrySeries::restart(qint64 msSinceStart)
{
    samples.clear();
    restartMs = msSinceStart;
}

int TelemetrySeries::firstIndexFrom(qint64 msSinceStart) const
{
    int low = 0;
    int high = samples.size();
    // Samples below low are earlier than the time sought, those from high on are not. For times 0,
    // 50, 100 and a search for 60, low moves to 2, then high does, and 2 is returned.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (samples.at(middle).ms < msSinceStart)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

namespace {

// Sums of squared deviations about the mean, two passes for accuracy.
double squaredDeviations(const TelemetrySeries &series, TelemetrySeries::Series which, int first)
{
    const int count = series.size() - first;
    double sum = 0;
    for (int i = first; i < series.size(); ++i)
        sum += series.valueAt(which, i);
    const double mean = sum / count;
    double squares = 0;
    for (int i = first; i < series.size(); ++i) {
        const double deviation = series.valueAt(which, i) - mean;
        squares += deviation * deviation;
    }
    return squares;
}

} // namespace

Stillness TelemetrySeries::stillness() const
{
    Stillness result;
    if (samples.isEmpty())
        return result;
    // The window ends at the latest sample and holds WindowMs of ticks.
    const int first = firstIndexFrom(samples.last().ms - Stillness::WindowMs + 1);
    // With the latest sample at 25000 ms the window starts at 15001, so ticks 50 ms apart give 200
    // points, not 201.
    result.points = size() - first;
    if (!result.measured())
        return result;
    const auto rms = [&](Series roll, Series pitch) {
        return std::sqrt((squaredDeviations(*this, roll, first) + squaredDeviations(*this, pitch, first)) /
                         (2.0 * result.points));
    };
    result.gimbalRmsDeg = rms(GimbalRoll, GimbalPitch);
    result.carrierRmsDeg = rms(CarrierRoll, CarrierPitch);
    // Also keeps the divisor above zero. A gimbal at 0.05 degrees on a carrier at 5 gives -40 dB;
    // lower means steadier.
    if (result.carrierRmsDeg >= Stillness::StillCarrierDeg) {
        result.ratioDb =
            20.0 * std::log10(std::max(result.gimbalRmsDeg, Stillness::GimbalFloorDeg) / result.carrierRmsDeg);
    }
    return result;
}
