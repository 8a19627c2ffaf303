/*
 * Gathers numbered widgets of the form into arrays, so that window code can loop over rows instead
 * of naming each widget. In each array index i holds the widget numbered i + 1, and the same index
 * in the S.BUS arrays means the same function. The arrays are built anew on each call and hold
 * plain pointers: the widgets stay the form's, and setupUi must have run before.
 */
#pragma once

#include <array>

#include "ui_mainwindow.h"

// Widgets of the form that the window handles as rows: the S.BUS channel,
// reversal, value and bar of functions 1..13 and the four stream editors.
namespace FormGroups {

// Index 0 is comboBox_sbus_map1 and index 12 is comboBox_sbus_map13; a swapped entry would tie a
// channel to the wrong function without any compiler error.
inline std::array<QComboBox *, 13> sbusMaps(const Ui::MainWindow &ui)
{
    return {ui.comboBox_sbus_map1, ui.comboBox_sbus_map2,  ui.comboBox_sbus_map3,  ui.comboBox_sbus_map4,
            ui.comboBox_sbus_map5, ui.comboBox_sbus_map6,  ui.comboBox_sbus_map7,  ui.comboBox_sbus_map8,
            ui.comboBox_sbus_map9, ui.comboBox_sbus_map10, ui.comboBox_sbus_map11, ui.comboBox_sbus_map12,
            ui.comboBox_sbus_map13};
}

// Same order as sbusMaps, so one index reaches the channel and the reversal of one function.
inline std::array<QCheckBox *, 13> inverseBoxes(const Ui::MainWindow &ui)
{
    return {ui.checkBox_Inverse_1, ui.checkBox_Inverse_2,  ui.checkBox_Inverse_3,  ui.checkBox_Inverse_4,
            ui.checkBox_Inverse_5, ui.checkBox_Inverse_6,  ui.checkBox_Inverse_7,  ui.checkBox_Inverse_8,
            ui.checkBox_Inverse_9, ui.checkBox_Inverse_10, ui.checkBox_Inverse_11, ui.checkBox_Inverse_12,
            ui.checkBox_Inverse_13};
}

// RefreshLiveDisplay fills these by index from sbusTexts.
inline std::array<QLabel *, 13> sbusValueLabels(const Ui::MainWindow &ui)
{
    return {ui.label_sbus_data1, ui.label_sbus_data2,  ui.label_sbus_data3,  ui.label_sbus_data4,
            ui.label_sbus_data5, ui.label_sbus_data6,  ui.label_sbus_data7,  ui.label_sbus_data8,
            ui.label_sbus_data9, ui.label_sbus_data10, ui.label_sbus_data11, ui.label_sbus_data12,
            ui.label_sbus_data13};
}

// The sliders serve as bars: RefreshLiveDisplay sets their values from sbusValues.
inline std::array<QSlider *, 13> sbusBars(const Ui::MainWindow &ui)
{
    return {ui.horizontalSlider_1, ui.horizontalSlider_2,  ui.horizontalSlider_3,  ui.horizontalSlider_4,
            ui.horizontalSlider_5, ui.horizontalSlider_6,  ui.horizontalSlider_7,  ui.horizontalSlider_8,
            ui.horizontalSlider_9, ui.horizontalSlider_10, ui.horizontalSlider_11, ui.horizontalSlider_12,
            ui.horizontalSlider_13};
}

// Stream n sits at index n - 1.
inline std::array<QTextEdit *, 4> streamEditors(const Ui::MainWindow &ui)
{
    return {ui.textEdit_Stream1, ui.textEdit_Stream2, ui.textEdit_Stream3, ui.textEdit_Stream4};
}

// Manual stream addressing lets the operator edit the addresses; otherwise
// they can only be selected and copied.
inline void setStreamsEditable(const Ui::MainWindow &ui, bool editable)
{
    // The flags bind only the operator; the program can still set the text in either mode.
    for (QTextEdit *editor : streamEditors(ui))
        editor->setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextBrowserInteraction);
}

} // namespace FormGroups
