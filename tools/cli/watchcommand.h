#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "onecontrollercommand.h"

// watch: the live telemetry (or with --stats the link health) until
// interrupted; rides over a lost serial port and a rebooted UDP controller.
class WatchCommand : public OneControllerCommand
{
    Q_OBJECT

public:
    explicit WatchCommand(CliContext &cli);

    bool awaitsLostSerial() const override { return true; }
    // Watching has no end of its own: being stopped is how it is done.
    void interrupted(TerminationSignal) override { cli.finish(CliExit::Ok); }

protected:
    void run() override;
    double defaultSeconds() const override { return 0; }
    // A lost controller is waited for, unless it is a serial one that did
    // not go away with its port.
    void controllerLost() override;

private:
    // The rows of the session now attached.
    void watchSession();
    void printWatchLine();
    void printLinkHealth();

    // On UDP a lost controller not back by then ends it.
    QTimer peerReturnDeadline;
    // The time column of --csv.
    QElapsedTimer clock;
    QTimer statsTimer;
};
