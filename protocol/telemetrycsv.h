#pragma once

#include <QString>
#include <QVector>
#include <functional>

struct DeviceData;
struct Telemetry;

// The live telemetry of the device record as comma-separated values: the
// one table of column names that the console's recording and the command
// line's watch both write. The names are stable English words with their
// unit; numbers always have '.' as the decimal point, whatever the locale.
namespace telemetrycsv {

struct Column
{
    QString name;
    quint16 message; // the message that carries it
    std::function<QString(const DeviceData &)> text;
};

// Every telemetry field of the record, in the order of the row; the time
// column that starts each row is not among them.
const QVector<Column> &columns();

// "time_s,gimbal_roll_deg,...", without a line end.
QString headerLine();
// The time in seconds, then every column; without a line end. A column whose
// message has not arrived is empty.
QString row(const Telemetry &telemetry, qint64 msSinceStart);

} // namespace telemetrycsv
