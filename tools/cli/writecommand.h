#pragma once

#include "onecontrollercommand.h"

// A command that writes parameters into one controller as load does: held
// when they would put a UDP controller out of this computer's reach (unless
// --allow-unreachable), recorded in the journal (unless --no-journal),
// uploaded, stored, read back and compared field by field.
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

private:
    // False, having ended the run, when the write would lock this computer out.
    bool reachableAfter(const DeviceData &values);
    // Once the write is through: verified, the fields not stored, or refused.
    void verify(const SessionReply &reply);
};
