#include "dataproc.h"

#include "framecutter.h"

#include <mutex>

DataProc::DataProc(QObject *parent)
    : QThread(parent), chunkQueue(new QList<QByteArray>)
{
}

DataProc::~DataProc()
{
    stopRequested = true;
    wait();
    delete chunkQueue;
}

void DataProc::appendChunk(const QByteArray &chunk)
{
    if (stopRequested)
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    chunkQueue->append(chunk);
}

void DataProc::startReceiving(bool udp)
{
    if (isRunning()) {
        stopRequested = true;
        wait();
    }
    udpMode = udp;
    // Cleared here rather than by the new run itself: a stop requested
    // between start() and the first instruction of run() must not be lost.
    stopRequested = false;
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

    while (!stopRequested) {
        QByteArray chunk;
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (!chunkQueue->isEmpty()) {
                chunk = chunkQueue->takeFirst();
                taken = true;
                if (trafficTap)
                    link = trafficLink;
            }
        }
        if (taken)
            cutter.feed(chunk);
        else
            QThread::msleep(1);
    }

    std::lock_guard<std::mutex> lock(queueMutex);
    chunkQueue->clear();
}
