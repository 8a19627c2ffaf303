#pragma once

// What a file sink (the traffic capture, the telemetry recording) reported.
// Direct connections: the signals come from the writer thread, and all of
// them are in once the sink's destructor returned.

#include <QStringList>

#include "filesink.h"

struct SinkEvents
{
    int opens = 0;
    QStringList openFailures;
    QStringList writeFailures;

    void watch(FileSinkBase &sink)
    {
        QObject::connect(&sink, &FileSinkBase::opened, &sink, [this] { ++opens; }, Qt::DirectConnection);
        QObject::connect(
            &sink, &FileSinkBase::openFailed, &sink, [this](const QString &error) { openFailures << error; },
            Qt::DirectConnection);
        QObject::connect(
            &sink, &FileSinkBase::writeFailed, &sink, [this](const QString &error) { writeFailures << error; },
            Qt::DirectConnection);
    }
};
