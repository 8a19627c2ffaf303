#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "linkhealth.h"
#include "telemetryseries.h"

struct DeviceData;

// The monitor: the latest minutes of the telemetry as curves (attitude of
// the gimbal and of the carrier, with the stillness figure above them;
// accelerations; S.BUS channels, also as bars of their current values;
// measured distance and target altitude) and the link health.
//
// Every sample goes into the ring buffers of TelemetrySeries at once; the
// curves are redrawn from them by a timer, at most ten times a second and
// only while the window is visible. Who shows the window feeds it, and owns
// the recording the "Record…" button asks for.
class MonitorWindow : public QWidget
{
    Q_OBJECT

public:
    // Asks for the path of a file to write; empty when the user cancelled.
    using SaveDialog = std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>;

    explicit MonitorWindow(QWidget *parent = nullptr);
    ~MonitorWindow() override;

    // One tick's telemetry; msSinceStart must not go backwards.
    void addSample(const DeviceData &device, qint64 msSinceStart);
    // Another controller: the curves start afresh, with a mark at that time.
    void restart(qint64 msSinceStart);
    void setLinkHealth(const LinkHealth &health);
    // The main window's title, which the monitor's title starts with.
    void setMainTitle(const QString &title);
    // Whether the recording asked for runs: the button then stops it.
    void setRecording(bool recording);
    void setSaveDialog(SaveDialog dialog);
    // What "Save image" writes: the plots and the link health, as PNG.
    bool saveImage(const QString &path);

    const TelemetrySeries &telemetry() const { return history; }
    // How often the timer redraws: at most every 100 ms, less often for a
    // longer span.
    int redrawIntervalMs() const { return redrawTimer.interval(); }
    // Draws the curves now from the latest samples (unless paused); the
    // timer calls it while the window is visible.
    void redraw();

signals:
    void recordRequested(const QString &path);
    void recordStopRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Its texts anew in the language chosen.
    void changeEvent(QEvent *event) override;

private:
    struct Widgets;

    void retranslate();

    void buildPlots();
    // Fills the shown curves for the span that ends at viewEndMs.
    void drawCurves();
    void drawBars();
    void showStillness();
    void showReadout(qint64 msSinceStart);
    void setCurveShown(int plot, int curve, bool shown);
    void askForRecording();
    void askForImage();

    TelemetrySeries history;
    std::unique_ptr<Widgets> ui;
    QTimer redrawTimer;
    SaveDialog saveDialog;
    QString mainTitle;
    bool recording = false;
    // Samples came since the last redraw.
    bool fresh = false;
    // The end of the span the curves show: the latest sample's time, but
    // held while paused.
    qint64 viewEndMs = 0;
};
