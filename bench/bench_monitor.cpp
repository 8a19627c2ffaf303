// bench_monitor: what the monitor window costs the console, offscreen.
//
// Each iteration of the CPU benchmarks is one second of telemetry: 20
// samples, and while the window shows, the redraws its timer would make in
// that second, each painted at once. The CPU time of an iteration in ms,
// divided by 10, is the share of one core in percent. The memory benchmark
// feeds ten minutes of samples as fast as it can and reports how much the
// resident set grew from before the monitor was made; a window with text in
// both languages shows first, as the console's main window would, so that
// the fonts and the platform's own start-up are not counted. Run it alone
// (--benchmark_filter=Memory): memory that other benchmarks freed would
// hide its growth.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <cmath>
#include <unistd.h>

#include "devicedata.h"
#include "monitorwindow.h"

namespace {

constexpr int TicksPerSecond = TelemetrySeries::SamplesPerSecond;
constexpr qint64 TickMs = 1000 / TicksPerSecond;

// Telemetry that moves in every plotted series.
DeviceData sampleAt(qint64 ms)
{
    const double t = double(ms) / 1000.0;
    DeviceData device{};
    device.gimbalRoll = float(0.05 * std::sin(0.9 * t));
    device.gimbalPitch = float(-30 + 0.04 * std::sin(0.55 * t));
    device.gimbalYaw = float(std::fmod(5 * t, 360.0));
    device.fcRoll = float(6 * std::sin(0.9 * t));
    device.fcPitch = float(3 * std::sin(0.55 * t));
    device.fcYaw = float(std::fmod(5 * t, 360.0));
    for (int axis = 0; axis < 3; ++axis)
        device.testValues[6 + axis] = qint16(100 * std::sin(t + axis));
    for (int channel = 0; channel < 18; ++channel)
        device.sbusChannels[channel] = qint16(992 + 600 * std::sin(0.2 * t + channel));
    device.measuredDistance = float(850 + 40 * std::sin(0.1 * t));
    device.targetAltitude = float(120 + 5 * std::sin(0.1 * t));
    return device;
}

// One second of telemetry from `ms` on; with redraws, the window redraws
// as often as its timer would and paints before the next sample.
qint64 feedOneSecond(MonitorWindow &window, qint64 ms, bool redraw)
{
    const qint64 ticksPerRedraw = window.redrawIntervalMs() / TickMs;
    for (int tick = 0; tick < TicksPerSecond; ++tick, ms += TickMs) {
        window.addSample(sampleAt(ms), ms);
        if (redraw && (tick + 1) % ticksPerRedraw == 0) {
            window.redraw();
            QCoreApplication::processEvents();
        }
    }
    return ms;
}

// span: the index of the span box (0: 10 s, 2: 5 min).
void monitorCpu(benchmark::State &state, bool visible, int span)
{
    MonitorWindow window;
    window.findChild<QComboBox *>()->setCurrentIndex(span);
    qint64 ms = 0;
    // Five minutes of history first, as after a while with the link open.
    for (int second = 0; second < TelemetrySeries::SpanSeconds; ++second)
        ms = feedOneSecond(window, ms, false);
    if (visible) {
        window.show();
        QCoreApplication::processEvents();
    }
    for (auto _ : state)
        ms = feedOneSecond(window, ms, visible);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void BM_MonitorMemoryAfterTenMinutes(benchmark::State &state)
{
    QLabel console(QString::fromUtf8("Quorvex 吊舱数据 载机数据 0123456789"));
    console.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const qint64 before = residentBytes();
        MonitorWindow window;
        window.findChild<QComboBox *>()->setCurrentIndex(2);
        window.show();
        qint64 ms = 0;
        for (int second = 0; second < 10 * 60; ++second)
            ms = feedOneSecond(window, ms, second % 10 == 0);
        window.redraw();
        QCoreApplication::processEvents();
        state.counters["rss_growth_MiB"] = double(residentBytes() - before) / (1024.0 * 1024.0);
    }
}

} // namespace

BENCHMARK_CAPTURE(monitorCpu, hidden, false, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(monitorCpu, visible_10s_span, true, 0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(monitorCpu, visible_60s_span, true, 1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(monitorCpu, visible_5min_span, true, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MonitorMemoryAfterTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
