#pragma once

#include <QObject>

#include "clicontext.h"
#include "terminationsignals.h"

// One command of quorvex-cli over the shared context: what it checks before
// the link opens, what it needs of the link, and what it does once it is open.
class CliCommand : public QObject
{
    Q_OBJECT

public:
    explicit CliCommand(CliContext &cli);

    // Checks what needs no controller (a file, a name); false when that
    // ended the run.
    virtual bool prepare() { return true; }
    // Whether it talks to a controller at all.
    virtual bool needsLink() const { return true; }
    // Whether the link gives each controller heard a session of its own.
    virtual bool hearsEveryController() const { return false; }
    // Whether a serial port that goes away is waited for.
    virtual bool awaitsLostSerial() const { return false; }
    // Runs it over the open link; it ends the run through the context.
    virtual void start() = 0;
    // Ctrl+C or SIGTERM: the run ends with a line saying how far it got.
    virtual void interrupted(TerminationSignal which);

protected:
    CliContext &cli;
    // How far the command got, for the line an interruption prints.
    QString reached;
};
