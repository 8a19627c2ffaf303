/*
 * Writes telemetry as lines of CSV text; the recorder posts each row as a job that calls the
 * file's writeRow().
 */
#include "telemetryrecorder.h"

#include "telemetrycsv.h"

bool TelemetryCsvFile::open(const QString &path)
{
    // A header that cannot be written makes the whole open fail.
    return file.open(path) && writeLine(telemetrycsv::headerLine());
}

bool TelemetryCsvFile::writeRow(const Telemetry &telemetry, qint64 msSinceStart)
{
    return writeLine(telemetrycsv::row(telemetry, msSinceStart));
}

TelemetryRecorder::TelemetryRecorder(QObject *parent) : FileSink(QStringLiteral("telemetry writer"), parent) {}

void TelemetryRecorder::record(const Telemetry &telemetry, qint64 msSinceStart)
{
    post(sizeof(Telemetry), [this, telemetry, msSinceStart] { return writer.writeRow(telemetry, msSinceStart); });
}
