#pragma once

#include <QString>

#include "telemetry.h"
#include "filesink.h"
#include "flushedfile.h"

// A CSV file of telemetry rows (telemetrycsv.h) under their header line.
// Each row goes to the system at once, and one the disk has no room for is
// cut off again, so a console that is killed or a disk that fills up leaves
// a file that ends with a complete row.
class TelemetryCsvFile
{
public:
    // Creates (or truncates) the file and writes the header line.
    bool open(const QString &path);
    void close() { file.close(); }
    // The reason of the last failed open or write; writes after a failure
    // are ignored until the next open.
    QString errorString() const { return file.errorString(); }
    // False when nothing was written (not open, or the write failed).
    bool writeRow(const Telemetry &telemetry, qint64 msSinceStart);

private:
    bool writeLine(const QString &line) { return file.write(line.toUtf8() + '\n'); }

    FlushedFile file;
};

// Records the telemetry as CSV, one row per tick, on a writer thread of its
// own (FileSink): the caller never waits for the disk.
class TelemetryRecorder : public FileSink<TelemetryCsvFile>
{
public:
    explicit TelemetryRecorder(QObject *parent = nullptr);

    // The record is copied: the caller may change it right after.
    // msSinceStart is the caller's clock, written as the row's time.
    void record(const Telemetry &telemetry, qint64 msSinceStart);
};
