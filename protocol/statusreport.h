#pragma once

#include <QtGlobal>

// A step the operator is told of in the status bar: an acknowledgement, a
// finished transfer, a chip reset going out. The faces put it into words.
struct StatusReport
{
    enum class Kind : quint8 {
        None,
        // `ackCode` (an AckCode::Code) for the sent command `commandCode`.
        Acknowledged,
        // An ack code outside AckCode for the sent command `commandCode`.
        UnknownAck,
        // `ackCode` with no sent command waiting for it.
        StrayAck,
        UploadDone,
        DownloadDone,
        ChipResetSending,
    };

    Kind kind = Kind::None;
    quint8 ackCode = 0;
    quint8 commandCode = 0;

    bool isNull() const { return kind == Kind::None; }
    bool operator==(const StatusReport &other) const
    {
        return kind == other.kind && ackCode == other.ackCode && commandCode == other.commandCode;
    }
};
