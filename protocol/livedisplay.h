#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

struct DeviceData;

// The numbers the live display shows, formatted from the device record. The
// window writes them into its labels and sliders on every tick.
namespace livedisplay {

constexpr int ShownSbusChannels = 13;
constexpr int TestValueCount = 9;
// Test values 7, 8 and 9 are the accelerations north, east and up, in
// hundredths.
constexpr int FirstAccelerationTestValue = 6;
constexpr double AccelerationScale = 0.01;

struct LiveTexts
{
    std::array<QString, 3> gimbalAngles; // roll, pitch, yaw
    std::array<QString, 3> carrierAngles; // roll, pitch, yaw
    std::array<QString, 3> accelerations; // north, east, up
    QString targetLongitude;
    QString targetLatitude;
    QString targetAltitude;
    QString measuredDistance;
    std::array<QString, ShownSbusChannels> sbusTexts;
    std::array<int, ShownSbusChannels> sbusValues;
    std::array<QString, TestValueCount> testTexts;
};

QString decimalText(double value);     // "%-3.2f"
QString coordinateText(double value);  // "%-3.8lf"
QString channelText(int value);        // "%-3d"
QString testValueText(int value);      // "%d"
QString accelerationText(int hundredths);

LiveTexts liveTexts(const DeviceData &device);

} // namespace livedisplay
