#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "traffictap.h"

// The frame receiver: a worker thread that takes the received byte chunks
// queued by the GUI thread, cuts them into checked frames and hands each frame
// back to the GUI thread through touper (a queued signal carrying a copy).
// With a traffic tap it records the serial frames where it finds them, and on
// either link what it drops and why.
class DataProc : public QThread
{
    Q_OBJECT

public:
    explicit DataProc(QObject *parent = nullptr);
    ~DataProc() override;

    QList<QByteArray> *chunkQueue;
    std::atomic<bool> udpMode{true};
    std::atomic<bool> stopRequested{false};

    // GUI thread: queue one received chunk (dropped while a stop is requested).
    void appendChunk(const QByteArray &chunk);
    // GUI thread: asks the loop to end and wakes it.
    void requestStop();
    // GUI thread: (re)start the loop in the given stream form. A previous run
    // that has not yet left its loop is waited for first, so exactly one run
    // remains, in the new form.
    void startReceiving(bool udp);
    // Set before the thread first starts; null: nothing is recorded.
    void setTrafficTap(TrafficTap *tap) { trafficTap = tap; }
    // GUI thread: the link the chunks come from, as the capture names it.
    void setTrafficLink(const TrafficLink &link);
    // Any thread: frames dropped since the last startReceiving, by reason.
    quint64 checksumDrops() const { return checksumDropCount.load(std::memory_order_relaxed); }
    quint64 lengthDrops() const { return lengthDropCount.load(std::memory_order_relaxed); }

signals:
    void touper(QByteArray upba);

protected:
    void run() override;

private:
    // A standard mutex rather than QMutex: ThreadSanitizer understands it.
    std::mutex queueMutex;
    // The loop sleeps on it until a chunk or a stop request comes.
    std::condition_variable queueChanged;
    TrafficTap *trafficTap = nullptr;
    // The cutter's counts, published after each chunk.
    std::atomic<quint64> checksumDropCount{0};
    std::atomic<quint64> lengthDropCount{0};
    // Guarded by queueMutex.
    TrafficLink trafficLink;
};
