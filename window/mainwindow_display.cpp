/*
 * Writes the live values of the shown device into the form's labels, lamp buttons and bars.
 * livedisplay::liveTexts turns the device data into finished texts, styles and numbers, and this
 * code only places them by position.
 */
#include "mainwindow.h"

#include "livedisplay.h"
#include "translate.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"

// Reads device() afresh on each call, so it also clears the display after showSession(nullptr):
// the default data is then formatted like any other.
void MainWindow::RefreshLiveDisplay()
{
    // One snapshot feeds the whole form, so all widgets show the same state in the chosen
    // language.
    const livedisplay::LiveTexts texts = livedisplay::liveTexts(device(), englishUi);

    ui->label_GimbalRoll->setText(texts.gimbalAngles[0]);
    ui->label_GimbalPitch->setText(texts.gimbalAngles[1]);
    ui->label_GimbalYaw->setText(texts.gimbalAngles[2]);
    ui->label_GPSState->setText(texts.gnss);
    ui->label_FcRoll->setText(texts.carrierAngles[0]);
    ui->label_FcPitch->setText(texts.carrierAngles[1]);
    ui->label_FcYaw->setText(texts.carrierAngles[2]);
    ui->label_Acc_N->setText(texts.accelerations[0]);
    ui->label_Acc_E->setText(texts.accelerations[1]);
    ui->label_Acc_U->setText(texts.accelerations[2]);
    ui->label_TargetLon->setText(texts.targetLongitude);
    ui->label_TargetLat->setText(texts.targetLatitude);
    ui->label_TargetAlt->setText(texts.targetAltitude);
    ui->label_MeasureDistance->setText(texts.measuredDistance);

    // In the order of livedisplay::lampStateBits.
    QPushButton *const lampButtons[] = {
        ui->pushButton_CmdOperation_2, ui->pushButton_CmdOperation_4,  ui->pushButton_CmdOperation_5,
        ui->pushButton_CmdOperation_6, ui->pushButton_CmdOperation_7,  ui->pushButton_CmdOperation_8,
        ui->pushButton_CmdOperation_9, ui->pushButton_CmdOperation_10, ui->pushButton_CmdOperation_11,
    };
    // Setting a style sheet re-polishes the button even when it is the same
    // one; only changes are applied.
    for (size_t i = 0; i < texts.lampStyles.size(); ++i) {
        // Pairs by index: lampStyles[0] belongs to button 2 and lampStyles[1] to button 4, since
        // buttons 1, 3 and 12 have no lamp here.
        if (lampButtons[i]->styleSheet() != texts.lampStyles[i])
            lampButtons[i]->setStyleSheet(texts.lampStyles[i]);
    }

    // Index 0 is function 1. The loops run to the size of the texts and values, which must not
    // exceed the 13 widgets.
    const auto sbusLabels = FormGroups::sbusValueLabels(*ui);
    for (size_t i = 0; i < texts.sbusTexts.size(); ++i)
        sbusLabels[i]->setText(texts.sbusTexts[i]);

    const auto sbusBars = FormGroups::sbusBars(*ui);
    // A slider clamps a value outside its own range, so a bar can stop at its end while the label
    // beside it shows another figure.
    for (size_t i = 0; i < texts.sbusValues.size(); ++i)
        sbusBars[i]->setValue(texts.sbusValues[i]);

    QLabel *const testLabels[] = {
        ui->label_Test1_Value, ui->label_Test2_Value, ui->label_Test3_Value,
        ui->label_Test4_Value, ui->label_Test5_Value, ui->label_Test6_Value,
        ui->label_Test7_Value, ui->label_Test8_Value, ui->label_Test9_Value,
    };
    // Nine labels are listed, so testTexts may hold at most nine entries.
    for (size_t i = 0; i < texts.testTexts.size(); ++i)
        testLabels[i]->setText(texts.testTexts[i]);
}
