#pragma once

#include "journal.h"
#include "writecommand.h"

// rollback ID: writes the parameters the controller held before the
// journal's entry ID back into it (the one the entry names, unless --peer or
// --serial names another), as load does; the controller keeps its network
// settings unless --with-address. Refused for a controller of another model.
class RollbackCommand : public WriteCommand
{
    Q_OBJECT

public:
    using WriteCommand::WriteCommand;

    bool prepare() override;

protected:
    void run() override;
    std::optional<Peer> defaultPeer() const override;

private:
    JournalEntry entry;
};
