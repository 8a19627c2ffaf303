#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "commanditem.h"

struct DeviceData;

// What the window has to do once a received frame has been handled.
struct DispatchOutcome
{
    QString statusText;              // null: leave the status bar as it is
    bool showParameterBlock = false; // a transfer completed: fill the form, after the status text
    QString debugLine;               // null: nothing to log
    bool frameDropped = false;       // the frame was not taken at all; debugLine says why

    // Message 3 as received, for callers that wait for a command's outcome.
    struct Acknowledgement
    {
        quint8 ackCode = 0; // an AckCode::Code
        quint8 commandCode = 0;
    };
    std::optional<Acknowledgement> acknowledgement;
};

// Handles one checked frame (0xAF through the checksum) from the receiver:
// marks the link alive, retires the queue head the frame answers, decodes the
// message into the device record, applies the acknowledgement rules and moves
// the upload or download transfer on. uploadFlashAndDownloadStep is the
// window's upload-save-download position; englishUi picks the texts' language.
DispatchOutcome dispatchFrame(const QByteArray &frame, DeviceData &device, CommandQueue &queue,
                              quint8 &uploadFlashAndDownloadStep, bool englishUi);
