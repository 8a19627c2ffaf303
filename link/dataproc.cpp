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

void DataProc::run()
{
    // A fresh cutter per run: a frame cut in half by closing the link is
    // never completed by bytes of the next one.
    FrameCutter cutter(udpMode ? LinkForm::Udp : LinkForm::Serial, [this](const uchar *frame, int length) {
        emit touper(QByteArray(reinterpret_cast<const char *>(frame), length));
    });

    while (!stopRequested) {
        QByteArray chunk;
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (!chunkQueue->isEmpty()) {
                chunk = chunkQueue->takeFirst();
                taken = true;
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
