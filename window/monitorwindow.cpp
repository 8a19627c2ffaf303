/*
 * Plots telemetry over time in four charts, with a bar chart of the channels, a stillness line, a
 * pointer readout and a link health table. Samples just go into the history and set a flag; a
 * timer that runs while the window is shown then moves the end of the view to the newest sample
 * and draws from the history. Pausing holds that end while samples still collect, so the span can
 * be changed on a held picture. Charts and curves are built from a table of specs, and texts are
 * filled in separately so that they can follow the language.
 */
#include "monitorwindow.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <array>
#include <cmath>
#include <limits>

#include "devicedata.h"
#include "windowtexts.h"

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
using namespace QtCharts;
#endif

namespace {

// Indexes both plotSpecs() and the plots built from it in the same order. The grid places the
// charts by these names, so a change of order must be made in both places.
enum PlotIndex { AttitudePlot, AccelerationPlot, SbusPlot, DistancePlot };

// What is fixed about one curve. The name is the untranslated text; retranslate() puts it through
// tr().
struct CurveSpec
{
    TelemetrySeries::Series series;
    const char *name;
    // Used once, when the plots are built; after that the line's own visibility holds the state.
    bool shownAtStart;
    // Drawn in a lighter shade of that curve's colour (the carrier's angle
    // beside the gimbal's); -1 for a colour of its own.
    int lighterShadeOf = -1;
};

// One chart with its curves. Texts are kept untranslated so that they can be looked up again when
// the language changes.
struct PlotSpec
{
    const char *title;
    const char *valueTitle;
    // The pointer readout: the curve's name after this, with this many decimals.
    const char *readoutPrefix;
    // With prefix "CH" and 0 decimals, channel 3 at 1500 reads "CH3 1500".
    int decimals;
    QVector<CurveSpec> curves;
};

// Short, so that thirteen fit in a row of the legend.
const char *const ChannelNames[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"};
// The channel loop below indexes ChannelNames up to this count, so a mismatch must stop the build
// rather than read past the end.
static_assert(std::size(ChannelNames) == livedisplay::ShownSbusChannels);
// The sticks most often looked at; the legend shows the others.
constexpr int SbusChannelsShownAtStart = 4;

// In PlotIndex order.
const QVector<PlotSpec> &plotSpecs()
{
    // Built on first use and constant from then on. Each plot keeps a pointer to its spec, so the
    // table must neither move nor change.
    static const QVector<PlotSpec> specs = [] {
        using S = TelemetrySeries;
        // The trailing number of a carrier curve is the index of a gimbal curve in the same list.
        // It must name an earlier curve, since that one's colour is read while the later one is
        // being built.
        QVector<PlotSpec> built = {
            {QT_TRANSLATE_NOOP("MonitorWindow", "Attitude"),
             QT_TRANSLATE_NOOP("MonitorWindow", "Angle (°)"),
             "",
             2,
             {{S::GimbalRoll, QT_TRANSLATE_NOOP("MonitorWindow", "Gimbal roll"), true},
              {S::GimbalPitch, QT_TRANSLATE_NOOP("MonitorWindow", "Gimbal pitch"), true},
              {S::GimbalYaw, QT_TRANSLATE_NOOP("MonitorWindow", "Gimbal yaw"), true},
              {S::CarrierRoll, QT_TRANSLATE_NOOP("MonitorWindow", "Carrier roll"), true, 0},
              {S::CarrierPitch, QT_TRANSLATE_NOOP("MonitorWindow", "Carrier pitch"), true, 1},
              {S::CarrierYaw, QT_TRANSLATE_NOOP("MonitorWindow", "Carrier yaw"), true, 2}}},
            {QT_TRANSLATE_NOOP("MonitorWindow", "Accelerations"),
             QT_TRANSLATE_NOOP("MonitorWindow", "Acceleration"),
             "",
             2,
             {{S::AccelerationNorth, QT_TRANSLATE_NOOP("MonitorWindow", "Acc_N"), true},
              {S::AccelerationEast, QT_TRANSLATE_NOOP("MonitorWindow", "Acc_E"), true},
              {S::AccelerationUp, QT_TRANSLATE_NOOP("MonitorWindow", "Acc_U"), true}}},
            {QT_TRANSLATE_NOOP("MonitorWindow", "S.BUS channels"),
             QT_TRANSLATE_NOOP("MonitorWindow", "Channel value"),
             "CH",
             0,
             {}},
            {QT_TRANSLATE_NOOP("MonitorWindow", "Distance and target altitude"),
             QT_TRANSLATE_NOOP("MonitorWindow", "Metres (m)"),
             "",
             2,
             {{S::MeasuredDistance, QT_TRANSLATE_NOOP("MonitorWindow", "Measured distance"), true},
              {S::TargetAltitude, QT_TRANSLATE_NOOP("MonitorWindow", "Target altitude"), true}}},
        };
        // Relies on the channel series being numbered consecutively from FirstSbus. Channel 0
        // becomes the curve "1", shown at the start; channel 4 becomes "5", hidden until its
        // legend entry is clicked.
        for (int channel = 0; channel < livedisplay::ShownSbusChannels; ++channel) {
            built[SbusPlot].curves.append({S::Series(S::FirstSbus + channel),
                                           ChannelNames[channel],
                                           channel < SbusChannelsShownAtStart});
        }
        return built;
    }();
    return specs;
}

constexpr const char *WindowTitle = QT_TRANSLATE_NOOP("MonitorWindow", "Monitor");
constexpr const char *TimeTitle = QT_TRANSLATE_NOOP("MonitorWindow", "Time (s)");
constexpr const char *SpanLabel = QT_TRANSLATE_NOOP("MonitorWindow", "Span");

// The time spans offered, in the order of the span box. The time axis has a
// tick at every multiple of tickSeconds. A longer span is redrawn less often:
// its curves move by a pixel in about that time, and each redraw costs more.
struct SpanChoice
{
    int seconds;
    int tickSeconds;
    int redrawMs;
    const char *name;
};
// The span box's index selects an entry here, and the first one also sets the starting ticks and
// timer. The last takes its length from TelemetrySeries but has a fixed label, so the two must be
// kept in step.
constexpr SpanChoice Spans[] = {
    {10, 2, 100, QT_TRANSLATE_NOOP("MonitorWindow", "10 s")},
    {60, 10, 250, QT_TRANSLATE_NOOP("MonitorWindow", "60 s")},
    {TelemetrySeries::SpanSeconds, 60, 1000, QT_TRANSLATE_NOOP("MonitorWindow", "5 min")},
};
constexpr const char *PauseText = QT_TRANSLATE_NOOP("MonitorWindow", "Pause");
constexpr const char *SaveImageText = QT_TRANSLATE_NOOP("MonitorWindow", "Save image");
constexpr const char *ImageFailedText = QT_TRANSLATE_NOOP("MonitorWindow", "Could not save the image: %1");
constexpr const char *RecordText = QT_TRANSLATE_NOOP("MonitorWindow", "Record…");
constexpr const char *RecordCaption = QT_TRANSLATE_NOOP("MonitorWindow", "Record telemetry");
constexpr const char *StopRecordText = QT_TRANSLATE_NOOP("MonitorWindow", "Stop recording");
constexpr const char *BarsTitle = QT_TRANSLATE_NOOP("MonitorWindow", "S.BUS now");
constexpr const char *BarsAxisTitle = QT_TRANSLATE_NOOP("MonitorWindow", "Channel");
constexpr const char *LinkTitle = QT_TRANSLATE_NOOP("MonitorWindow", "Link health");
// In the order of the values listed in setLinkHealth(). The array sizes follow this list, but
// nothing checks that the order agrees.
constexpr const char *LinkNames[] = {
    QT_TRANSLATE_NOOP("MonitorWindow", "Frames received"),
    QT_TRANSLATE_NOOP("MonitorWindow", "Requests retransmitted"),
    QT_TRANSLATE_NOOP("MonitorWindow", "Dropped for checksum"),
    QT_TRANSLATE_NOOP("MonitorWindow", "Dropped for length"),
    QT_TRANSLATE_NOOP("MonitorWindow", "Round trip, median / worst (last 20)"),
    QT_TRANSLATE_NOOP("MonitorWindow", "Since last heard"),
};
constexpr const char *StillnessUnmeasured = QT_TRANSLATE_NOOP("MonitorWindow", "Stillness (10 s): too few samples");
constexpr const char *StillnessText =
    QT_TRANSLATE_NOOP("MonitorWindow", "Stillness (10 s): gimbal %1° RMS, carrier %2° RMS, ratio %3");
constexpr const char *CarrierStillText = QT_TRANSLATE_NOOP("MonitorWindow", "— (carrier still)");

// Stands for a value that is not there, as opposed to a measured 0.
const QString NoValue = QStringLiteral("—");

// A curve is thinned out to two points for every ColumnPixels of the plot's
// width: a chart's cost grows with its points. At least MinimumColumns,
// whatever the plot's size right now.
constexpr int ColumnPixels = 2;
// A chart not yet laid out may report almost no width; this still allows 300 points.
constexpr int MinimumColumns = 150;

// The samples from index first up to end as chart points (seconds, value).
// More samples than twice the columns: each column keeps its lowest and its
// highest sample, in time order, so that a spike stays visible.
QVector<QPointF> curvePoints(const TelemetrySeries &history, TelemetrySeries::Series series, int first, int end,
                             int columns)
{
    // end is exclusive. With end equal to first, the result is empty.
    const int count = end - first;
    const auto point = [&](int index) {
        return QPointF(double(history.timeAt(index)) / 1000.0, history.valueAt(series, index));
    };
    QVector<QPointF> points;
    // With 150 columns, up to 300 samples are drawn as they are; thinning them would save nothing.
    if (count <= 2 * columns) {
        points.reserve(count);
        for (int index = first; index < end; ++index)
            points.append(point(index));
        return points;
    }
    points.reserve(2 * columns);
    for (int column = 0; column < columns; ++column) {
        // One column's stop is the next one's begin, so no sample is skipped or used twice. With
        // 1000 samples in 150 columns, column 0 takes indices 0 to 5 and column 1 takes 6 to 12.
        // There are more than two samples per column on average, so no column is empty. The
        // product is formed in 64 bits to keep it from overflowing.
        const int begin = first + int(qint64(count) * column / columns);
        const int stop = first + int(qint64(count) * (column + 1) / columns);
        int lowest = begin;
        int highest = begin;
        for (int index = begin + 1; index < stop; ++index) {
            const double value = history.valueAt(series, index);
            // Strict comparisons keep the first of equal values, so in a flat column both indices
            // stay at begin and one point is drawn instead of two.
            if (value < history.valueAt(series, lowest))
                lowest = index;
            if (value > history.valueAt(series, highest))
                highest = index;
        }
        points.append(point(qMin(lowest, highest)));
        if (lowest != highest)
            points.append(point(qMax(lowest, highest)));
    }
    return points;
}

// 1, 2 or 5 times a power of ten, at least `least`.
double roundStep(double least)
{
    // least must be above 0 for the logarithm. For 3 the power is 1, and the first factor that
    // reaches it gives 5; for 0.3 the power is 0.1 and the result 0.5.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= least)
            return factor * power;
    }
    // Reached when even five times the power is too small: for 70 the power is 10, 50 falls short,
    // and the result is 100.
    return 10 * power;
}

// Ticks at whole multiples of the interval however the range moves.
void useDynamicTicks(QValueAxis *axis, double interval)
{
    axis->setTickInterval(interval);
    // Dynamic ticks sit at the anchor plus multiples of the interval instead of dividing the range
    // evenly, so the time labels travel with the curves.
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setLabelFormat(QStringLiteral("%g"));
}

// Each tick has a label, a text document of its own, made and dropped as
// the ticks change: never more of them than the new range needs, not even
// for a moment between setting the range and the interval.
void setAxis(QValueAxis *axis, double min, double max, double interval)
{
    // From a 10 s range with 2 s ticks to 60 s with 10 s ticks, the interval goes first; otherwise
    // 60 s would briefly carry about 30 ticks. On the way back the range goes first, for the same
    // reason.
    if (interval >= axis->tickInterval()) {
        axis->setTickInterval(interval);
        axis->setRange(min, max);
    } else {
        axis->setRange(min, max);
        axis->setTickInterval(interval);
    }
}

// Keeps the axis while [low, high] fits in it and fills a third of it, for
// a new range makes the chart lay out again; otherwise a range with some
// air, on round numbers.
void fitAxis(QValueAxis *axis, double low, double high)
{
    // drawCurves() leaves low above high when no point was drawn; the axis then shows 0 to 1.
    if (low > high) {
        low = 0;
        high = 1;
    }
    // On an axis from 0 to 30, values from 5 to 15 keep it, as three times 10 reaches 30. Values
    // from 5 to 12 give just 21, so the axis is fitted anew.
    if (low >= axis->min() && high <= axis->max() && 3 * (high - low) >= axis->max() - axis->min())
        return;
    // At least 0.5, so that a flat curve still gets a range with some height and roundStep() an
    // argument above 0.
    const double margin = qMax((high - low) * 0.1, 0.5);
    // Values that cannot be negative keep the axis at 0 or above.
    const double bottom = low >= 0 ? qMax(0.0, low - margin) : low - margin;
    // Aims at about five steps. For 0 to 10 the margin is 1 and bottom stays 0; 11 / 5 = 2.2
    // rounds up to a step of 5, and the axis runs from 0 to 15.
    const double step = roundStep((high + margin - bottom) / 5);
    setAxis(axis, std::floor(bottom / step) * step, std::ceil((high + margin) / step) * step, step);
}

QPointF pointerPosition(const QMouseEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 replaced localPos() with position(); both are relative to the widget that got the
    // event.
    return event->position();
#else
    return event->localPos();
#endif
}

} // namespace

// The parts of the window, defined here so that the header needs none of the chart types. The
// pointers do not own: once placed, the objects belong to their parent widget, chart or view, and
// destroying this struct deletes none of them.
struct MonitorWindow::Widgets
{
    struct Curve
    {
        CurveSpec spec;
        QLineSeries *line;
    };
    struct Plot
    {
        // Points into the static table of plotSpecs(), which outlives any window.
        const PlotSpec *spec;
        QChart *chart;
        QChartView *view;
        QValueAxis *time;
        QValueAxis *values;
        QLineSeries *restartMark;
        // In the order of the spec's curves; lighterShadeOf and the legend's click handlers index
        // into it.
        std::vector<Curve> curves;
    };

    QLabel *spanLabel = new QLabel;
    QComboBox *span = new QComboBox;
    QPushButton *pause = new QPushButton;
    QLabel *note = new QLabel;
    QPushButton *saveImage = new QPushButton;
    QPushButton *record = new QPushButton;
    // Everything "Save image" takes.
    QWidget *plotArea = new QWidget;
    QLabel *stillness = new QLabel;
    QLabel *readout = new QLabel;
    // Filled by buildPlots() and not resized afterwards, so the indices held by the click handlers
    // stay valid.
    std::vector<Plot> plots;
    QChart *barChart = new QChart;
    QBarSet *bars = new QBarSet(QStringLiteral("S.BUS"));
    QBarCategoryAxis *barChannels = new QBarCategoryAxis;
    QValueAxis *barValues = new QValueAxis;
    QGroupBox *linkBox = new QGroupBox;
    // Names are kept apart from the values, so that a language change rewrites the names and
    // leaves the figures alone.
    std::array<QLabel *, std::size(LinkNames)> linkNames{};
    std::array<QLabel *, std::size(LinkNames)> linkValues{};
};

// Widgets are built without texts, then laid out and connected, and retranslate() fills in the
// texts at the end, when all of them exist. The save dialog is a replaceable function that returns
// an empty path when the user cancels.
MonitorWindow::MonitorWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Widgets>()),
      saveDialog([](QWidget *dialogParent, const QString &caption, const QString &filter) {
          // The user's Documents folder rather than the working folder, which
          // may be the program's own under Program Files.
          return QFileDialog::getSaveFileName(dialogParent, caption,
                                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                              filter);
      })
{
    setObjectName(QStringLiteral("monitorWindow"));
    ui->stillness->setObjectName(QStringLiteral("monitorStillness"));
    ui->readout->setObjectName(QStringLiteral("monitorReadout"));
    ui->pause->setCheckable(true);
    // Empty entries give the box its indices; retranslate() names them. Adding the first one
    // selects it, which runs no handler because the signal is connected further down.
    for (size_t i = 0; i < std::size(Spans); ++i)
        ui->span->addItem(QString());

    auto *tools = new QHBoxLayout;
    tools->addWidget(ui->spanLabel);
    tools->addWidget(ui->span);
    tools->addWidget(ui->pause);
    tools->addStretch();
    tools->addWidget(ui->note);
    tools->addWidget(ui->saveImage);
    tools->addWidget(ui->record);

    // Must come before the grid below, which takes the chart views out of ui->plots.
    buildPlots();

    auto *linkForm = new QFormLayout(ui->linkBox);
    for (size_t i = 0; i < std::size(LinkNames); ++i) {
        ui->linkNames[i] = new QLabel;
        ui->linkValues[i] = new QLabel(NoValue);
        linkForm->addRow(ui->linkNames[i], ui->linkValues[i]);
    }

    auto *barView = new QChartView(ui->barChart);
    auto *grid = new QGridLayout(ui->plotArea);
    grid->addWidget(ui->stillness, 0, 0);
    grid->addWidget(ui->plots[AttitudePlot].view, 1, 0);
    grid->addWidget(ui->plots[AccelerationPlot].view, 1, 1);
    grid->addWidget(ui->plots[SbusPlot].view, 2, 0);
    grid->addWidget(barView, 2, 1);
    grid->addWidget(ui->plots[DistancePlot].view, 3, 0);
    grid->addWidget(ui->linkBox, 3, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(ui->plotArea, 1);
    layout->addWidget(ui->readout);

    // Matches the span selected at first. The timer is not started here but in showEvent().
    redrawTimer.setInterval(Spans[0].redrawMs);
    connect(&redrawTimer, &QTimer::timeout, this, &MonitorWindow::redraw);
    connect(ui->span, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int span) {
        // The curves are drawn at once, and in a pause too: the view's end stays where it is and
        // just the span before it changes.
        redrawTimer.setInterval(Spans[span].redrawMs);
        drawCurves();
    });
    connect(ui->pause, &QPushButton::toggled, this, [this](bool paused) {
        if (!paused) {
            // Without the flag, redraw() would return early if no sample had come during the
            // pause. With it the view catches up at once rather than at the next timer tick.
            fresh = true;
            redraw();
        }
    });
    connect(ui->saveImage, &QPushButton::clicked, this, &MonitorWindow::askForImage);
    connect(ui->record, &QPushButton::clicked, this, &MonitorWindow::askForRecording);

    retranslate();
    resize(1200, 900);
}

// Out of line, where Widgets is complete.
MonitorWindow::~MonitorWindow() = default;

void MonitorWindow::buildPlots()
{
    // The finished plots go into ui->plots first; a second loop then connects the legends and sets
    // visibility, since setCurveShown() finds its curve through that vector.
    for (const PlotSpec &spec : plotSpecs()) {
        Widgets::Plot plot{&spec, new QChart, nullptr, new QValueAxis, new QValueAxis, new QLineSeries, {}};
        plot.view = new QChartView(plot.chart);
        plot.chart->legend()->setAlignment(Qt::AlignBottom);
        plot.chart->addAxis(plot.time, Qt::AlignBottom);
        plot.chart->addAxis(plot.values, Qt::AlignLeft);
        useDynamicTicks(plot.time, Spans[0].tickSeconds);
        // A starting value for setAxis(), which compares the new interval with the current one.
        useDynamicTicks(plot.values, 1);
        for (const CurveSpec &curveSpec : spec.curves) {
            auto *line = new QLineSeries;
            // Joining the chart comes first: a series can be attached only to axes of its own
            // chart, and this is also where the theme gives the line its colour, which a lighter
            // shade is taken from.
            plot.chart->addSeries(line);
            line->attachAxis(plot.time);
            line->attachAxis(plot.values);
            if (curveSpec.lighterShadeOf >= 0)
                line->setColor(plot.curves[size_t(curveSpec.lighterShadeOf)].line->color().lighter(140));
            plot.curves.push_back({curveSpec, line});
        }
        // A dashed upright line where the controller changed.
        plot.restartMark->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        plot.chart->addSeries(plot.restartMark);
        plot.restartMark->attachAxis(plot.time);
        plot.restartMark->attachAxis(plot.values);
        // The mark is a series like the curves, so the legend would list it as well.
        plot.chart->legend()->markers(plot.restartMark).value(0)->setVisible(false);
        // Without tracking, moves are reported just while a button is held. Both this and the
        // filter go on the viewport, since that is where a scroll area's mouse events arrive.
        plot.view->viewport()->setMouseTracking(true);
        plot.view->viewport()->installEventFilter(this);
        ui->plots.push_back(std::move(plot));
    }
    for (int p = 0; p < int(ui->plots.size()); ++p) {
        const Widgets::Plot &plot = ui->plots[size_t(p)];
        for (int c = 0; c < int(plot.curves.size()); ++c) {
            QLineSeries *line = plot.curves[size_t(c)].line;
            // The handler reads the visibility when clicked, so every click turns the curve's
            // state over.
            connect(plot.chart->legend()->markers(line).value(0), &QLegendMarker::clicked, this,
                    [this, p, c, line] { setCurveShown(p, c, !line->isVisible()); });
            setCurveShown(p, c, plot.curves[size_t(c)].spec.shownAtStart);
        }
    }

    auto *barSeries = new QBarSeries;
    for (int channel = 0; channel < livedisplay::ShownSbusChannels; ++channel) {
        // drawBars() replaces values by index, so all the bars must exist beforehand.
        ui->bars->append(0);
        ui->barChannels->append(QString::number(channel + 1));
    }
    barSeries->append(ui->bars);
    barSeries->setLabelsVisible(true);
    barSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    ui->bars->setLabelColor(Qt::black);
    ui->barChart->addSeries(barSeries);
    ui->barChart->addAxis(ui->barChannels, Qt::AlignBottom);
    ui->barChart->addAxis(ui->barValues, Qt::AlignLeft);
    useDynamicTicks(ui->barValues, 1);
    barSeries->attachAxis(ui->barChannels);
    barSeries->attachAxis(ui->barValues);
    ui->barChart->legend()->hide();
}

// Shows or hides one curve and dims or restores its legend entry. Both indices must be valid,
// since neither is checked.
void MonitorWindow::setCurveShown(int plot, int curve, bool shown)
{
    Widgets::Plot &target = ui->plots[size_t(plot)];
    QLineSeries *line = target.curves[size_t(curve)].line;
    line->setVisible(shown);
    // A hidden series hides its marker too: keep it, dimmed, to show again.
    QLegendMarker *marker = target.chart->legend()->markers(line).value(0);
    marker->setVisible(true);
    const qreal alpha = shown ? 1.0 : 0.35;
    QColor label = marker->labelBrush().color();
    label.setAlphaF(alpha);
    marker->setLabelBrush(label);
    // The swatch is taken from the line's own colour, so dimming it leaves the line unchanged and
    // can be undone.
    QColor swatch = line->color();
    swatch.setAlphaF(alpha);
    marker->setBrush(swatch);
    // A hidden curve is skipped when drawing, so one shown again has old points until this runs.
    // The value axis also has to be fitted to the curves now visible.
    drawCurves();
}

// Does no drawing, so samples may come faster than the chart is redrawn, or while the window is
// hidden. The time must come from the same clock as that given to restart().
void MonitorWindow::addSample(const DeviceData &device, qint64 msSinceStart)
{
    history.append(device, msSinceStart);
    fresh = true;
}

void MonitorWindow::restart(qint64 msSinceStart)
{
    history.restart(msSinceStart);
    // Draws directly instead of through redraw(), so that the change of controller shows even in a
    // pause. The readout is cleared because it described a sample from before.
    viewEndMs = msSinceStart;
    ui->readout->clear();
    drawCurves();
    drawBars();
    showStillness();
}

void MonitorWindow::redraw()
{
    // The flag stays set in a pause, so what came meanwhile is still known to be undrawn.
    if (ui->pause->isChecked() || !fresh)
        return;
    fresh = false;
    // With an empty history the end of the view stays where restart() or its initial value put it.
    if (history.size() > 0)
        viewEndMs = history.timeAt(history.size() - 1);
    drawCurves();
    drawBars();
    showStillness();
}

void MonitorWindow::drawCurves()
{
    // The index is -1 when nothing is selected; the first span is used then.
    const SpanChoice &span = Spans[qMax(0, ui->span->currentIndex())];
    const qint64 fromMs = viewEndMs - span.seconds * qint64(1000);
    // For a view ending at 60000 ms with the 10 s span, this is the first sample from 50000 ms on.
    const int first = history.firstIndexFrom(fromMs);
    // While paused, samples after the held end are not drawn.
    const int end = history.firstIndexFrom(viewEndMs + 1);
    const std::optional<qint64> restartMs = history.restartTime();
    for (Widgets::Plot &plot : ui->plots) {
        setAxis(plot.time, double(fromMs) / 1000.0, double(viewEndMs) / 1000.0, span.tickSeconds);
        // A plot 800 pixels wide gets 400 columns and so at most 800 points per curve.
        const int columns = qMax(MinimumColumns, int(plot.chart->plotArea().width()) / ColumnPixels);
        // Start values that any sample replaces. If none does, low stays above high, and fitAxis()
        // takes that as no data.
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (Widgets::Curve &curve : plot.curves) {
            // Leaves hidden curves out of the range too, so that they do not flatten the visible
            // ones.
            if (!curve.line->isVisible())
                continue;
            const QVector<QPointF> points = curvePoints(history, curve.spec.series, first, end, columns);
            for (const QPointF &point : points) {
                low = qMin(low, point.y());
                high = qMax(high, point.y());
            }
            // Replacing all points in one call updates the chart once instead of once per point.
            curve.line->replace(points);
        }
        fitAxis(plot.values, low, high);
        // Comes after fitAxis(), because the mark spans the fitted range from bottom to top. Once
        // the restart has left the view on the left, the mark is removed.
        if (restartMs && *restartMs >= fromMs) {
            const double x = double(*restartMs) / 1000.0;
            plot.restartMark->replace(QVector<QPointF>{{x, plot.values->min()}, {x, plot.values->max()}});
        } else {
            plot.restartMark->clear();
        }
    }
}

void MonitorWindow::drawBars()
{
    // The last sample inside the view, so the bars hold still with the curves in a pause. It is -1
    // when there is none, and the bars then drop to 0.
    const int latest = history.firstIndexFrom(viewEndMs + 1) - 1;
    // Starting both at 0 keeps the foot of the bars on the axis, even when all values lie well
    // above it.
    double low = 0;
    double high = 0;
    for (int channel = 0; channel < livedisplay::ShownSbusChannels; ++channel) {
        const auto series = TelemetrySeries::Series(TelemetrySeries::FirstSbus + channel);
        const double value = latest < 0 ? 0 : history.valueAt(series, latest);
        ui->bars->replace(channel, value);
        low = qMin(low, value);
        high = qMax(high, value);
    }
    fitAxis(ui->barValues, low, high);
}

void MonitorWindow::showStillness()
{
    const Stillness still = history.stillness();
    // Tested first, so that figures from too few samples are not shown.
    if (!still.measured()) {
        ui->stillness->setText(tr(StillnessUnmeasured));
        return;
    }
    // The ratio may be absent although the stillness was measured; a text then takes its place in
    // the same sentence.
    const QString ratio = still.ratioDb ? QStringLiteral("%1 dB").arg(*still.ratioDb, 0, 'f', 1)
                                        : tr(CarrierStillText);
    ui->stillness->setText(tr(StillnessText)
                               .arg(still.gimbalRmsDeg, 0, 'f', 3)
                               .arg(still.carrierRmsDeg, 0, 'f', 3)
                               .arg(ratio));
}

// Writes the values of the visible curves of all four plots at one moment, whichever plot the
// pointer is over.
void MonitorWindow::showReadout(qint64 msSinceStart)
{
    if (history.size() == 0) {
        ui->readout->clear();
        return;
    }
    // The sample nearest to the pointer.
    int index = qMin(history.firstIndexFrom(msSinceStart), history.size() - 1);
    // With samples at 1000 and 1100 ms and the pointer at 1040, the search finds 1100; 40 is less
    // than 60, so it steps back to 1000. A tie at 1050 keeps the later one. Right of the newest
    // sample, the limit above has already chosen that one.
    if (index > 0 && msSinceStart - history.timeAt(index - 1) < history.timeAt(index) - msSinceStart)
        --index;
    QStringList parts{QStringLiteral("t = %1 s").arg(double(history.timeAt(index)) / 1000.0, 0, 'f', 2)};
    for (const Widgets::Plot &plot : ui->plots) {
        for (const Widgets::Curve &curve : plot.curves) {
            if (curve.line->isVisible()) {
                parts << QStringLiteral("%1%2 %3").arg(
                    QLatin1String(plot.spec->readoutPrefix), curve.line->name(),
                    QString::number(history.valueAt(curve.spec.series, index), 'f', plot.spec->decimals));
            }
        }
    }
    ui->readout->setText(parts.join(QStringLiteral("   ")));
}

void MonitorWindow::setLinkHealth(const LinkHealth &health)
{
    const auto decimal = [](double value) { return QString::number(value, 'f', 1); };
    // In the order of LinkNames. Round trip and time since last heard may be absent and then show
    // a dash; 1500 ms since last heard reads "1.5 s".
    const std::array<QString, std::size(LinkNames)> values = {
        decimal(health.framesPerSecond) + QStringLiteral(" /s"),
        decimal(health.retransmittedPercent) + QStringLiteral(" %"),
        QString::number(health.checksumDrops),
        QString::number(health.lengthDrops),
        health.roundTrip ? QStringLiteral("%1 / %2 ms").arg(decimal(health.roundTrip->medianMs),
                                                            decimal(health.roundTrip->worstMs))
                         : NoValue,
        health.msSinceHeard ? decimal(double(*health.msSinceHeard) / 1000.0) + QStringLiteral(" s") : NoValue,
    };
    for (size_t i = 0; i < values.size(); ++i)
        ui->linkValues[i]->setText(values[i]);
}

void MonitorWindow::retranslate()
{
    // Without a main title this is just "Monitor"; with one, the title and a dash come before it.
    setWindowTitle(mainTitle.isEmpty() ? tr(WindowTitle)
                                        : mainTitle + QStringLiteral(" – ") + tr(WindowTitle));
    ui->spanLabel->setText(tr(SpanLabel));
    for (int i = 0; i < int(std::size(Spans)); ++i)
        ui->span->setItemText(i, tr(Spans[i].name));
    ui->pause->setText(tr(PauseText));
    ui->saveImage->setText(tr(SaveImageText));
    // The button's text depends on the state, so a language change during a recording must keep
    // the stop text.
    ui->record->setText(tr(recording ? StopRecordText : RecordText));
    for (Widgets::Plot &plot : ui->plots) {
        plot.chart->setTitle(tr(plot.spec->title));
        plot.time->setTitleText(tr(TimeTitle));
        plot.values->setTitleText(tr(plot.spec->valueTitle));
        // The legend and the pointer readout both take their names from here.
        for (Widgets::Curve &curve : plot.curves)
            curve.line->setName(tr(curve.spec.name));
    }
    ui->barChart->setTitle(tr(BarsTitle));
    ui->barChannels->setTitleText(tr(BarsAxisTitle));
    ui->linkBox->setTitle(tr(LinkTitle));
    for (size_t i = 0; i < std::size(LinkNames); ++i)
        ui->linkNames[i]->setText(tr(LinkNames[i]));
    // The note is a finished message in the former language and its path is not kept, so it is
    // dropped rather than translated.
    ui->note->clear();
    showStillness();
}

void MonitorWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MonitorWindow::setMainTitle(const QString &title)
{
    mainTitle = title;
    retranslate();
}

void MonitorWindow::setRecording(bool isRecording)
{
    // Set from outside, not by the button's click, so the button shows what the recording really
    // does, also after a failure.
    recording = isRecording;
    ui->record->setText(tr(recording ? StopRecordText : RecordText));
}

void MonitorWindow::setSaveDialog(SaveDialog dialog)
{
    // A replacement gets the parent, caption and filter, and must return an empty string for
    // cancel.
    saveDialog = std::move(dialog);
}

bool MonitorWindow::saveImage(const QString &path)
{
    // The buttons and the readout lie outside plotArea and are not in the image. The format is PNG
    // whatever the path's suffix; a failed write returns false.
    return ui->plotArea->grab().save(path, "PNG");
}

void MonitorWindow::askForRecording()
{
    // One button serves both ways. Neither branch changes recording here; that follows when
    // setRecording() is called.
    if (recording) {
        emit recordStopRequested();
        return;
    }
    const QString path = saveDialog(this, tr(RecordCaption), QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        emit recordRequested(path);
}

void MonitorWindow::askForImage()
{
    const QString path = saveDialog(this, tr(SaveImageText), QStringLiteral("PNG (*.png)"));
    // A cancelled dialog leaves an earlier failure note standing.
    if (path.isEmpty())
        return;
    if (saveImage(path))
        ui->note->clear();
    else
        ui->note->setText(tr(ImageFailedText).arg(path));
}

void MonitorWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Samples taken while the window was hidden have not been drawn, so the first picture is made
    // at once instead of waiting for the timer, unless the view is paused.
    fresh = true;
    redraw();
    redrawTimer.start();
}

void MonitorWindow::hideEvent(QHideEvent *event)
{
    // Nothing is drawn while hidden, though addSample() goes on filling the history.
    redrawTimer.stop();
    QWidget::hideEvent(event);
}

// Turns pointer moves over the time plots into the readout. The bar chart's view has no filter
// installed and gives none.
bool MonitorWindow::eventFilter(QObject *watched, QEvent *event)
{
    for (const Widgets::Plot &plot : ui->plots) {
        if (watched != plot.view->viewport())
            continue;
        if (event->type() == QEvent::MouseMove) {
            const QPoint pointer = pointerPosition(static_cast<QMouseEvent *>(event)).toPoint();
            // From viewport to scene to chart coordinates, the ones plotArea() and mapToValue()
            // work in. The x value is in seconds, so 12.345 becomes 12345 ms for the history.
            const QPointF chartPoint = plot.chart->mapFromScene(plot.view->mapToScene(pointer));
            if (plot.chart->plotArea().contains(chartPoint))
                showReadout(qRound64(plot.chart->mapToValue(chartPoint).x() * 1000.0));
            else
                ui->readout->clear();
        } else if (event->type() == QEvent::Leave) {
            ui->readout->clear();
        }
        break;
    }
    // The event is passed on, so the chart still handles its own mouse input.
    return QWidget::eventFilter(watched, event);
}
