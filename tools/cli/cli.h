#pragma once

#include <QObject>
#include <memory>

#include "clicommand.h"
#include "clicontext.h"

// One run of the program: checks what the command can check without a
// controller, starts the capture, opens the link the command needs and
// starts the command on it; the event loop ends with its exit code.
class Cli : public QObject
{
    Q_OBJECT

public:
    // `options.command` names a command of the table.
    explicit Cli(const CliOptions &options, QObject *parent = nullptr);

    void start();

private:
    // Starts the capture; the link opens once its file is open.
    void startCapture();
    void openLink();

    CliContext context;
    std::unique_ptr<CliCommand> command;
};
