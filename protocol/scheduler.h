#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "commanditem.h"
#include "statusreport.h"
#include "writesequence.h"

struct DeviceData;

// The decisions of one scheduler run (one frame per system-timer tick),
// kept free of widgets. The window's DataSend calls them in order and applies
// what they report; the link and the form stay with the window.
namespace scheduler {

// What a step wants the operator and the log to see.
struct Notes
{
    StatusReport status;    // for the status bar when not null
    QStringList debugLines; // written to the debug log in this order
};

// Silent ticks after which the link counts as lost.
constexpr quint8 LossThreshold = 20;
// The system timer's tick: one frame per tick, faster while the operator
// steers the gimbal with a control slider.
constexpr int NormalTickMs = 50;
constexpr int SteeringTickMs = 20;

// Payload lengths of the two messages built from a queue item.
constexpr int CommandPayloadSize = 16;
constexpr int RequestPayloadSize = 9;

// Counts one tick without an answer (the count stops at 255). True only on
// the tick that brings the count to exactly LossThreshold.
bool countSilentTick(DeviceData &device);

// The items a pending operation code stands for, in queue order. Every
// command made here takes the next command sequence. Codes without items give
// an empty list.
CommandQueue itemsForOperation(quint8 code, DeviceData &device);

// While an operation is requested but not yet queued: replaces the queue by
// its items and marks it queued (transfer.h). Chip reset reports its status text.
Notes queuePendingOperation(DeviceData &device, CommandQueue &queue);

// For an empty queue: requests the operation the write sequence has due
// (none while it is idle, or held), then queues the polls - the control
// message while a control slider is held, else the requests for messages 0,
// 1 and 10.
Notes refillEmptyQueue(DeviceData &device, CommandQueue &queue, const WriteSequence &sequence);

// The item to build this run, marked as sent. The head normally stays queued
// until answered; a chip reset is taken off first so it goes out exactly once.
// The queue must not be empty.
CommandItem takeItemToSend(CommandQueue &queue);

// Command sequence for a command made now; the record moves on by one.
quint8 takeCommandSequence(DeviceData &device);

// Frame sequence for the frame built now; the record moves on by one.
quint16 takeFrameSequence(DeviceData &device);

// Message 4: the item's code, sequence and arguments, then the control flag
// and, while a control slider is held, both slider positions. Returns the
// payload length.
int encodeCommand(const CommandItem &item, const DeviceData &device, int pitchPosition, int headingPosition,
                  uchar *payload);

// Message 6: the requested message id. Returns the payload length.
int encodeRequest(const CommandItem &item, uchar *payload);

// SystimerUpdate's rescan clock: counts 0..20; true on the tick it wraps.
bool advanceScanTick(int &counter);

} // namespace scheduler
