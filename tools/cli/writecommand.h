#pragma once

#include <functional>

#include "journal.h"
#include "onecontrollercommand.h"

// A command that writes parameters into one controller as load does: held
// when they would put a UDP controller out of this computer's reach (unless
// --allow-unreachable), recorded in the journal (unless --no-journal),
// uploaded (unless its memory holds them), stored, read back and compared
// field by field.
class WriteCommand : public OneControllerCommand
{
    Q_OBJECT

public:
    using OneControllerCommand::OneControllerCommand;

protected:
    // Writes `values` (the controller's parameters read) as the journal's
    // `action`.
    void write(const DeviceData &values, const QString &action);
    // False, having ended the run, when the network settings the controller
    // has stored cannot be known for sure, so keeping them could store
    // others; `wayOut` tells the operator what to run instead.
    bool storedAddressKnown(const QString &wayOut);

    // Has the controller (its parameters read) restore its defaults, as a
    // write the journal records; null, having ended the run, when it is not
    // made.
    SessionReply *restoreDefaults();

private:
    using NotRecorded = std::function<void(const QString &message)>;
    using JournaledRequest = std::function<SessionReply *(Journal *journal, QString *error, const NotRecorded &)>;
    // Makes the write `request` asks of the journal (null: --no-journal);
    // null, having ended the run, when the journal cannot record it. An
    // outcome that cannot be recorded ends the run as an output failure.
    SessionReply *recorded(const JournaledRequest &request);
    // False, having ended the run, when the write would lock this computer out.
    bool reachableAfter(const DeviceData &values);
    // Once the write is through: verified, the fields not stored, or refused.
    void verify(const SessionReply &reply);
};
