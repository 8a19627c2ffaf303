#pragma once

#include <QtGlobal>

struct DeviceData;

// How a requested operation and the two parameter transfers move from step
// to step: the steps of DeviceData::pendingOperation and
// DeviceData::operationStep. The sequence that follows a write is the
// session's (writesequence.h); the dispatcher reports what completed.

// Values of DeviceData::operationStep. Every operation goes Requested ->
// Queued; the upload and the download then move on as the device answers.
namespace TransferStep {
enum Step : quint8 {
    Requested = 0,      // asked for, the scheduler queues its items on its next run
    Queued = 1,         // its items are in the command queue
    InfoReceived = 2,   // download: message 0 came
    BlockReceived = 3,  // message 20 came
    StreamReceived = 4, // message 21 came; replaced by Finished while that frame is handled
    Finished = 0xC8,    // transfer complete and shown, in both directions
};
}

namespace transfer {

// --- Requests ---------------------------------------------------------------

// Records an operation for the scheduler to queue on its next run.
void requestOperation(DeviceData &device, quint8 operation);

// True while an operation is requested but its items are not queued yet.
bool awaitsQueueing(const DeviceData &device);

// The items of `operation` are in the queue, put there by the scheduler or by
// the action itself; the scheduler leaves them alone.
void operationQueued(DeviceData &device, quint8 operation);

// --- Answers ----------------------------------------------------------------

enum class Completed { Nothing, Upload, Download };

// A frame of `msgId` was received and decoded (called for every frame): moves
// a running transfer on and finishes it when its last answer came.
Completed answerReceived(DeviceData &device, quint16 msgId);

} // namespace transfer
