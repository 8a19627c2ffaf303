#pragma once

#include <QObject>
#include <QThread>
#include <atomic>

// The writer thread shared by the traffic capture and the telemetry
// recording: neither the GUI thread nor the frame receiver ever waits for
// the disk. The reports come from the writer thread.
class FileSinkBase : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxQueuedBytes = 8 * 1024 * 1024;

    quint64 lostRecords() const { return lost; }

signals:
    void opened(const QString &path);
    // Opening or writing failed, reported once; records are ignored until
    // the next open.
    void openFailed(const QString &error);
    void writeFailed(const QString &error);

protected:
    FileSinkBase(const QString &threadName, QObject *parent);

    // Runs the job on the writer thread after everything queued before it.
    template<typename Job>
    void queue(Job job)
    {
        QMetaObject::invokeMethod(&worker, job, Qt::QueuedConnection);
    }
    // Room for a record of that many bytes in the queue, counted as taken;
    // false (and the record counted as lost) when too much is waiting.
    bool reserve(qint64 bytes);
    void release(qint64 bytes) { queuedBytes.fetch_sub(bytes); }
    // Runs the last job after everything queued and ends the thread. Called
    // by the destructor of the class that owns the file, while it still
    // exists.
    template<typename Job>
    void finish(Job lastJob)
    {
        queue([this, lastJob] {
            lastJob();
            thread.quit();
        });
        thread.wait();
    }

private:
    QThread thread;
    // Lives in the writer thread; the queued jobs run in its name.
    QObject worker;

    std::atomic<qint64> queuedBytes{0};
    std::atomic<quint64> lost{0};
};

// Writes records into a file of the Writer's format on the writer thread.
// Every public function may be called from any thread: it only queues the
// work, and the writer thread does it in the order it was queued. When more
// than MaxQueuedBytes wait for the disk, further records are counted in
// lostRecords() instead of being queued, so a slow disk cannot make the
// console run out of memory.
//
// A Writer has bool open(const QString &path), void close() and
// QString errorString() const (empty when a write returned false only
// because no file is open).
template<typename Writer>
class FileSink : public FileSinkBase
{
public:
    // Writes what is still queued, closes the file and ends the thread.
    ~FileSink() override
    {
        finish([this] { writer.close(); });
    }

    // Starts a new file (closing the previous one); reports opened() or
    // openFailed() from the writer thread, so connect to them first.
    // Opening and closing are queued whatever the queue holds, so that they
    // are never lost and the records around them land in the right file.
    void open(const QString &path)
    {
        queue([this, path] {
            failureReported = !writer.open(path);
            if (failureReported)
                emit openFailed(writer.errorString());
            else
                emit opened(path);
        });
    }

    void close()
    {
        queue([this] { writer.close(); });
    }

protected:
    FileSink(const QString &threadName, QObject *parent) : FileSinkBase(threadName, parent) {}

    // Queues one write of about recordBytes bytes unless too much is waiting
    // already; write returns whether it succeeded.
    template<typename Write>
    void post(qint64 recordBytes, Write write)
    {
        // Bookkeeping that comes with every record.
        const qint64 cost = recordBytes + 128;
        if (!reserve(cost))
            return;
        queue([this, cost, write] {
            if (!write())
                reportWriteFailure();
            release(cost);
        });
    }

    // Touched only in the writer thread.
    Writer writer;

private:
    void reportWriteFailure()
    {
        // Writes after a failure fail quietly until the next open.
        if (failureReported || writer.errorString().isEmpty())
            return;
        failureReported = true;
        emit writeFailed(writer.errorString());
    }

    bool failureReported = false;
};
