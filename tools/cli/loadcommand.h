#pragma once

#include "writecommand.h"

// load FILE: reads the controller, then writes FILE unless it is of another
// model.
class LoadCommand : public WriteCommand
{
    Q_OBJECT

public:
    using WriteCommand::WriteCommand;

    bool prepare() override { return cli.readParameterFile(cli.options.arguments.first(), file); }

protected:
    void run() override;

private:
    // Once the controller was read.
    void writeFile();

    ParamFile::Contents file;
};
