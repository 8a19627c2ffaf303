/*
 * Feeds live telemetry to a monitor window and a recording file, both timed by one clock. The
 * window is made on the first request, so methods here test the pointer first and a missing window
 * costs nothing. Recording runs with or without that window: the recording flag decides whether a
 * tick reaches the recorder, and setRecording keeps flag and window in step. setupMonitor has to
 * run first, since it starts the clock and makes the button that applyMonitorLanguage writes to.
 */
#include "mainwindow.h"

#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

#include "monitorwindow.h"
#include "telemetryrecorder.h"
#include "translate.h"
#include "windowlog.h"

namespace {

constexpr TextPair monitorButtonText{"监视", "Monitor"};
constexpr TextPair recordOpenFailedText{"无法打开记录文件%1：%2", "Recording file %1 could not be opened: %2"};
constexpr TextPair recordWriteFailedText{"无法写入记录文件%1：%2", "Recording file %1 could not be written: %2"};

const QString monitorGeometryKey = QStringLiteral("monitor_geometry");
constexpr int linkHealthIntervalMs = 1000;

} // namespace

void MainWindow::setupMonitor()
{
    telemetryClock.start();
    monitorButton = new QToolButton;
    monitorButton->setObjectName(QStringLiteral("toolButton_Monitor"));
    monitorButton->setAutoRaise(true);
    statusBar()->addPermanentWidget(monitorButton);
    connect(monitorButton, &QToolButton::clicked, this, &MainWindow::openMonitor);
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+M")), this);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::openMonitor);
    // Connected once here, while openMonitor starts the timer only when it makes the window, so
    // opening it again adds no second connection.
    connect(&linkHealthTimer, &QTimer::timeout, this, [this] {
        if (monitor)
            monitor->setLinkHealth(link.linkHealth());
    });
}

void MainWindow::applyMonitorLanguage(bool english)
{
    monitorButton->setText(monitorButtonText.pick(english));
    if (monitor)
        monitor->applyLanguage(english);
}

void MainWindow::openMonitor()
{
    // Made when first asked for: until then a tick costs the console nothing more.
    if (!monitor) {
        monitor = new MonitorWindow(this);
        monitor->applyLanguage(englishUi);
        monitor->setMainTitle(windowTitleText);
        monitor->restoreGeometry(settings->value(monitorGeometryKey).toByteArray());
        // The window may be made in the middle of a recording, when setRecording had no window to
        // tell.
        monitor->setRecording(recording);
        monitor->setLinkHealth(link.linkHealth());
        connect(monitor, &MonitorWindow::recordRequested, this, &MainWindow::startRecording);
        connect(monitor, &MonitorWindow::recordStopRequested, this, &MainWindow::stopRecording);
        linkHealthTimer.start(linkHealthIntervalMs);
    }
    monitor->show();
    monitor->raise();
    monitor->activateWindow();
}

void MainWindow::closeMonitor()
{
    if (!monitor)
        return;
    settings->setValue(monitorGeometryKey, monitor->saveGeometry());
    monitor->close();
}

void MainWindow::recordTelemetry()
{
    // Read once so that window and file get the same instant. With a recording started at 12000, a
    // tick at 12500 gives the window 12500 and the file 500.
    const qint64 nowMs = telemetryClock.elapsed();
    if (monitor)
        monitor->addSample(device(), nowMs);
    if (recording)
        recorder->record(device(), nowMs - recordingStartMs);
}

void MainWindow::restartMonitor()
{
    if (monitor)
        monitor->restart(telemetryClock.elapsed());
}

void MainWindow::startRecording(const QString &path)
{
    if (!recorder) {
        recorder = std::make_unique<TelemetryRecorder>();
        // The recorder reports from its writer thread; the report is shown
        // here. The console goes on without its recording.
        const auto reportFailure = [this](const TextPair &text, const QString &error) {
            qCDebug(lcWindow).noquote() << text.pick(true).arg(recordingPath, error);
            statusBar()->showMessage(text.pick(englishUi).arg(recordingPath, error));
            setRecording(false);
        };
        // With this window as context, a signal from the writer thread is queued to the window's
        // thread, where the status bar may be touched.
        connect(recorder.get(), &TelemetryRecorder::openFailed, this,
                [reportFailure](const QString &error) { reportFailure(recordOpenFailedText, error); });
        connect(recorder.get(), &TelemetryRecorder::writeFailed, this,
                [reportFailure](const QString &error) { reportFailure(recordWriteFailedText, error); });
    }
    recordingPath = path;
    recordingStartMs = telemetryClock.elapsed();
    // Opening reports failure by signal, not by a return value. The path is set before, because
    // the failure text reads it, and a queued failure runs after this method has returned, so its
    // setRecording(false) comes last.
    recorder->open(path);
    setRecording(true);
}

void MainWindow::stopRecording()
{
    if (recorder)
        recorder->close();
    setRecording(false);
}

void MainWindow::setRecording(bool on)
{
    recording = on;
    if (monitor)
        monitor->setRecording(on);
}
