#pragma once

#include <QtGlobal>

// The numbers of the controller protocol: message ids, the command codes and
// arguments of message 4, the acknowledgement codes of message 3, the function
// state bits of message 1, and the console's own operation codes.

// Message ids on the wire.
namespace MsgId {
enum Id : quint16 {
    DeviceInfo = 0,
    GimbalState = 1,
    Acknowledge = 3,
    Command = 4,
    Request = 6,
    CarrierState = 10,
    ParameterBlock = 20,
    StreamBlock = 21,
};
}

// Byte 0 of message 4: what the command asks of the device.
namespace CommandCode {
enum Code : quint8 {
    Control = 0, // steering by the control sliders; their positions travel in every message 4
    Photo = 1,
    Recording = 2,
    Palette = 3,
    NightVision = 4,
    Lamp = 5,
    RangeFinding = 6,
    GimbalMode = 7,
    Zoom = 9,
    PictureSwitch = 10,
    Centre = 16,
    TrackTarget = 17, // follows GimbalMode::Track
    SaveParameters = 200,
    ChipReset = 201,
    CalibrateImu = 202,
    CalibrateMagnetometer = 203,
    TestRun = 204,
    TestStop = 205,
    CalibrateGyro = 206,
    RestoreDefaults = 207,
};
}

// Argument byte 2 of command GimbalMode.
namespace GimbalMode {
enum Mode : quint8 { Follow = 0, Lock = 1, LookDown = 2, Track = 3, Gaze = 4 };
}

// Argument byte 2 of command Zoom: bytes 3..4 then hold a direction (int16:
// +1 in, 0 stop, -1 out) or an absolute zoom value (uint16).
namespace ZoomKind {
enum Kind : quint8 { Direction = 0, Absolute = 3 };
}

// Argument byte 2 of command Centre.
constexpr quint8 CentreArgument = 7;

// Byte 2 of message 3: how far the device got with a command.
namespace AckCode {
enum Code : quint8 { SentOn = 0, Processing = 1, Success = 2, Failure = 3 };
}

// Bits of functionStateBits (message 1): the gimbal mode in force and the
// functions that are switched on.
namespace FunctionBit {
enum Bit : int {
    LockMode = 0,
    FollowMode = 1,
    LookDownMode = 2,
    TrackMode = 3,
    GazeMode = 4,
    Recording = 8,
    NightVision = 9,
    Lamp = 10,
    RangeFinding = 11,
};
}

// Codes of DeviceData::pendingOperation: what the operator (or the
// upload-save-download sequence) asked for. They are the console's own and not
// the command codes that go on the wire; the scheduler turns each into queue
// items, except the Queued* ones, whose actions queue their commands
// themselves.
namespace Operation {
enum Code : quint8 {
    None = 0,
    Photo = 1,
    Recording = 2,
    Palette = 3,
    NightVision = 4,
    Lamp = 5,
    RangeFinding = 6,
    QueuedMode = 7,
    QueuedZoom = 9,
    PictureSwitch = 10,
    QueuedCentre = 16,
    QueuedTrack = 17,
    Upload = 0xC8,
    Download = 0xC9,
    Save = 0xCA,
    ChipReset = 0xCB,
    CalibrateImu = 0xCC,
    CalibrateMagnetometer = 0xCD,
    TestRun = 0xCF,
    TestStop = 0xD0,
    CalibrateGyro = 0xD1,
    ResetDefaults = 0xD2,
};
}
