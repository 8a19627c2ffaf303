/*
 * Turns the numeric fields of a device record into display strings. liveTexts fills one complete
 * set by calling the small formatters, so each kind of value has its format in one place. It only
 * reads the record and keeps nothing between calls.
 */
#include "livedisplay.h"

#include "devicedata.h"

namespace livedisplay {

QString decimalText(double value)
{
    return QString::asprintf("%-3.2f", value);
}

QString coordinateText(double value)
{
    return QString::asprintf("%-3.8lf", value);
}

QString channelText(int value)
{
    // Left-aligned and padded to three characters: 7 becomes the digit and two spaces.
    return QString::asprintf("%-3d", value);
}

QString testValueText(int value)
{
    return QString::asprintf("%d", value);
}

QString accelerationText(int hundredths)
{
    // Scales before formatting, so 981 hundredths read 9.81.
    return decimalText(hundredths * AccelerationScale);
}

LiveTexts liveTexts(const DeviceData &device)
{
    LiveTexts texts;
    texts.gimbalAngles = {decimalText(device.gimbalRoll), decimalText(device.gimbalPitch),
                          decimalText(device.gimbalYaw)};
    texts.carrierAngles = {decimalText(device.fcRoll), decimalText(device.fcPitch), decimalText(device.fcYaw)};
    // The three accelerations are test values too, at indexes 6 to 8, and appear unscaled in
    // testTexts as well.
    for (size_t i = 0; i < texts.accelerations.size(); ++i)
        texts.accelerations[i] = accelerationText(device.testValues[FirstAccelerationTestValue + i]);
    texts.targetLongitude = coordinateText(device.targetLongitude);
    texts.targetLatitude = coordinateText(device.targetLatitude);
    texts.targetAltitude = decimalText(device.targetAltitude);
    texts.measuredDistance = decimalText(device.measuredDistance);
    for (int i = 0; i < ShownSbusChannels; ++i) {
        texts.sbusTexts[size_t(i)] = channelText(device.sbusChannels[i]);
        // The plain number is kept beside its text for controls that need a value.
        texts.sbusValues[size_t(i)] = device.sbusChannels[i];
    }
    for (int i = 0; i < TestValueCount; ++i)
        texts.testTexts[size_t(i)] = testValueText(device.testValues[i]);
    return texts;
}

} // namespace livedisplay
