/*
 * Turns a Telemetry snapshot into comma-separated text from one table of columns, each pairing a
 * name with the message that carries the value and a function that formats it. headerLine() and
 * row() both put the time first and then walk that table in order, so names and values stay
 * aligned when a column is added. The table is built on the first call of columns() and shared
 * from then on.
 */
#include "telemetrycsv.h"

#include "messages.h"
#include "telemetry.h"

#include <QStringList>
#include <type_traits>

namespace telemetrycsv {

namespace {

// QString::number always writes '.', unlike QLocale's default.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Float angles hold about a ten-thousandth of a degree near 180.
QString degrees(float value)
{
    return fixed(value, 4);
}

QString coordinate(double value)
{
    // A degree of latitude is about 111 km, so the eighth decimal stands for roughly a millimetre
    // on the ground.
    return fixed(value, 8);
}

QString metres(float value)
{
    return fixed(value, 3);
}

// name1, name2, ... for each element of an array field of the record.
template<size_t Count, typename Read>
void appendNumbered(QVector<Column> &table, const char *prefix, quint16 message, Read read)
{
    // Names count from 1 but the array from 0: sbus1 reads element 0.
    for (size_t i = 0; i < Count; ++i) {
        // `i` and `read` are captured by value because the function outlives this loop. `read`
        // hands back a pointer into the record, which is indexed while the record is still there.
        table.append({QLatin1String(prefix) + QString::number(i + 1), message,
                      [i, read](const DeviceData &device) { return QString::number(read(device)[i]); }});
    }
}

} // namespace

const QVector<Column> &columns()
{
    // A function-local static is initialised once, even with several threads calling, and the
    // returned reference stays valid while the program runs.
    static const QVector<Column> table = [] {
        QVector<Column> built = {
            {"gimbal_roll_deg", MsgId::GimbalState, [](const DeviceData &device) { return degrees(device.gimbalRoll); }},
            {"gimbal_pitch_deg", MsgId::GimbalState, [](const DeviceData &device) { return degrees(device.gimbalPitch); }},
            {"gimbal_yaw_deg", MsgId::GimbalState, [](const DeviceData &device) { return degrees(device.gimbalYaw); }},
            {"carrier_roll_deg", MsgId::CarrierState, [](const DeviceData &device) { return degrees(device.fcRoll); }},
            {"carrier_pitch_deg", MsgId::CarrierState, [](const DeviceData &device) { return degrees(device.fcPitch); }},
            {"carrier_yaw_deg", MsgId::CarrierState, [](const DeviceData &device) { return degrees(device.fcYaw); }},
            {"gnss_state", MsgId::CarrierState, [](const DeviceData &device) { return QString::number(device.gnssState); }},
            {"target_longitude_deg", MsgId::GimbalState, [](const DeviceData &device) { return coordinate(device.targetLongitude); }},
            {"target_latitude_deg", MsgId::GimbalState, [](const DeviceData &device) { return coordinate(device.targetLatitude); }},
            {"target_altitude_m", MsgId::GimbalState, [](const DeviceData &device) { return metres(device.targetAltitude); }},
            {"measured_distance_m", MsgId::GimbalState, [](const DeviceData &device) { return metres(device.measuredDistance); }},
            {"function_bits", MsgId::GimbalState, [](const DeviceData &device) { return QString::number(device.functionStateBits); }},
        };
        // Every channel and test value the record holds, not only those the
        // form shows; test7 to test9 are the accelerations in hundredths.
        appendNumbered<std::extent_v<decltype(DeviceData::sbusChannels)>>(
            built, "sbus", MsgId::CarrierState, [](const DeviceData &device) { return device.sbusChannels; });
        appendNumbered<std::extent_v<decltype(DeviceData::testValues)>>(
            built, "test", MsgId::CarrierState, [](const DeviceData &device) { return device.testValues; });
        return built;
    }();
    return table;
}

QString headerLine()
{
    QStringList names{QStringLiteral("time_s")};
    for (const Column &column : columns())
        names << column.name;
    return names.join(QLatin1Char(','));
}

QString row(const Telemetry &telemetry, qint64 msSinceStart)
{
    QStringList fields{fixed(double(msSinceStart) / 1000.0, 3)};
    // An unheard message still adds an empty field, which keeps the commas in step with the header
    // and keeps default values from passing as measurements.
    for (const Column &column : columns())
        fields << (telemetry.heard(column.message) ? column.text(telemetry.values) : QString());
    return fields.join(QLatin1Char(','));
}

} // namespace telemetrycsv
