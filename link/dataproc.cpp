#include "dataproc.h"

#include "framecutter.h"

#include <mutex>

DataProc::DataProc(QObject *parent)
    : QThread(parent), chunkQueue(new QList<QByteArray>)
{
}

DataProc::~DataProc()
{
    requestStop();
    wait();
    delete chunkQueue;
}

void DataProc::appendChunk(const QByteArray &chunk)
{
    if (stopRequested)
        return;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        chunkQueue->append(chunk);
    }
    queueChanged.notify_one();
}

void DataProc::requestStop()
{
    {
        // Under the lock, so the loop cannot miss the wake-up between its
        // check of the flag and its wait.
        std::lock_guard<std::mutex> lock(queueMutex);
        stopRequested = true;
    }
    queueChanged.notify_one();
}

void DataProc::startReceiving(bool udp)
{
    if (isRunning()) {
        requestStop();
        wait();
    }
    udpMode = udp;
    // Cleared here rather than by the new run itself: a stop requested
    // between start() and the first instruction of run() must not be lost.
    stopRequested = false;
    checksumDropCount = 0;
    lengthDropCount = 0;
    start(QThread::InheritPriority);
}

void DataProc::setTrafficLink(const TrafficLink &link)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    trafficLink = link;
}

void DataProc::run()
{
    // The link of the chunk being cut, for the capture.
    TrafficLink link;
    // Datagrams are recorded whole when they arrive; serial frames only
    // exist once they are cut here.
    const bool recordFrames = trafficTap && !udpMode;
    FrameCutter::DropSink recordDrop;
    if (trafficTap) {
        recordDrop = [this, &link](const QString &reason, const uchar *bytes, int length) {
            trafficTap->dropped(link, reason, QByteArray(reinterpret_cast<const char *>(bytes), length));
        };
    }
    // A fresh cutter per run: a frame cut in half by closing the link is
    // never completed by bytes of the next one.
    FrameCutter cutter(
        udpMode ? LinkForm::Udp : LinkForm::Serial,
        [this, &link, recordFrames](const uchar *frame, int length) {
            const QByteArray bytes(reinterpret_cast<const char *>(frame), length);
            if (recordFrames)
                trafficTap->received(link, bytes);
            emit touper(bytes);
        },
        recordDrop);

    for (;;) {
        QByteArray chunk;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueChanged.wait(lock, [this] { return stopRequested || !chunkQueue->isEmpty(); });
            if (stopRequested)
                break;
            chunk = chunkQueue->takeFirst();
            if (trafficTap)
                link = trafficLink;
        }
        cutter.feed(chunk);
        checksumDropCount.store(cutter.drops().checksum, std::memory_order_relaxed);
        lengthDropCount.store(cutter.drops().length, std::memory_order_relaxed);
    }

    std::lock_guard<std::mutex> lock(queueMutex);
    chunkQueue->clear();
}
