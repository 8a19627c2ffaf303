#pragma once

#include "parameterfilecommand.h"

// diff FILE: each field whose value on the controller differs from FILE.
class DiffCommand : public ParameterFileCommand
{
    Q_OBJECT

public:
    using ParameterFileCommand::ParameterFileCommand;

protected:
    void run() override;
};
