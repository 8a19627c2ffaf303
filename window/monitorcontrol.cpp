/*
 * Feeds a monitor window and a recorder from the same stream of telemetry samples, all timed by
 * one clock that starts with the object. The window is made by open() and the recorder by
 * startRecording(), so either may be missing and is tested before use. The window asks for
 * recording through signals; the state is kept here and told back to it through setRecording().
 * Curves and recording do not depend on each other: a recording goes on while the window is
 * closed.
 */
#include "monitorcontrol.h"

#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

#include "controllerlink.h"
#include "monitorwindow.h"
#include "windowlog.h"
#include "windowtexts.h"

namespace {

constexpr const char *monitorButtonText = QT_TRANSLATE_NOOP("MonitorControl", "Monitor");
constexpr const char *recordOpenFailedText =
    QT_TRANSLATE_NOOP("MonitorControl", "Recording file %1 could not be opened: %2");
constexpr const char *recordWriteFailedText =
    QT_TRANSLATE_NOOP("MonitorControl", "Recording file %1 could not be written: %2");

const QString monitorGeometryKey = QStringLiteral("monitor_geometry");
constexpr int linkHealthIntervalMs = 1000;

} // namespace

MonitorControl::MonitorControl(QMainWindow &window, QSettings &settings, const ControllerLink &link)
    : QObject(&window), mainWindow(window), settings(settings), link(link), button(new QToolButton)
{
    // elapsed() is undefined on a timer that was not started, so this comes before any sample or
    // restart.
    clock.start();
    button->setObjectName(QStringLiteral("toolButton_Monitor"));
    button->setAutoRaise(true);
    button->setText(tr(monitorButtonText));
    // A plain QObject gets no language change of its own, so the button's event is watched
    // instead.
    button->installEventFilter(this);
    // The status bar becomes the button's parent and deletes it.
    window.statusBar()->addPermanentWidget(button);
    connect(button, &QToolButton::clicked, this, &MonitorControl::open);
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+M")), &window);
    connect(shortcut, &QShortcut::activated, this, &MonitorControl::open);
    connect(&linkHealthTimer, &QTimer::timeout, this, [this] {
        // The timer first starts in open(). The parameter link hides the member of that name,
        // hence this->link.
        if (monitorWindow)
            monitorWindow->setLinkHealth(this->link.linkHealth());
    });
}

MonitorControl::~MonitorControl() = default;

bool MonitorControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == button && event->type() == QEvent::LanguageChange)
        button->setText(tr(monitorButtonText));
    // The base class returns false, so the button still gets the event.
    return QObject::eventFilter(watched, event);
}

void MonitorControl::open()
{
    // The pointer turns null if the window is destroyed, so a new one is then made. The
    // connections stay inside this block: made at each opening, they would start one recording
    // several times.
    if (!monitorWindow) {
        monitorWindow = new MonitorWindow(&mainWindow);
        monitorWindow->setMainTitle(mainWindow.windowTitle());
        monitorWindow->restoreGeometry(settings.value(monitorGeometryKey).toByteArray());
        // A new window knows nothing of a recording already running or of the link's state.
        monitorWindow->setRecording(recording);
        monitorWindow->setLinkHealth(link.linkHealth());
        connect(monitorWindow, &MonitorWindow::recordRequested, this, &MonitorControl::startRecording);
        connect(monitorWindow, &MonitorWindow::recordStopRequested, this, &MonitorControl::stopRecording);
        linkHealthTimer.start(linkHealthIntervalMs);
    }
    monitorWindow->show();
    monitorWindow->raise();
    monitorWindow->activateWindow();
}

void MonitorControl::close()
{
    if (!monitorWindow)
        return;
    // Closing hides the window without deleting it, so its curves are there when it is opened
    // again.
    settings.setValue(monitorGeometryKey, monitorWindow->saveGeometry());
    settings.sync();
    monitorWindow->close();
}

void MonitorControl::addSample(const Telemetry &telemetry)
{
    // One reading serves both receivers. With a recording started at 5000 ms, a sample at 5100 ms
    // is plotted at 5100 and recorded at 100. The recorder also gets telemetry that is not
    // complete.
    const qint64 nowMs = clock.elapsed();
    // The curves start at the first real sample.
    if (monitorWindow && telemetry.complete())
        monitorWindow->addSample(telemetry.values, nowMs);
    if (recording)
        recorder->record(telemetry, nowMs - recordingStartMs);
}

void MonitorControl::restart()
{
    // The clock runs on, so times keep growing across the change and a running recording is not
    // disturbed.
    if (monitorWindow)
        monitorWindow->restart(clock.elapsed());
}

void MonitorControl::startRecording(const QString &path)
{
    // The recorder is kept for later recordings, so its failure signals are connected once.
    if (!recorder) {
        recorder = std::make_unique<TelemetryRecorder>();
        // The recorder reports from its writer thread; the report is shown
        // here. The console goes on without its recording.
        const auto reportFailure = [this](const char *text, const QString &error) {
            // The debug log is English whatever the window speaks.
            qCDebug(lcWindow).noquote() << QString::fromUtf8(text).arg(recordingPath, error);
            // The two-argument arg() fills both marks in one pass, so a "%2" within the path is
            // not taken for a mark.
            emit message(tr(text).arg(recordingPath, error));
            setRecording(false);
        };
        connect(recorder.get(), &TelemetryRecorder::openFailed, this,
                [reportFailure](const QString &error) { reportFailure(recordOpenFailedText, error); });
        connect(recorder.get(), &TelemetryRecorder::writeFailed, this,
                [reportFailure](const QString &error) { reportFailure(recordWriteFailedText, error); });
    }
    // Path and start time are set before open(), so that a failure report and the first sample
    // find the new ones.
    recordingPath = path;
    recordingStartMs = clock.elapsed();
    recorder->open(path);
    setRecording(true);
}

void MonitorControl::stopRecording()
{
    if (recorder)
        recorder->close();
    setRecording(false);
}

void MonitorControl::setRecording(bool on)
{
    // Kept here as well as in the window, since open() needs it for a window made later.
    recording = on;
    if (monitorWindow)
        monitorWindow->setRecording(on);
}
