#pragma once

#include "writecommand.h"

// command NAME: one operator command, and the text of its acknowledgement.
// Restoring the defaults changes the parameters: it is a write, read first,
// guarded and journaled as load is.
class OperatorCommand : public WriteCommand
{
    Q_OBJECT

public:
    using WriteCommand::WriteCommand;

    // Only the commands that make sense without anyone watching the gimbal.
    bool prepare() override;

protected:
    void run() override;

private:
    // Prints the outcome of the command of `code` once `reply` is through.
    void report(quint8 code, SessionReply *reply);
    // Tells that the command `code` was carried out and ends the run.
    void succeeded(quint8 code);
};
