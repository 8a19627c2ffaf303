#pragma once

#include <QtGlobal>

struct DeviceData;

// How a requested operation, the two parameter transfers and the
// upload-save-download sequence move from step to step: the steps of
// DeviceData::pendingOperation and DeviceData::operationStep, and the
// positions of the session's uploadFlashAndDownloadStep. The session decides
// when a sequence starts, ends early or goes again; the scheduler and the
// dispatcher report what happened.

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

// Values of uploadFlashAndDownloadStep: which operation of the sequence that
// follows every parameter edit is due when the command queue runs empty.
namespace FlashSequence {
enum Position : quint8 {
    UploadDue = 0,
    SaveDue = 1,
    DownloadDue = 2,
    // Before an upload from a record read a while ago: the parameters are
    // read afresh, so that what another writer changed meanwhile is kept.
    RefreshDue = 3,
    Idle = 0xFF,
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

// --- The upload-save-download sequence -------------------------------------

// The device was told to restore its defaults: read them back once that is
// through.
void defaultsRestored(quint8 &flashStep);

// The sequence's values are in the controller's memory already: its upload is
// through without going out, and the store comes next.
void uploadNotNeeded(quint8 &flashStep);

// True where the sequence's next operation writes the controller (upload or
// save).
bool writesController(quint8 flashStep);

// For an empty command queue: requests the operation the sequence's position
// calls for. False for a position the sequence does not know, which falls
// back to idle.
bool requestDueOperation(DeviceData &device, quint8 &flashStep);

// --- Answers ----------------------------------------------------------------

enum class Completed { Nothing, Upload, Download };

// A frame of `msgId` was received and decoded (called for every frame): moves
// a running transfer on and finishes it when its last answer came.
Completed answerReceived(DeviceData &device, quint16 msgId, quint8 &flashStep);

// The device reported success for the command at the head of the queue.
void commandSucceeded(quint8 commandCode, quint8 &flashStep);

} // namespace transfer
