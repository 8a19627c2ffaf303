#pragma once

#include <QTimer>
#include <functional>

#include "clicommand.h"

// A command for one controller, over its session: the serial port's, the
// one --peer names, or else the first one heard. Unless --timeout says
// otherwise, the whole command has defaultSeconds().
class OneControllerCommand : public CliCommand
{
    Q_OBJECT

public:
    explicit OneControllerCommand(CliContext &cli);

    void start() final;

protected:
    // Runs the command on the session just attached.
    virtual void run() = 0;
    // 0: no bound.
    virtual double defaultSeconds() const { return 10; }
    // The controller talked to on UDP when --peer names none; none: the
    // first one heard.
    virtual std::optional<Peer> defaultPeer() const { return std::nullopt; }
    // The session's silent ticks ran out.
    virtual void controllerLost() { finishLinkLost(); }
    void finishLinkLost();
    // Takes the chosen controller's session and starts it.
    void attachSession();
    // Downloads the parameters and calls `done` once they are in.
    void whenDownloaded(std::function<void()> done);

    // The controller's session, held by the link; none until a controller
    // is chosen.
    Session *session = nullptr;

private:
    void whenControllerChosen();
    void startSession();

    QTimer deadline;
    // Until then the first controller heard starts the command.
    QMetaObject::Connection firstHeard;
};
