/*
 * Drives the write sequence from one table: the position held in `at` selects a row, which names
 * the operation to ask for and the position that follows its success. Asking for the due operation
 * changes nothing; the position moves when success is reported.
 */
#include "writesequence.h"

#include "messages.h"

namespace {

// Each position: the operation it asks for, and where it goes once that
// succeeded.
struct Stage
{
    WriteSequence::Position position;
    Operation::Code operation;
    WriteSequence::Position next;
};
constexpr Stage stages[] = {
    {WriteSequence::Position::RefreshDue, Operation::Download, WriteSequence::Position::UploadDue},
    {WriteSequence::Position::UploadDue, Operation::Upload, WriteSequence::Position::SaveDue},
    {WriteSequence::Position::SaveDue, Operation::Save, WriteSequence::Position::DownloadDue},
    {WriteSequence::Position::DownloadDue, Operation::Download, WriteSequence::Position::Idle},
};

const Stage *stageAt(WriteSequence::Position position)
{
    for (const Stage &stage : stages) {
        if (stage.position == position)
            return &stage;
    }
    // Idle has no row, so it asks for nothing and no success moves it.
    return nullptr;
}

} // namespace

std::optional<quint8> WriteSequence::dueOperation() const
{
    const Stage *stage = stageAt(at);
    return stage ? std::optional<quint8>(stage->operation) : std::nullopt;
}

void WriteSequence::start(bool refreshFirst)
{
    if (at == Position::Idle)
        at = refreshFirst ? Position::RefreshDue : Position::UploadDue;
}

void WriteSequence::succeeded(quint8 operation)
{
    const Stage *stage = stageAt(at);
    // A success of another operation is ignored: a Download that completes at SaveDue leaves the
    // position there.
    if (stage && stage->operation == operation)
        at = stage->next;
}

void WriteSequence::uploadNotNeeded()
{
    succeeded(Operation::Upload);
}
