#pragma once

#include "onecontrollercommand.h"

// command NAME: one operator command, and the text of its acknowledgement.
class OperatorCommand : public OneControllerCommand
{
    Q_OBJECT

public:
    using OneControllerCommand::OneControllerCommand;

    // Only the commands that make sense without anyone watching the gimbal.
    bool prepare() override;

protected:
    void run() override;
};
