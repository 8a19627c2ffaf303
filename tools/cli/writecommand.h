#pragma once

#include "onecontrollercommand.h"
#include "writeservice.h"

// A command that changes the controller through the write service: held when
// it would put a UDP controller out of this computer's reach (unless
// --allow-unreachable), recorded in the journal (unless --no-journal),
// uploaded (a store alone when its memory holds the values), stored, read
// back and compared field by field.
class WriteCommand : public OneControllerCommand
{
    Q_OBJECT

public:
    explicit WriteCommand(CliContext &cli);

protected:
    // Follows a write the service made through to its verification; a
    // refused one ends the run, `wayOut` telling what to run instead where
    // the network settings to keep are not known for sure.
    void follow(const WriteService::Write &write, const QString &wayOut = QString());
    // The reply of a write the service made; null, having ended the run with
    // why not, when it was refused.
    SessionReply *made(const WriteService::Write &write, const QString &wayOut = QString());

    WriteService writes;

private:
    // Once the write is through: verified, the fields not stored, or refused.
    void verify(const SessionReply &reply);
};
