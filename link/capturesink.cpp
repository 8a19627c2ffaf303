#include "capturesink.h"

namespace {
// Block and header bytes that come with every record.
constexpr qint64 RecordOverhead = 128;
}

CaptureSink::CaptureSink(QObject *parent) : QObject(parent)
{
    thread.setObjectName(QStringLiteral("capture writer"));
    worker.moveToThread(&thread);
    thread.start(QThread::LowPriority);
}

CaptureSink::~CaptureSink()
{
    // Queued behind every write, so all of them reach the file first.
    QMetaObject::invokeMethod(
        &worker,
        [this] {
            writer.close();
            thread.quit();
        },
        Qt::QueuedConnection);
    thread.wait();
}

template<typename Write>
void CaptureSink::post(qint64 recordBytes, Write write)
{
    const qint64 cost = recordBytes + RecordOverhead;
    if (queuedBytes.fetch_add(cost) + cost > MaxQueuedBytes) {
        queuedBytes.fetch_sub(cost);
        ++lost;
        return;
    }
    QMetaObject::invokeMethod(
        &worker,
        [this, cost, write] {
            if (!write())
                reportWriteFailure();
            queuedBytes.fetch_sub(cost);
        },
        Qt::QueuedConnection);
}

void CaptureSink::reportWriteFailure()
{
    // Writes after a failure fail quietly until the next open.
    if (failureReported || writer.errorString().isEmpty())
        return;
    failureReported = true;
    emit writeFailed(writer.errorString());
}

// Opening and closing are queued whatever the queue holds, so that they are
// never lost and the records around them land in the right file.
void CaptureSink::open(const QString &path)
{
    QMetaObject::invokeMethod(
        &worker,
        [this, path] {
            failureReported = !writer.open(path);
            if (failureReported)
                emit openFailed(writer.errorString());
            else
                emit opened(path);
        },
        Qt::QueuedConnection);
}

void CaptureSink::close()
{
    QMetaObject::invokeMethod(&worker, [this] { writer.close(); }, Qt::QueuedConnection);
}

void CaptureSink::writeUdp(PcapngWriter::Direction direction, const QHostAddress &peer, quint16 peerPort,
                           const QHostAddress &local, quint16 localPort, const QByteArray &datagram,
                           qint64 usecSinceEpoch)
{
    post(datagram.size(), [=] {
        return writer.writeUdp(direction, peer, peerPort, local, localPort, datagram, usecSinceEpoch);
    });
}

void CaptureSink::writeSerial(PcapngWriter::Direction direction, const QString &portName, const QByteArray &frame,
                              qint64 usecSinceEpoch)
{
    post(frame.size(), [=] { return writer.writeSerial(direction, portName, frame, usecSinceEpoch); });
}

void CaptureSink::writeDropped(const QString &linkName, const QString &reason, const QByteArray &bytes,
                               qint64 usecSinceEpoch)
{
    post(bytes.size(), [=] { return writer.writeDropped(linkName, reason, bytes, usecSinceEpoch); });
}
