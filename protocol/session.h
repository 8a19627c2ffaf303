#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include "commanditem.h"
#include "devicedata.h"
#include "dispatcher.h"
#include "frame.h"

// Where a session's frames go: one open link to one controller.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    virtual LinkForm linkForm() const = 0;
    virtual void sendFrame(const QByteArray &bytes) = 0;
};

// The console's side of the protocol without a window: one frame per tick
// through the scheduler's decisions, every received frame through the
// dispatcher, the transfers moved on by transfer.h. The values uploaded as
// messages 20 and 21 come from `uploadValues` instead of a form.
class Session : public QObject
{
    Q_OBJECT

public:
    explicit Session(FrameSink &sink, QObject *parent = nullptr);

    // Ticks every `tickMs` from now on; the first frame goes out at once.
    void start(int tickMs);
    void stop();

    // One scheduler run: sends exactly one frame.
    void tick();
    // One checked frame (0xAF through the checksum), as the link cut it.
    void receiveFrame(const QByteArray &frame);

    // Asks for an Operation::Code (messages.h); queued on the next tick.
    void requestOperation(quint8 operation);
    // Uploads these parameter values, has them stored and reads everything
    // back: the sequence that follows an edit in the window.
    void uploadParameters(const DeviceData &values);

    const DeviceData &device() const { return deviceData; }
    const CommandQueue &queue() const { return commandQueue; }
    quint8 flashStep() const { return uploadFlashAndDownloadStep; }

signals:
    void frameReceived(quint16 msgId);
    // A checked frame the dispatcher could not take; `reason` is its log line.
    void frameDropped(const QString &reason, const QByteArray &frame);
    void statusText(const QString &text);
    // A transfer finished: upload (true) or download (false).
    void transferCompleted(bool upload);
    void acknowledged(quint8 ackCode, quint8 commandCode);
    // LossThreshold ticks passed without a frame.
    void linkLost();

private:
    QByteArray buildOutgoingFrame(const CommandItem &item);

    FrameSink &sink;
    QTimer timer;
    DeviceData deviceData;
    DeviceData uploadValues;
    CommandQueue commandQueue;
    quint8 uploadFlashAndDownloadStep;
};
