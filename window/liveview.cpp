/*
 * Copies the device record's live values into the form's labels and bars. `show` has livedisplay
 * turn the record into texts and bar positions, then writes them widget by widget. The GNSS state
 * is also kept as a number, so that the event filter on its label can word it again when the
 * language changes, without a new record.
 */
#include "liveview.h"

#include <QEvent>

#include "devicedata.h"
#include "livedisplay.h"
#include "mainwindow_formgroups.h"
#include "windowtexts.h"
#include "ui_mainwindow.h"

namespace {

// Indexed by the state: 0 is "UnLocked", 1 is "Locked". The strings are only marked here;
// `gnssText` translates them at each call.
constexpr const char *gnssTexts[] = {
    QT_TRANSLATE_NOOP("LiveView", "UnLocked"),
    QT_TRANSLATE_NOOP("LiveView", "Locked"),
};
constexpr const char *unknownGnssText = QT_TRANSLATE_NOOP("LiveView", "Unknow");

} // namespace

LiveView::LiveView(Ui::MainWindow &form) : form(form)
{
    // A slider clamps to its range, 0 to 99 by default: without this, -500 would show as 0.
    for (QSlider *bar : FormGroups::sbusBars(form))
        bar->setRange(-1024, 1024);
    form.label_GPSState->installEventFilter(this);
}

bool LiveView::eventFilter(QObject *watched, QEvent *event)
{
    // Before the first `show` there is no state to word.
    if (event->type() == QEvent::LanguageChange && gnssState)
        form.label_GPSState->setText(gnssText(*gnssState));
    // The base class returns false, so the label still receives the event.
    return QObject::eventFilter(watched, event);
}

QString LiveView::gnssText(quint8 state)
{
    // A state of 2 or more would index past the table.
    return tr(state < std::size(gnssTexts) ? gnssTexts[state] : unknownGnssText);
}

void LiveView::show(const DeviceData &device)
{
    const livedisplay::LiveTexts texts = livedisplay::liveTexts(device);

    form.label_GimbalRoll->setText(texts.gimbalAngles[0]);
    form.label_GimbalPitch->setText(texts.gimbalAngles[1]);
    form.label_GimbalYaw->setText(texts.gimbalAngles[2]);
    gnssState = device.gnssState;
    form.label_GPSState->setText(gnssText(device.gnssState));
    form.label_FcRoll->setText(texts.carrierAngles[0]);
    form.label_FcPitch->setText(texts.carrierAngles[1]);
    form.label_FcYaw->setText(texts.carrierAngles[2]);
    form.label_Acc_N->setText(texts.accelerations[0]);
    form.label_Acc_E->setText(texts.accelerations[1]);
    form.label_Acc_U->setText(texts.accelerations[2]);
    form.label_TargetLon->setText(texts.targetLongitude);
    form.label_TargetLat->setText(texts.targetLatitude);
    form.label_TargetAlt->setText(texts.targetAltitude);
    form.label_MeasureDistance->setText(texts.measuredDistance);

    const auto sbusLabels = FormGroups::sbusValueLabels(form);
    for (size_t i = 0; i < texts.sbusTexts.size(); ++i)
        sbusLabels[i]->setText(texts.sbusTexts[i]);

    const auto sbusBars = FormGroups::sbusBars(form);
    for (size_t i = 0; i < texts.sbusValues.size(); ++i)
        sbusBars[i]->setValue(texts.sbusValues[i]);

    // Entry i takes `testTexts[i]`, so the order counts, and there may be no more than nine texts.
    QLabel *const testLabels[] = {
        form.label_Test1_Value, form.label_Test2_Value, form.label_Test3_Value,
        form.label_Test4_Value, form.label_Test5_Value, form.label_Test6_Value,
        form.label_Test7_Value, form.label_Test8_Value, form.label_Test9_Value,
    };
    for (size_t i = 0; i < texts.testTexts.size(); ++i)
        testLabels[i]->setText(texts.testTexts[i]);
}
