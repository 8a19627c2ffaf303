#include "telemetryrecorder.h"

#include "telemetrycsv.h"

bool TelemetryCsvFile::open(const QString &path)
{
    return file.open(path) && writeLine(telemetrycsv::headerLine());
}

bool TelemetryCsvFile::writeRow(const DeviceData &device, qint64 msSinceStart)
{
    return writeLine(telemetrycsv::row(device, msSinceStart));
}

TelemetryRecorder::TelemetryRecorder(QObject *parent) : FileSink(QStringLiteral("telemetry writer"), parent) {}

void TelemetryRecorder::record(const DeviceData &device, qint64 msSinceStart)
{
    post(sizeof(DeviceData), [this, device, msSinceStart] { return writer.writeRow(device, msSinceStart); });
}
