#pragma once

#include <QList>
#include <optional>

#include "clicommand.h"
#include "fleet.h"

// fleet dump DIR | fleet load FILE: many controllers at once, each over a
// session and a job of its own: those --peer names, or else every one heard
// while listening.
class FleetCommand : public CliCommand
{
    Q_OBJECT

public:
    using CliCommand::CliCommand;

    // The task, its file or folder, and UDP.
    bool prepare() override;
    bool hearsEveryController() const override { return true; }
    void start() override;

private:
    // A job for the controller; for one that returned after a reboot, it
    // takes the place of its job from before.
    void addJob(const Peer &peer, const std::optional<Peer> &returnedFrom = std::nullopt);
    // Once nothing is listened for and every controller is through: one
    // line each, a summary, the exit code.
    void finishIfDone();

    FleetTask task;
    QList<FleetJob *> jobs;
    bool listening = false;
};
