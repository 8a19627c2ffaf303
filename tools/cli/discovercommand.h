#pragma once

#include <QList>

#include "clicommand.h"

// discover: listens on UDP and lists each controller heard, with what it
// said of itself.
class DiscoverCommand : public CliCommand
{
    Q_OBJECT

public:
    using CliCommand::CliCommand;

    bool hearsEveryController() const override { return true; }
    void start() override;

private:
    void printDiscovered();

    // Each controller heard and its session, held by the link.
    struct Heard
    {
        Peer peer;
        Session *session;
    };
    QList<Heard> heard;
};
