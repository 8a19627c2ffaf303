#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "monitorwindow.h"
#include "telemetryrecorder.h"

class ControllerLink;
class QMainWindow;
class QSettings;
class QToolButton;
struct DeviceData;

// The monitor window and the telemetry recording of the main window: the
// status-bar button and Ctrl+M that open the monitor, the samples of each
// tick, the link health once a second and the CSV recording.
class MonitorControl : public QObject
{
    Q_OBJECT

public:
    MonitorControl(QMainWindow &window, QSettings &settings, const ControllerLink &link);
    ~MonitorControl() override;

    // Made when first asked for: until then a tick costs the console nothing more.
    void open();
    // Saves where the monitor was and closes it.
    void close();
    // The monitor, once opened.
    MonitorWindow *monitor() const { return monitorWindow; }

    // The shown controller's telemetry of this tick.
    void addSample(const Telemetry &telemetry);
    // Another controller is shown: the curves start afresh.
    void restart();

    void startRecording(const QString &path);
    void stopRecording();

signals:
    // A text for the status bar.
    void message(const QString &text);

protected:
    // The button's text anew in the language chosen.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRecording(bool on);

    QMainWindow &mainWindow;
    QSettings &settings;
    const ControllerLink &link;
    QPointer<MonitorWindow> monitorWindow;
    QToolButton *button;
    // The time axis of the monitor and the recording.
    QElapsedTimer clock;
    QTimer linkHealthTimer;
    // Made for the first recording; writes on a thread of its own.
    std::unique_ptr<TelemetryRecorder> recorder;
    bool recording = false;
    QString recordingPath;
    qint64 recordingStartMs = 0;
};
