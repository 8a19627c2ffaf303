// bench_link [seconds]: runs the console's link (a real main window under the
// offscreen platform) against the simulated controller on loopback UDP and
// prints the frames sent per second, the time from a datagram's arrival to
// the end of its RecvPkgDeal (median and 99th percentile) and the process's
// CPU share with the link closed and open. Nothing in the console is changed
// for the measuring: the arrival time is taken by an in-process relay as it
// hands each datagram to the console's socket, the delivery time by a queued
// slot on the link's frameReceived that runs right after RecvPkgDeal. The
// relay's own work is in the CPU share.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <QStatusBar>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <sys/resource.h>
#include <vector>

#include <QComboBox>

#include "monitorwindow.h"
#include "support/testwindow.h"
#include "support/simulator.h"
#include "support/udprelay.h"


namespace {

qint64 cpuNanoseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

long maxResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the event loop for the given time; the CPU share of one core used.
double runAndMeasureCpu(int seconds)
{
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = cpuNanoseconds();
    // A real event loop: QTest::qWait would poll with 10 ms naps and add
    // them to every delivery.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * double(cpuNanoseconds() - cpuBefore) / double(wall.nsecsElapsed());
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QC_GIMBAL_SIM"))
        qputenv("QC_GIMBAL_SIM", QC_GIMBAL_SIM_PATH);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    // The console's own debug lines would only disturb the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.debug=false"));

    ScratchWorkingDir workingDir;
    TestWindow window;
    window.setEnglish(true);

    const double closedCpu = runAndMeasureCpu(seconds);
    std::printf("link closed: CPU %.2f %% of one core over %d s\n", closedCpu, seconds);

    // The controller's datagrams pass through a relay, which notes when each
    // is handed to the console's socket.
    UdpRelay relay(window.udpPort());
    GimbalSimulator simulator;
    if (!simulator.start({QStringLiteral("--console-port"), QString::number(relay.port())})) {
        std::fprintf(stderr, "bench_link: %s\n", qPrintable(simulator.errorText()));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    std::deque<qint64> arrivals;
    std::vector<double> delaysMs;
    bool measuring = false;
    qint64 lastArrival = 0;
    relay.onDatagramToConsole = [&] {
        if (measuring)
            arrivals.push_back(clock.nsecsElapsed());
    };
    // Queued after the window's own connection: runs right after RecvPkgDeal.
    QObject::connect(
        &window.linkPanel().link(), &ControllerLink::frameReceived, &window,
        [&](const QByteArray &) {
            if (!measuring)
                return;
            if (!arrivals.empty()) {
                lastArrival = arrivals.front();
                arrivals.pop_front();
            }
            if (lastArrival)
                delaysMs.push_back(double(clock.nsecsElapsed() - lastArrival) / 1e6);
        },
        Qt::QueuedConnection);

    Form(window).comboBox_Net_Serial->setCurrentIndex(0);
    press(window, QStringLiteral("pushButton_DebugSwitch"));
    const bool downloaded = QTest::qWaitFor(
        [&] { return window.statusBar()->currentMessage() == QLatin1String("Download parameter success"); }, 15000);
    if (!downloaded) {
        std::fprintf(stderr, "bench_link: the download from the simulator did not complete\n");
        return 1;
    }

    measuring = true;
    const int sentBefore = relay.framesFromConsole();
    QElapsedTimer wall;
    wall.start();
    const double openCpu = runAndMeasureCpu(seconds);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const int framesSent = relay.framesFromConsole() - sentBefore;
    measuring = false;

    std::printf("link open (UDP): %.1f frames/s sent, %.1f frames/s received\n", framesSent / elapsed,
                double(delaysMs.size()) / elapsed);
    std::printf("delivery, datagram handed to the console's socket to RecvPkgDeal done: median %.3f ms, 99th percentile %.3f ms "
                "(%zu frames)\n",
                percentile(delaysMs, 0.5), percentile(delaysMs, 0.99), delaysMs.size());
    std::printf("link open: CPU %.2f %% of one core over %d s\n", openCpu, seconds);
    if (double(delaysMs.size()) < 0.9 * framesSent)
        std::printf("warning: replies went missing\n");

    // The same with the monitor shown on its longest span, redrawing as it
    // does while the link is open.
    window.monitorControl().open();
    MonitorWindow *monitor = window.monitorControl().monitor();
    auto *span = monitor->findChild<QComboBox *>();
    span->setCurrentIndex(span->count() - 1);
    const long rssBefore = maxResidentKiB();
    const double monitorCpu = runAndMeasureCpu(seconds);
    std::printf("link open, monitor shown on a %s span: CPU %.2f %% of one core over %d s, "
                "peak memory +%.1f MiB\n",
                qPrintable(span->currentText()), monitorCpu, seconds, double(maxResidentKiB() - rssBefore) / 1024);

    press(window, QStringLiteral("pushButton_DebugSwitch"));
    return 0;
}
