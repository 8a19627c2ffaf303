/*
 * Takes one command from its early checks to its start over an open link. start() catches
 * interruptions, lets the command check what it can, then starts it directly, opens the link, or
 * opens the capture first, whose opened signal leads on to openLink(). Failures here end the run
 * through the shared context.
 */
#include "cli.h"

#include "commandtable.h"
#include "udpport.h"

// The context is declared before the command, so it exists when make() passes it on by reference,
// and it is destroyed after the command.
Cli::Cli(const CliOptions &options, QObject *parent)
    : QObject(parent), context(options), command(findCommand(options.command)->make(context))
{
}

void Cli::start()
{
    // Should they not be caught, Ctrl+C still ends the program, only
    // without the line the command's interruption prints.
    onTerminationSignals(this, [this](TerminationSignal which) { command->interrupted(which); });
    if (!command->prepare())
        return;
    if (!command->needsLink())
        command->start();
    else if (context.options.capturePath.isEmpty())
        openLink();
    else
        startCapture();
}

void Cli::startCapture()
{
    context.trafficTap = std::make_unique<TrafficTap>();
    // The tap is set before the link opens, and the sink's signals are connected before
    // sink.open(), so no early frame or report is missed.
    context.link.setTrafficTap(context.trafficTap.get());
    CaptureSink &sink = context.trafficTap->sink();
    // The sink reports from its writer thread; the reports are handled here.
    connect(&sink, &CaptureSink::opened, this, &Cli::openLink);
    connect(&sink, &CaptureSink::openFailed, this, [this](const QString &error) {
        context.finish(CliExit::Usage, tr("cannot write the capture %1: %2").arg(context.options.capturePath, error));
    });
    // The command goes on; what it prints and its exit code still hold.
    connect(&sink, &CaptureSink::writeFailed, this, [this](const QString &error) {
        context.tell(tr("the capture %1 stopped: %2").arg(context.options.capturePath, error));
    });
    sink.open(context.options.capturePath);
}

void Cli::openLink()
{
    // The capture's report arrives later, and an interruption can have ended the run by then.
    if (context.isFinished())
        return;
    const CliOptions &options = context.options;
    ControllerLink &link = context.link;
    QString error;
    if (options.serial) {
        link.setAwaitingLostSerial(command->awaitsLostSerial());
        if (!link.openSerial(options.serialDevice, &error)) {
            context.finish(CliExit::NoAnswer, tr("cannot open serial port %1: %2").arg(options.serialDevice, error));
            return;
        }
    } else {
        if (!link.bindUdp(options.udpPort, &error)) {
            // The holder is looked up only after binding failed; when none is found, the system's
            // own reason is printed instead.
            const QString holder = udpPortHolder(options.udpPort);
            context.finish(CliExit::NoAnswer,
                           (holder.isEmpty() ? tr("cannot listen on UDP port %1: %2").arg(options.udpPort).arg(error)
                                             : tr("cannot listen on UDP port %1: %2 holds it")
                                                   .arg(options.udpPort)
                                                   .arg(holder))
                               + tr(" (--udp=PORT listens on another)"));
            return;
        }
        link.setHearingEveryController(command->hearsEveryController());
        link.openUdp();
    }
    connect(&link, &ControllerLink::serialFailed, this,
            [this](QSerialPort::SerialPortError, const QString &reason) { context.finish(CliExit::NoAnswer, reason); });
    command->start();
}
