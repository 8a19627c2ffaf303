/*
 * Starts the writer thread and bounds its queue with an atomic byte count.
 */
#include "filesink.h"

FileSinkBase::FileSinkBase(const QString &threadName, QObject *parent) : QObject(parent)
{
    thread.setObjectName(threadName);
    worker.moveToThread(&thread);
    thread.start(QThread::LowPriority);
}

bool FileSinkBase::reserve(qint64 bytes)
{
    // Adding before comparing keeps simultaneous callers from jointly passing the limit; a refused
    // record gives its bytes back.
    if (queuedBytes.fetch_add(bytes) + bytes > MaxQueuedBytes) {
        queuedBytes.fetch_sub(bytes);
        ++lost;
        return false;
    }
    return true;
}
