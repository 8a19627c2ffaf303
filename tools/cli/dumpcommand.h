#pragma once

#include "onecontrollercommand.h"

// dump [FILE]: the controller's parameters as a parameter file, to FILE or
// to standard output.
class DumpCommand : public OneControllerCommand
{
    Q_OBJECT

public:
    using OneControllerCommand::OneControllerCommand;

    // FILE is renamed over, which must not replace a device.
    bool prepare() override;

protected:
    void run() override;
};
