// The stream preview against the simulated camera (gimbal-sim --camera,
// 1280x720 at 30 frames/s on loopback), beside ffplay on the same stream:
//   bench_preview [seconds]
// prints the delay from the camera's time stamp to the picture painted
// (median, 95th percentile), the time from opening a preview to its first
// picture, the console's CPU share with one preview open, the intervals of a
// 50 ms timer of the GUI thread (the console's poll) with and without it, the time to
// pictures again after the camera restarts, and ffplay's CPU share. Both
// players paint offscreen unless a display is there.

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "previewwindow.h"

namespace {

const int timeoutMs = 15000;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_preview: %s\n", qPrintable(message));
    std::exit(1);
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Another process's CPU time so far, from /proc.
double processSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The simulator with its camera, on a port kept across restarts.
class Camera
{
public:
    Camera() { process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~Camera() { stop(); }

    void start()
    {
        QStringList arguments = {QStringLiteral("--camera"), QStringLiteral("--store"),
                                 folder.filePath(QStringLiteral("sim.params")), QStringLiteral("--console-port"),
                                 QStringLiteral("9")};
        if (port)
            arguments << QStringLiteral("--camera-port") << QString::number(port);
        process.start(QStringLiteral(QC_GIMBAL_SIM_PATH), arguments);
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("camera: "))) {
                    address = line.mid(8);
                    port = quint16(QUrl(address).port());
                    return;
                }
            }
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                fail(QStringLiteral("the simulator printed no camera address"));
            process.waitForReadyRead(100);
        }
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }

    QString address;

private:
    QTemporaryDir folder;
    QProcess process;
    quint16 port = 0;
};

// The intervals of a 50 ms timer of the GUI thread (the console's poll)
// over `seconds`, in milliseconds.
std::vector<double> pollIntervals(int seconds)
{
    std::vector<double> intervals;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(50);
    QElapsedTimer since;
    QObject::connect(&poll, &QTimer::timeout, [&] { intervals.push_back(double(since.restart())); });
    since.start();
    poll.start();
    QTest::qWait(seconds * 1000);
    return intervals;
}

bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;

    Camera camera;
    camera.start();
    std::printf("camera: %s, 1280x720 at 30 frames/s; %d s per measurement\n", qPrintable(camera.address), seconds);

    const std::vector<double> idlePoll = pollIntervals(std::min(seconds, 5));

    // Opening to the first picture, a few times.
    std::vector<double> firstPictures;
    for (int round = 0; round < 5; ++round) {
        PreviewWindow preview(camera.address, 1, QStringLiteral("bench"));
        preview.show();
        if (!waitFor([&] { return preview.firstPictureMs().has_value(); }))
            fail(QStringLiteral("no picture: %1").arg(preview.statusText()));
        firstPictures.push_back(double(*preview.firstPictureMs()));
    }

    // One preview open: its delays and the console's CPU.
    auto preview = std::make_unique<PreviewWindow>(camera.address, 1, QStringLiteral("bench"));
    preview->show();
    if (!waitFor([&] { return !preview->delays().empty(); }))
        fail(QStringLiteral("no time stamps: %1").arg(preview->statusText()));
    const size_t delaysBefore = preview->delays().size();
    const int paintedBefore = preview->picturesPainted();
    const double cpuBefore = processSeconds();
    QElapsedTimer wall;
    wall.start();
    const std::vector<double> previewPoll = pollIntervals(seconds);
    const double consoleCpu = (processSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000);
    const double paintedRate = (preview->picturesPainted() - paintedBefore) / (double(wall.elapsed()) / 1000);
    const std::vector<double> delays(preview->delays().begin() + long(delaysBefore), preview->delays().end());

    // The camera stops and comes back on its port.
    std::vector<double> restarts;
    for (int round = 0; round < 3; ++round) {
        camera.stop();
        waitFor([&] { return !preview->statusText().contains(QLatin1String("frames/s")); });
        QTest::qWait(500);
        camera.start();
        QElapsedTimer sinceBack;
        sinceBack.start();
        const int painted = preview->picturesPainted();
        if (!waitFor([&] { return preview->picturesPainted() > painted; }))
            fail(QStringLiteral("no picture after the restart: %1").arg(preview->statusText()));
        restarts.push_back(double(sinceBack.elapsed()));
    }
    preview.reset();

    // The reference player on the same stream, its CPU over as long.
    std::optional<double> ffplayCpu;
    const QString ffplay = QStandardPaths::findExecutable(QStringLiteral("ffplay"));
    if (!ffplay.isEmpty()) {
        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
            environment.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        player.setProcessEnvironment(environment);
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(ffplay, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-an"),
                              QStringLiteral("-fflags"), QStringLiteral("nobuffer"), QStringLiteral("-flags"),
                              QStringLiteral("low_delay"), QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"),
                              camera.address});
        if (player.waitForStarted()) {
            QTest::qWait(2000);
            const double before = processSeconds(player.processId());
            QElapsedTimer playing;
            playing.start();
            QTest::qWait(seconds * 1000);
            const double after = processSeconds(player.processId());
            if (before >= 0 && after >= 0 && player.state() == QProcess::Running)
                ffplayCpu = (after - before) / (double(playing.elapsed()) / 1000);
            player.kill();
            player.waitForFinished();
        }
    }

    std::printf("delay, time stamp to painted:    median %.0f ms, 95th percentile %.0f ms (%zu pictures, %.1f painted/s)\n",
                percentile(delays, 0.5), percentile(delays, 0.95), delays.size(), paintedRate);
    std::printf("preview to first picture:         median %.0f ms, longest %.0f ms (5 openings)\n",
                percentile(firstPictures, 0.5), percentile(firstPictures, 1));
    std::printf("console CPU, one preview open:    %.1f %% of one core\n", consoleCpu * 100);
    std::printf("50 ms timer of the GUI thread:    median %.0f ms, longest %.0f ms without a preview; "
                "median %.0f ms, longest %.0f ms with one\n",
                percentile(idlePoll, 0.5), percentile(idlePoll, 1), percentile(previewPoll, 0.5),
                percentile(previewPoll, 1));
    std::printf("camera restart to next picture:   longest %.0f ms (3 restarts)\n", percentile(restarts, 1));
    if (ffplayCpu)
        std::printf("ffplay -fflags nobuffer -flags low_delay CPU: %.1f %% of one core (its delay is not measurable here)\n",
                    *ffplayCpu * 100);
    else
        std::printf("ffplay: not found or did not play; no reference figure\n");
    return 0;
}
