#pragma once

#include "onecontrollercommand.h"

// A command for one controller and the parameter file its argument names,
// which is read and checked before the link opens.
class ParameterFileCommand : public OneControllerCommand
{
    Q_OBJECT

public:
    using OneControllerCommand::OneControllerCommand;

    bool prepare() override { return cli.readParameterFile(cli.options.arguments.first(), file); }

protected:
    ParamFile::Contents file;
};
