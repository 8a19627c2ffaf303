#pragma once

#include "parameterfilecommand.h"

// load FILE: reads the controller, then uploads FILE unless it is of another
// model or holds nothing new, has it stored, and verifies it.
class LoadCommand : public ParameterFileCommand
{
    Q_OBJECT

public:
    using ParameterFileCommand::ParameterFileCommand;

protected:
    void run() override;

private:
    // Once the controller was read.
    void uploadFileIfNeeded();
    // Once the write is through: verified, the fields not stored, or refused.
    void verifyLoad(const SessionReply &reply);
};
