#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

#include "messages.h"

struct DeviceData;

// Everything the live display shows, formatted from the device record. The
// window writes these into its labels, sliders and buttons on every tick.
namespace livedisplay {

// The function state bit each lit button stands for, in the order the
// display writes them: pushButton_CmdOperation_2, _4, _5, _6, _7, _8, _9,
// _10, _11.
constexpr std::array<int, 9> lampStateBits = {
    FunctionBit::Recording, FunctionBit::NightVision, FunctionBit::Lamp,
    FunctionBit::RangeFinding, FunctionBit::LockMode, FunctionBit::FollowMode,
    FunctionBit::LookDownMode, FunctionBit::TrackMode, FunctionBit::GazeMode,
};

constexpr int ShownSbusChannels = 13;
constexpr int TestValueCount = 9;
// Test values 7, 8 and 9 are the accelerations north, east and up, in
// hundredths.
constexpr int FirstAccelerationTestValue = 6;
constexpr double AccelerationScale = 0.01;

struct LiveTexts
{
    std::array<QString, 3> gimbalAngles; // roll, pitch, yaw
    QString gnss;
    std::array<QString, 3> carrierAngles; // roll, pitch, yaw
    std::array<QString, 3> accelerations; // north, east, up
    QString targetLongitude;
    QString targetLatitude;
    QString targetAltitude;
    QString measuredDistance;
    std::array<QString, lampStateBits.size()> lampStyles; // in lampStateBits order
    std::array<QString, ShownSbusChannels> sbusTexts;
    std::array<int, ShownSbusChannels> sbusValues;
    std::array<QString, TestValueCount> testTexts;
};

QString decimalText(double value);     // "%-3.2f"
QString coordinateText(double value);  // "%-3.8lf"
QString channelText(int value);        // "%-3d"
QString testValueText(int value);      // "%d"
QString accelerationText(int hundredths);
QString gnssText(quint8 state, bool englishUi);
QString lampStyle(quint32 functionStateBits, int stateBit);

LiveTexts liveTexts(const DeviceData &device, bool englishUi);

} // namespace livedisplay
