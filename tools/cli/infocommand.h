#pragma once

#include "onecontrollercommand.h"

// info: the controller's model, firmware versions and address.
class InfoCommand : public OneControllerCommand
{
    Q_OBJECT

public:
    using OneControllerCommand::OneControllerCommand;

protected:
    void run() override;
};
