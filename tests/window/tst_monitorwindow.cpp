// The monitor window, offscreen: curves from the samples, redrawn only while
// it shows, a restart, the legend, the pointer readout, its buttons.

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtTest>
#include <cmath>

#include "devicedata.h"
#include "monitorwindow.h"
#include "translation.h"

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
using namespace QtCharts;
#endif

namespace {

// Drives a MonitorWindow with made-up telemetry and reads the result back from its child widgets,
// which are found by chart title, series name, object name or button text. Those lookups use the
// English texts, so they depend on the language chosen in init. The usual path is show, feed,
// redraw, then a look at the series. Samples lie TickMs apart and the charts count in seconds, so
// an expected x is milliseconds / 1000.
constexpr qint64 TickMs = 50;

QChartView *viewTitled(MonitorWindow &window, const QString &title)
{
    for (QChartView *view : window.findChildren<QChartView *>()) {
        if (view->chart()->title() == title)
            return view;
    }
    return nullptr;
}

// An empty name finds the first unnamed series. The result is null when the chart or name is
// missing, or when the series is not a line.
QLineSeries *curveNamed(MonitorWindow &window, const QString &chartTitle, const QString &name)
{
    QChartView *view = viewTitled(window, chartTitle);
    if (!view)
        return nullptr;
    for (QAbstractSeries *series : view->chart()->series()) {
        if (series->name() == name)
            return qobject_cast<QLineSeries *>(series);
    }
    return nullptr;
}

// The carrier rolls one degree either way once a second; the gimbal holds.
void feed(MonitorWindow &window, int ticks, qint64 startMs = 0)
{
    for (int tick = 0; tick < ticks; ++tick) {
        // A later batch continues the time line through startMs: after 40 ticks (0 to 1950 ms) the
        // next one starts at 40 * 50 = 2000.
        const qint64 ms = startMs + tick * TickMs;
        DeviceData device{};
        // One cycle takes 20 samples, so 100 ticks cover five whole cycles.
        device.fcRoll = float(std::sin(2 * M_PI * double(ms) / 1000.0));
        device.gimbalPitch = -30;
        // Differs on each tick, so the value shown tells which sample it came from; it starts
        // again at 1000 with each call.
        device.sbusChannels[0] = qint16(1000 + tick);
        window.addSample(device, ms);
    }
}

} // namespace

class TestMonitorWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Built before the language is set: after a test that ended in Chinese, the new window has
        // to follow the switch for its English titles to be found.
        window = std::make_unique<MonitorWindow>();
        Translation::choose(true);
    }
    void cleanup() { window.reset(); }

    void showsTheSamples()
    {
        window->show();
        feed(*window, 100);
        window->redraw();
        QLineSeries *roll = curveNamed(*window, "Attitude", "Carrier roll");
        QVERIFY(roll);
        QCOMPARE(roll->count(), 100);
        // The last sample is tick 99: 99 * 50 = 4950 ms, drawn at 4.95 s.
        QCOMPARE(roll->at(99).x(), 99 * TickMs / 1000.0);
        QCOMPARE(curveNamed(*window, "Distance and target altitude", "Measured distance")->count(), 100);
        const auto *bars = qobject_cast<QBarSeries *>(viewTitled(*window, "S.BUS now")->chart()->series().value(0));
        // The bars hold the latest sample only: 1000 + 99.
        QCOMPARE(bars->barSets().value(0)->at(0), 1099.0);
        const QString stillness = window->findChild<QLabel *>("monitorStillness")->text();
        QVERIFY2(stillness.contains("carrier 0.50") && stillness.contains(" dB"), qPrintable(stillness));

        // The open window renames its charts and curves in place, with no redraw in between.
        Translation::choose(false);
        QVERIFY(viewTitled(*window, QString::fromUtf8("姿态")));
        QVERIFY(curveNamed(*window, QString::fromUtf8("姿态"), QString::fromUtf8("载机滚转")));
    }

    void hiddenWindowOnlyKeepsTheSamples()
    {
        feed(*window, 40);
        window->redraw();
        QCOMPARE(window->telemetry().size(), 40);
        // Samples fed while hidden only reach the ring buffers; the curves
        // catch up as the window shows.
        window->hide();
        feed(*window, 10, 40 * TickMs);
        QCOMPARE(window->telemetry().size(), 50);
        QLineSeries *roll = curveNamed(*window, "Attitude", "Carrier roll");
        const int drawnBefore = roll->count();
        // A bound, not a fixed count: it holds whether or not the redraw of the never shown window
        // drew its 40 samples.
        QVERIFY(drawnBefore < 50);
        window->show();
        // No redraw and no event loop run since show(), so showing must itself fill the curves.
        QCOMPARE(roll->count(), 50);
    }

    void restartStartsAfreshWithAMark()
    {
        window->show();
        feed(*window, 100);
        window->redraw();
        window->restart(6000);
        QCOMPARE(window->telemetry().size(), 0);
        QLineSeries *roll = curveNamed(*window, "Attitude", "Carrier roll");
        // The restart empties the curve at once, without waiting for a redraw.
        QCOMPARE(roll->count(), 0);
        // The mark: the one unnamed series, upright at the restart.
        QLineSeries *mark = curveNamed(*window, "Attitude", QString());
        QVERIFY(mark);
        QCOMPARE(mark->count(), 2);
        QCOMPARE(mark->at(0).x(), 6.0);
        QCOMPARE(mark->at(1).x(), 6.0);

        feed(*window, 20, 6000);
        window->redraw();
        QCOMPARE(roll->count(), 20);
        // Time is not set back to zero: the first new sample lies on the mark.
        QCOMPARE(roll->at(0).x(), 6.0);
    }

    void legendShowsAndHides()
    {
        window->show();
        feed(*window, 30);
        window->redraw();
        QChartView *sbus = viewTitled(*window, "S.BUS channels");
        QLineSeries *channel5 = curveNamed(*window, "S.BUS channels", "5");
        QVERIFY(!channel5->isVisible());
        QLegendMarker *marker = sbus->chart()->legend()->markers(channel5).value(0);
        // Qt Charts hides a marker along with its series by default; it must stay here, or the
        // curve could not be switched on again.
        QVERIFY(marker->isVisible());
        emit marker->clicked();
        QVERIFY(channel5->isVisible());
        // The curve is complete as soon as it appears: all 30 samples, though no redraw followed
        // the click.
        QCOMPARE(channel5->count(), 30);
        emit marker->clicked();
        QVERIFY(!channel5->isVisible());
        QVERIFY(marker->isVisible());
    }

    void readoutUnderThePointer()
    {
        window->show();
        feed(*window, 200);
        window->redraw();
        // A graphics view takes its mouse events on the viewport, so the move goes there;
        // sendEvent returns after delivery and the label can be read directly.
        QWidget *viewport = viewTitled(*window, "Attitude")->viewport();
        const QPoint centre = viewport->rect().center();
        QMouseEvent move(QEvent::MouseMove, centre, viewport->mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        const QString readout = window->findChild<QLabel *>("monitorReadout")->text();
        // The pitch is constant and can be compared in full at any time; the time and channel 1
        // vary with the point hit, so only their labels are checked.
        QVERIFY2(readout.startsWith("t = ") && readout.contains("Gimbal pitch -30.00") && readout.contains("CH1 "),
                 qPrintable(readout));
        // Channel 5 starts hidden, and the readout leaves it out.
        QVERIFY(!readout.contains("CH5 "));
    }

    void buttonsAskThroughTheDialog()
    {
        QTemporaryDir dir;
        QString answer = dir.filePath("telemetry.csv");
        // The answer is captured by reference: assigning a new path later changes what the next
        // dialog returns.
        window->setSaveDialog([&answer](QWidget *, const QString &, const QString &) { return answer; });
        QPushButton *record = nullptr;
        QPushButton *saveImage = nullptr;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->text() == QString::fromUtf8("Record…"))
                record = button;
            if (button->text() == "Save image")
                saveImage = button;
        }
        QVERIFY(record && saveImage);
        QSignalSpy asked(window.get(), &MonitorWindow::recordRequested);
        QSignalSpy stopped(window.get(), &MonitorWindow::recordStopRequested);
        record->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0][0].toString(), answer);
        // The click only asks; the button changes its role when the window is told that recording
        // runs.
        window->setRecording(true);
        QCOMPARE(record->text(), QStringLiteral("Stop recording"));
        record->click();
        QCOMPARE(stopped.size(), 1);
        // The second click asked for a stop and not for another recording.
        QCOMPARE(asked.size(), 1);

        window->show();
        feed(*window, 20);
        window->redraw();
        answer = dir.filePath("monitor.png");
        saveImage->click();
        // Loaded right after the click, so the image must be written by the time click() returns;
        // a missing or unreadable file gives a null image.
        QImage image(answer);
        QVERIFY(!image.isNull());
    }

    void linkHealthIsShown()
    {
        LinkHealth health;
        health.framesPerSecond = 59.5;
        health.retransmittedPercent = 12.25;
        health.checksumDrops = 3;
        health.roundTrip = LinkHealth::RoundTrip{4.5, 31};
        window->setLinkHealth(health);
        QStringList texts;
        for (QLabel *label : window->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains("59.5 /s"));
        // 12.25 lies exactly between the two, so either rounding is accepted.
        QVERIFY(texts.contains("12.2 %") || texts.contains("12.3 %"));
        // Matches a label's whole text, not a part of one.
        QVERIFY(texts.contains("3"));
        QVERIFY(texts.contains("4.5 / 31.0 ms"));
        QVERIFY(texts.contains(QString::fromUtf8("—"))); // never heard
    }

private:
    std::unique_ptr<MonitorWindow> window;
};

QTEST_MAIN(TestMonitorWindow)

#include "tst_monitorwindow.moc"
