// How late a player's pictures are on screen, read off the X server as any
// player's would be (bench_preview runs it for the console and for ffplay):
//   grab_delay TITLE SECONDS [X Y WIDTH HEIGHT]
// finds the visible window named TITLE (xdotool search --name), grabs its
// picture (the whole window unless a region of it is given) over and over
// for SECONDS and reads the time stamp band of each grab. For each picture
// the first time a grab shows it, it prints "delay MS": the wall clock just
// after that grab less the picture's time stamp, so the grab's own time is
// in it. The picture the first grab finds is left out: it may have been on
// screen for a while. Last it prints "grabs COUNT MEDIAN_MS UNREADABLE": how
// many grabs, how long one took and how many showed no band to read.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "timestampband.h"

namespace {

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "grab_delay: %s\n", qPrintable(message));
    std::exit(1);
}

WId windowNamed(const QString &title)
{
    QProcess search;
    const QString exactly = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"), exactly});
    // --sync waits until the window is there; a player that never shows one
    // must not hold the benchmark.
    if (!search.waitForFinished(15000)) {
        search.kill();
        search.waitForFinished();
        fail(QStringLiteral("no window named \"%1\" (is xdotool installed?)").arg(title));
    }
    bool ok = false;
    const QString firstFound = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    const WId window = firstFound.toULongLong(&ok);
    if (!ok)
        fail(QStringLiteral("no window named \"%1\"").arg(title));
    return window;
}

} // namespace

int main(int argc, char *argv[])
{
    // A foreign window can only be grabbed from the X server itself.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 && arguments.size() != 7)
        fail(QStringLiteral("usage: grab_delay TITLE SECONDS [X Y WIDTH HEIGHT]"));
    const QString title = arguments[1];
    const int seconds = arguments[2].toInt();
    if (seconds <= 0)
        fail(QStringLiteral("SECONDS must be a positive number"));
    // -1 for the width and height: the whole window.
    QRect region(0, 0, -1, -1);
    if (arguments.size() == 7)
        region = QRect(arguments[3].toInt(), arguments[4].toInt(), arguments[5].toInt(), arguments[6].toInt());

    const WId window = windowNamed(title);
    QScreen *screen = QGuiApplication::primaryScreen();
    std::vector<qint64> grabNanos;
    std::optional<quint32> lastFrame;
    int unreadable = 0;
    QElapsedTimer grabbing;
    grabbing.start();
    while (grabbing.elapsed() < seconds * 1000LL) {
        const qint64 grabStart = grabbing.nsecsElapsed();
        const QPixmap grabbed = screen->grabWindow(window, region.x(), region.y(), region.width(), region.height());
        const quint32 grabbedAt = TimestampBand::nowMillis();
        grabNanos.push_back(grabbing.nsecsElapsed() - grabStart);
        if (grabbed.isNull())
            fail(QStringLiteral("the window \"%1\" cannot be grabbed").arg(title));
        const std::optional<TimestampBand::Stamp> stamp = TimestampBand::read(grabbed.toImage());
        if (!stamp) {
            ++unreadable;
            continue;
        }
        if (stamp->frame == lastFrame)
            continue;
        if (lastFrame) {
            if (const std::optional<int> delay = TimestampBand::delayMillis(*stamp, grabbedAt))
                std::printf("delay %d\n", *delay);
        }
        lastFrame = stamp->frame;
    }
    std::nth_element(grabNanos.begin(), grabNanos.begin() + long(grabNanos.size() / 2), grabNanos.end());
    std::printf("grabs %zu %.1f %d\n", grabNanos.size(), double(grabNanos[grabNanos.size() / 2]) / 1e6, unreadable);
    return 0;
}
