#pragma once

#include "pcapngwriter.h"

#include <QObject>
#include <QThread>
#include <atomic>

// Writes a traffic capture (PcapngWriter) on a thread of its own, so that
// neither the GUI thread nor the frame receiver ever waits for the disk.
//
// Every public function may be called from any thread: it only queues the
// record, stamped by the caller, for the writer thread, which writes the
// records in the order they were queued. When more than MaxQueuedBytes wait
// for the disk, further records are counted in lostRecords() instead of
// being queued, so a slow disk cannot make the console run out of memory.
class CaptureSink : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxQueuedBytes = 8 * 1024 * 1024;

    explicit CaptureSink(QObject *parent = nullptr);
    // Writes what is still queued, closes the file and ends the thread.
    ~CaptureSink() override;

    // Starts a new file (closing the previous one); reports opened() or
    // openFailed() from the writer thread, so connect to them first.
    void open(const QString &path);
    void close();

    void writeUdp(PcapngWriter::Direction direction, const QHostAddress &peer, quint16 peerPort,
                  const QHostAddress &local, quint16 localPort, const QByteArray &datagram, qint64 usecSinceEpoch);
    void writeSerial(PcapngWriter::Direction direction, const QString &portName, const QByteArray &frame,
                     qint64 usecSinceEpoch);
    void writeDropped(const QString &linkName, const QString &reason, const QByteArray &bytes,
                      qint64 usecSinceEpoch);

    quint64 lostRecords() const { return lost; }

signals:
    void opened(const QString &path);
    // Opening or writing failed, reported once; records are ignored until
    // the next open.
    void openFailed(const QString &error);
    void writeFailed(const QString &error);

private:
    // Queues one write of about recordBytes bytes unless too much is waiting
    // already; write returns whether it succeeded.
    template<typename Write>
    void post(qint64 recordBytes, Write write);
    void reportWriteFailure();

    QThread thread;
    // Lives in the writer thread; the queued writes run in its name.
    QObject worker;
    // Touched only in the writer thread.
    PcapngWriter writer;
    bool failureReported = false;

    std::atomic<qint64> queuedBytes{0};
    std::atomic<quint64> lost{0};
};
