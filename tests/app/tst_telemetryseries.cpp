// The monitor's history: the ring buffer, the series taken from the device
// record, and the stillness figure over synthetic motion.

#include <QtTest>
#include <cmath>

#include "devicedata.h"
#include "ringbuffer.h"
#include "telemetryseries.h"

namespace {

// Whole milliseconds between samples; 20 samples a second, for instance, would give 50.
constexpr qint64 TickMs = 1000 / TelemetrySeries::SamplesPerSecond;

// Roll swings with the amplitude around an offset, one period a second;
// pitch holds still at another offset. The RMS deviation of the two
// together is amplitude / 2 over whole periods.
void feedSwing(TelemetrySeries &series, int samples, double gimbalAmplitude, double carrierAmplitude,
               qint64 startMs = 0)
{
    for (int i = 0; i < samples; ++i) {
        // Time comes from the index, and startMs lets a second call carry on where the first
        // ended.
        const qint64 ms = startMs + i * TickMs;
        const double swing = std::sin(2 * M_PI * double(ms) / 1000.0);
        DeviceData device{};
        // Example for amplitude 4: the sine's mean square is 16 / 2 = 8, averaging it with the
        // still pitch's 0 gives 4, and the root is 2. The offset must drop out, since only
        // deviation from the mean counts.
        device.gimbalRoll = float(1.5 + gimbalAmplitude * swing);
        device.gimbalPitch = -30;
        device.fcRoll = float(-2 + carrierAmplitude * swing);
        device.fcPitch = 5;
        series.append(device, ms);
    }
}

} // namespace

class TestTelemetrySeries : public QObject
{
    Q_OBJECT

private slots:
    void ringKeepsTheLatest()
    {
        RingBuffer<int> ring(3);
        QVERIFY(ring.isEmpty());
        ring.push(1);
        ring.push(2);
        QCOMPARE(ring.size(), 2);
        QCOMPARE(ring.at(0), 1);
        // Seven values have now gone into three places, so 1 to 4 are overwritten and 5, 6, 7
        // remain, with index 0 the oldest.
        for (int value = 3; value <= 7; ++value)
            ring.push(value);
        QCOMPARE(ring.size(), 3);
        QCOMPARE(ring.at(0), 5);
        QCOMPARE(ring.at(2), 7);
        QCOMPARE(ring.last(), 7);
        ring.clear();
        QVERIFY(ring.isEmpty());
        // After clear() index 0 must be the first new value, not a leftover from before.
        ring.push(8);
        QCOMPARE(ring.at(0), 8);
    }

    void seriesFollowTheRecord()
    {
        DeviceData device{};
        device.gimbalYaw = 90;
        device.fcYaw = -45;
        // These three are hundredths in the record: 981 becomes 9.81, -12 becomes -0.12 and 7
        // becomes 0.07.
        device.testValues[6] = 981;
        device.testValues[7] = -12;
        device.testValues[8] = 7;
        device.sbusChannels[0] = 172;
        device.sbusChannels[12] = 1811;
        device.sbusChannels[13] = 999; // not a shown channel
        // This and 88.5 are exact in binary, so they survive the step from float to double and can
        // be compared directly.
        device.measuredDistance = 1234.5f;
        device.targetAltitude = 88.5f;
        TelemetrySeries series;
        series.append(device, 50);
        QCOMPARE(series.size(), 1);
        QCOMPARE(series.timeAt(0), qint64(50));
        QCOMPARE(series.valueAt(TelemetrySeries::GimbalYaw, 0), 90.0);
        QCOMPARE(series.valueAt(TelemetrySeries::CarrierYaw, 0), -45.0);
        // 9.81 has no exact binary form, so the accelerations are compared as floats.
        QCOMPARE(float(series.valueAt(TelemetrySeries::AccelerationNorth, 0)), 9.81f);
        QCOMPARE(float(series.valueAt(TelemetrySeries::AccelerationEast, 0)), -0.12f);
        QCOMPARE(float(series.valueAt(TelemetrySeries::AccelerationUp, 0)), 0.07f);
        QCOMPARE(series.valueAt(TelemetrySeries::FirstSbus, 0), 172.0);
        // The channel series follow one another from FirstSbus, so adding 12 reaches
        // sbusChannels[12]. The raw value is kept unscaled.
        QCOMPARE(series.valueAt(TelemetrySeries::Series(TelemetrySeries::FirstSbus + 12), 0), 1811.0);
        QCOMPARE(series.valueAt(TelemetrySeries::MeasuredDistance, 0), 1234.5);
        QCOMPARE(series.valueAt(TelemetrySeries::TargetAltitude, 0), 88.5);
    }

    void tenMinutesKeepTheLastFive()
    {
        TelemetrySeries series;
        // Twice the capacity goes in, so the first half is pushed out and the oldest sample left
        // is number Capacity, taken at Capacity * TickMs.
        feedSwing(series, 2 * TelemetrySeries::Capacity, 0, 1);
        QCOMPARE(series.size(), TelemetrySeries::Capacity);
        QCOMPARE(series.timeAt(0), TelemetrySeries::Capacity * TickMs);
        // The lookup gives the first sample at or after a time. One millisecond past the oldest is
        // index 1; past the newest it is size(), which is not a valid index.
        QCOMPARE(series.firstIndexFrom(series.timeAt(0) + 1), 1);
        QCOMPARE(series.firstIndexFrom(series.timeAt(series.size() - 1) + 1), series.size());
    }

    void restartForgetsAndMarks()
    {
        TelemetrySeries series;
        // No restart time exists until restart() is first called.
        QVERIFY(!series.restartTime());
        feedSwing(series, 100, 0, 1);
        series.restart(7000);
        QCOMPARE(series.size(), 0);
        QCOMPARE(series.restartTime(), std::optional<qint64>(7000));
        QVERIFY(!series.stillness().measured());
        // Appending goes on after a restart, and only the new samples are counted.
        feedSwing(series, 3, 0, 1, 7000);
        QCOMPARE(series.size(), 3);
    }

    void stillness_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("gimbalAmplitude");
        QTest::addColumn<double>("carrierAmplitude");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<double>("gimbalRms");
        QTest::addColumn<double>("carrierRms");
        QTest::addColumn<bool>("hasRatio");
        QTest::addColumn<double>("ratioDb");

        QTest::newRow("no samples") << 0 << 0.0 << 4.0 << false << 0.0 << 0.0 << false << 0.0;
        // One sample short of the minimum: the figure must stay unmeasured, with both RMS values
        // at zero.
        QTest::newRow("too few samples") << Stillness::MinimumPoints - 1 << 0.0 << 4.0 << false << 0.0 << 0.0
                                         << false << 0.0;
        // Enough samples to measure, but a still carrier gives nothing to divide by, so there is
        // no ratio.
        QTest::newRow("all still") << 400 << 0.0 << 0.0 << true << 0.0 << 0.0 << false << 0.0;
        // A gimbal RMS of 0 has no logarithm, so the floor takes its place in the ratio.
        QTest::newRow("carrier swings, gimbal still")
            << 400 << 0.0 << 4.0 << true << 0.0 << 2.0 << true << 20 * std::log10(Stillness::GimbalFloorDeg / 2.0);
        // 0.02 / 2.0 is a hundredth, and 20 * log10(0.01) = -40 dB.
        QTest::newRow("both swing") << 400 << 0.04 << 4.0 << true << 0.02 << 2.0 << true << -40.0;
        // 1.0 / 0.1 = 10 gives +20 dB: positive means the gimbal moves more than its carrier.
        QTest::newRow("gimbal swings more") << 400 << 2.0 << 0.2 << true << 1.0 << 0.1 << true << 20.0;
        // The carrier's 0.005 degrees is measured, yet too small to base a ratio on.
        QTest::newRow("carrier below still") << 400 << 0.0 << 0.01 << true << 0.0 << 0.005 << false << 0.0;
    }
    void stillness()
    {
        QFETCH(int, samples);
        QFETCH(double, gimbalAmplitude);
        QFETCH(double, carrierAmplitude);
        TelemetrySeries series;
        feedSwing(series, samples, gimbalAmplitude, carrierAmplitude);

        const Stillness still = series.stillness();
        QTEST(still.measured(), "measured");
        // More samples are fed than the window holds, so the count must match the window and not
        // the whole history.
        if (still.measured())
            QCOMPARE(still.points, int(Stillness::WindowMs / TickMs));
        // float samples: compare to a thousandth of a degree.
        QFETCH(double, gimbalRms);
        QFETCH(double, carrierRms);
        QVERIFY2(std::abs(still.gimbalRmsDeg - gimbalRms) < 1e-3, qPrintable(QString::number(still.gimbalRmsDeg)));
        QVERIFY2(std::abs(still.carrierRmsDeg - carrierRms) < 1e-3,
                 qPrintable(QString::number(still.carrierRmsDeg)));
        QTEST(still.ratioDb.has_value(), "hasRatio");
        // 0.05 dB is about 0.6 percent, which at 0.02 degrees is roughly 0.0001, so this check is
        // tighter than the one in degrees.
        QFETCH(double, ratioDb);
        if (still.ratioDb)
            QVERIFY2(std::abs(*still.ratioDb - ratioDb) < 0.05, qPrintable(QString::number(*still.ratioDb)));
    }

    // Wild motion more than ten seconds ago does not count.
    void stillnessLooksAtTheLastTenSeconds()
    {
        TelemetrySeries series;
        feedSwing(series, 400, 10.0, 40.0);
        // Starts at the tick after the wild part, so time runs on without a gap. The wild carrier
        // swing alone would give an RMS of 20, so even a little of it in the window would spoil
        // the 2.0 expected below.
        feedSwing(series, 200, 0.04, 4.0, 400 * TickMs);
        const Stillness still = series.stillness();
        QVERIFY(std::abs(still.carrierRmsDeg - 2.0) < 1e-3);
        QVERIFY(std::abs(*still.ratioDb + 40.0) < 0.05);
    }
};

QTEST_MAIN(TestTelemetrySeries)

#include "tst_telemetryseries.moc"
