#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "commanditem.h"
#include "statusreport.h"

struct DeviceData;

// What a received frame did, once it has been handled.
struct DispatchOutcome
{
    StatusReport status;             // null: leave the status bar as it is
    bool showParameterBlock = false; // a transfer completed: fill the form, after the status text
    QString debugLine;               // null: nothing to log
    bool frameDropped = false;       // the frame was not taken at all; debugLine says why
    bool answered = false;           // it answered the request at the head of the queue
    bool commandFailed = false;      // the controller reported failure for the command at the head
    // The operation (an Operation::Code) the frame completed: an upload or a
    // download whose last answer it was, or the store it acknowledged.
    std::optional<quint8> completed;

    // Message 3 as received, for callers that wait for a command's outcome.
    struct Acknowledgement
    {
        quint8 ackCode = 0; // an AckCode::Code
        quint8 commandCode = 0;
    };
    std::optional<Acknowledgement> acknowledgement;
};

// Handles one checked frame (0xAF through the checksum) from the receiver:
// marks the link alive, retires the queue head the frame answers (only one
// that has gone out), decodes the message into the device record, applies
// the acknowledgement rules and moves the upload or download transfer on
// when the frame answered it, reporting what it completed.
DispatchOutcome dispatchFrame(const QByteArray &frame, DeviceData &device, CommandQueue &queue);
