// The stream preview against the simulated camera (gimbal-sim --camera,
// 1280x720 at 30 frames/s on loopback), beside ffplay on the same stream:
//   bench_preview [seconds]
// prints the delay from the camera's time stamp to the picture painted as
// the preview tells it (median, 95th percentile), the time from opening a
// preview to its first picture, the console's CPU share with one preview
// open, the intervals of a 50 ms timer of the GUI thread (the console's poll)
// with and without it, the time to pictures again after the camera restarts
// and ffplay's CPU share; then the delay from the time stamp to the picture
// on screen, read the same way for both players: grab_delay grabs each one's
// window off the X server. The preview shows its picture at 1:1, as ffplay
// does. Without a DISPLAY the bench starts an Xvfb of its own; without Xvfb
// both players paint offscreen and the delay on screen is left out.

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "previewwindow.h"

namespace {

const int timeoutMs = 15000;

// Why the bench cannot go on; thrown, so that the camera and the players
// stop on the way out.
struct Failure
{
    QString message;
};

[[noreturn]] void fail(const QString &message)
{
    throw Failure{message};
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

// Runs the event loop for `ms` as the console's own does: QTest::qWait
// sleeps 10 ms between its passes, which would hold back every picture.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done`, looked at every millisecond, or the timeout.
bool waitFor(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return done();
}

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
    runEventLoop(seconds * 1000);
    return intervals;
}

// An X server of the bench's own, on a display number Xvfb finds free; its
// screen holds the preview at 1:1 with its controls. Before the
// QApplication, which connects to it. False when Xvfb cannot start.
bool startVirtualDisplay()
{
    int numberPipe[2];
    if (pipe(numberPipe) != 0)
        return false;
    const pid_t server = fork();
    if (server == 0) {
        // It ends with the bench, however the bench ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(numberPipe[0]);
        // Xvfb's warnings (keymaps, fonts) say nothing about the figures.
        freopen("/dev/null", "w", stderr);
        const std::string numberFd = std::to_string(numberPipe[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", numberFd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    // Xvfb writes the number once it takes connections; nothing comes when
    // it fails.
    char number[16] = {};
    const ssize_t length = server > 0 ? read(numberPipe[0], number, sizeof number - 1) : -1;
    close(numberPipe[0]);
    if (length <= 0)
        return false;
    qputenv("DISPLAY", ':' + QByteArray(number, int(length)).trimmed());
    return true;
}

// How late a player's pictures were on screen, from grab_delay.
struct ScreenDelays
{
    std::vector<double> delays;
    int grabs = 0;
    double grabMs = 0;
    int unreadable = 0;
};

// Grabs the window named `title` for `seconds` in grab_delay, while this
// process's event loop keeps the preview painting; `region` is the
// picture's in the window, the whole window when null.
ScreenDelays delaysOnScreen(const QString &title, int seconds, const QRect &region = QRect())
{
    QStringList arguments = {title, QString::number(seconds)};
    if (!region.isNull())
        arguments << QString::number(region.x()) << QString::number(region.y()) << QString::number(region.width())
                  << QString::number(region.height());
    QProcess grabber;
    grabber.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Only the grabber's end wakes the event loop: a look every millisecond
    // would be work the console does not do.
    QEventLoop loop;
    QObject::connect(&grabber, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&grabber, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(seconds * 1000 + timeoutMs, &loop, &QEventLoop::quit);
    grabber.start(QStringLiteral(QC_GRAB_DELAY_PATH), arguments);
    loop.exec();
    if (grabber.state() != QProcess::NotRunning || grabber.exitStatus() != QProcess::NormalExit ||
        grabber.exitCode() != 0)
        fail(QStringLiteral("grab_delay did not read \"%1\"").arg(title));
    ScreenDelays result;
    for (const QByteArray &line : grabber.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.value(0) == "delay")
            result.delays.push_back(fields.value(1).toDouble());
        else if (fields.value(0) == "grabs") {
            result.grabs = fields.value(1).toInt();
            result.grabMs = fields.value(2).toDouble();
            result.unreadable = fields.value(3).toInt();
        }
    }
    return result;
}

// Resizes the preview so that its picture shows at the camera's size, as
// ffplay shows it: both paint as many pixels, and the band is read off the
// screen as drawn.
void showAtActualSize(PreviewWindow &preview)
{
    const QSize actual = preview.picture().size();
    preview.resize(preview.size() + actual - preview.pictureRect().size());
    if (!waitFor([&] { return preview.pictureRect().size() == actual; }))
        fail(QStringLiteral("the preview did not show its picture at %1x%2").arg(actual.width()).arg(actual.height()));
}

void printScreenDelays(const char *player, const ScreenDelays &screen)
{
    std::printf("  %-42s median %.0f ms, 95th percentile %.0f ms (%zu pictures; %d grabs of %.1f ms each, "
                "%d without a readable band)\n",
                player, percentile(screen.delays, 0.5), percentile(screen.delays, 0.95), screen.delays.size(),
                screen.grabs, screen.grabMs, screen.unreadable);
}

// Takes and prints the figures the top of this file names.
void measure(int seconds, bool onScreen)
{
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
    showAtActualSize(*preview);
    const size_t delaysBefore = preview->delays().size();
    const int paintedBefore = preview->picturesPainted();
    const double cpuBefore = processSeconds();
    QElapsedTimer wall;
    wall.start();
    const std::vector<double> previewPoll = pollIntervals(seconds);
    const double consoleCpu = (processSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000);
    const double paintedRate = (preview->picturesPainted() - paintedBefore) / (double(wall.elapsed()) / 1000);
    const std::vector<double> delays(preview->delays().begin() + long(delaysBefore), preview->delays().end());

    // The same preview read off the screen, its own figure meanwhile beside.
    std::optional<ScreenDelays> previewOnScreen;
    std::vector<double> delaysWhileGrabbed;
    if (onScreen) {
        const QRect screen = preview->windowHandle()->screen()->geometry();
        if (!screen.contains(preview->frameGeometry()))
            fail(QStringLiteral("the preview at 1:1 does not fit the %1x%2 screen: give a larger one (xvfb-run -a "
                                "-s \"-screen 0 1920x1080x24\") or no DISPLAY, for an Xvfb of the bench's own")
                     .arg(screen.width())
                     .arg(screen.height()));
        const size_t before = preview->delays().size();
        previewOnScreen = delaysOnScreen(preview->windowTitle(), seconds, preview->pictureRect());
        delaysWhileGrabbed.assign(preview->delays().begin() + long(before), preview->delays().end());
    }

    // The camera stops and comes back on its port.
    std::vector<double> restarts;
    for (int round = 0; round < 3; ++round) {
        camera.stop();
        waitFor([&] { return !preview->statusText().contains(QLatin1String("frames/s")); });
        runEventLoop(500);
        camera.start();
        QElapsedTimer sinceBack;
        sinceBack.start();
        const int painted = preview->picturesPainted();
        if (!waitFor([&] { return preview->picturesPainted() > painted; }))
            fail(QStringLiteral("no picture after the restart: %1").arg(preview->statusText()));
        restarts.push_back(double(sinceBack.elapsed()));
    }
    preview.reset();

    // The reference player on the same stream, its CPU over as long, then
    // its pictures off the screen over as long.
    const QString ffplayTitle = QStringLiteral("bench_preview ffplay");
    std::optional<double> ffplayCpu;
    std::optional<ScreenDelays> ffplayOnScreen;
    const QString ffplay = QStandardPaths::findExecutable(QStringLiteral("ffplay"));
    if (!ffplay.isEmpty()) {
        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!onScreen)
            environment.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        player.setProcessEnvironment(environment);
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(ffplay, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-an"),
                              QStringLiteral("-fflags"), QStringLiteral("nobuffer"), QStringLiteral("-flags"),
                              QStringLiteral("low_delay"), QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"),
                              QStringLiteral("-window_title"), ffplayTitle, camera.address});
        if (player.waitForStarted()) {
            runEventLoop(2000);
            const double before = processSeconds(player.processId());
            QElapsedTimer playing;
            playing.start();
            runEventLoop(seconds * 1000);
            const double after = processSeconds(player.processId());
            if (before >= 0 && after >= 0 && player.state() == QProcess::Running)
                ffplayCpu = (after - before) / (double(playing.elapsed()) / 1000);
            if (ffplayCpu && onScreen)
                ffplayOnScreen = delaysOnScreen(ffplayTitle, seconds);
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
        std::printf("ffplay -fflags nobuffer -flags low_delay CPU: %.1f %% of one core\n", *ffplayCpu * 100);
    else
        std::printf("ffplay: not found or did not play; no reference figure\n");
    if (!onScreen) {
        std::printf("delay on screen: not measured (no X display and no Xvfb to start)\n");
        return;
    }
    std::printf("delay, time stamp to picture on screen (each player's window grabbed off the X server, its band read; "
                "the grab's own time is included in both):\n");
    printScreenDelays("preview:", *previewOnScreen);
    std::printf("  %-42s median %.0f ms, 95th percentile %.0f ms (%zu pictures)\n",
                "the preview's own figure meanwhile:", percentile(delaysWhileGrabbed, 0.5),
                percentile(delaysWhileGrabbed, 0.95), delaysWhileGrabbed.size());
    if (ffplayOnScreen)
        printScreenDelays("ffplay -fflags nobuffer -flags low_delay:", *ffplayOnScreen);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool onScreen = !qEnvironmentVariableIsEmpty("DISPLAY") || startVirtualDisplay();
    // The window grabs need X: the console shows on it even in a Wayland session.
    qputenv("QT_QPA_PLATFORM", onScreen ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    try {
        measure(seconds, onScreen);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "bench_preview: %s\n", qPrintable(failure.message));
        return 1;
    }
    return 0;
}
