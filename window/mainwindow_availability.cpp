/*
 * Disables the twelve command buttons and then enables those that the model table offers for the
 * given model, so nothing stays enabled from a model shown before.
 */
#include "mainwindow.h"

#include "windowlog.h"
#include "translate.h"
#include "functionavailability.h"
#include "ui_mainwindow.h"

void MainWindow::PushBtnEnableSwitch(int model)
{
    // The order matters: the entry at index n is the button numbered n + 1.
    const std::array<QPushButton *, FunctionAvailability::ModelButtonCount> buttons = {
        ui->pushButton_CmdOperation_1, ui->pushButton_CmdOperation_2,  ui->pushButton_CmdOperation_3,
        ui->pushButton_CmdOperation_4, ui->pushButton_CmdOperation_5,  ui->pushButton_CmdOperation_6,
        ui->pushButton_CmdOperation_7, ui->pushButton_CmdOperation_8,  ui->pushButton_CmdOperation_9,
        ui->pushButton_CmdOperation_10, ui->pushButton_CmdOperation_11, ui->pushButton_CmdOperation_12};
    for (QPushButton *button : buttons)
        button->setEnabled(false);

    // Button numbers count from 1, so number 3 enables buttons[2], pushButton_CmdOperation_3. The
    // index is not range-checked here: forModel must return only numbers from 1 to
    // ModelButtonCount.
    const FunctionAvailability::Availability offered = FunctionAvailability::forModel(modelTable, model);
    for (int number : offered.buttons)
        buttons[size_t(number - 1)]->setEnabled(true);
    for (int code : offered.unknownCodes)
        qCDebug(lcWindow).noquote() << mwTr("unknown gimbal function: %1").arg(code);
}
