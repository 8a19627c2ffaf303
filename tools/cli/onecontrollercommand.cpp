#include "onecontrollercommand.h"

#include "scheduler.h"

OneControllerCommand::OneControllerCommand(CliContext &cli) : CliCommand(cli)
{
    deadline.setSingleShot(true);
    // What was asked of the controller and is not through ends with the run
    // (the journal records it as interrupted).
    connect(&cli, &CliContext::finishing, this, [this] {
        if (session)
            session->retire();
    });
}

void OneControllerCommand::start()
{
    if (!cli.options.peers.isEmpty())
        cli.link.choosePeer(cli.options.peers.first());
    else if (const std::optional<Peer> peer = defaultPeer(); peer && !cli.options.serial)
        cli.link.choosePeer(*peer);

    const double seconds = cli.timeoutSeconds(defaultSeconds());
    if (seconds > 0) {
        connect(&deadline, &QTimer::timeout, this, [this, seconds] {
            if (!session) {
                cli.finish(CliExit::NoAnswer, tr("no controller heard on UDP port %1 within %2 s")
                                                  .arg(cli.options.udpPort)
                                                  .arg(seconds));
                return;
            }
            cli.finish(CliExit::NoAnswer, tr("no answer: the command was not through within %1 s").arg(seconds));
        });
        deadline.start(int(seconds * 1000));
    }
    whenControllerChosen();
}

void OneControllerCommand::whenControllerChosen()
{
    if (cli.options.serial || cli.link.hasPeer()) {
        startSession();
        return;
    }
    cli.progress(tr("listening on UDP port %1 for a controller").arg(cli.options.udpPort));
    reached = tr("before a controller was heard");
    firstHeard = connect(&cli.link, &ControllerLink::peerHeard, this, [this](const Peer &) {
        disconnect(firstHeard);
        startSession();
    });
}

void OneControllerCommand::startSession()
{
    if (!cli.options.serial)
        cli.progress(tr("talking to %1").arg(cli.link.peer().text()));
    attachSession();
    run();
}

void OneControllerCommand::attachSession()
{
    session = cli.link.session();
    connect(&cli.link, &ControllerLink::frameReceived, session, &Session::receiveFrame);
    connect(session, &Session::linkLost, this, &OneControllerCommand::controllerLost);
    // The first frame goes out once the datagram that made the controller
    // heard has been handled whole, so a capture shows it, and its drop if
    // it was damaged, before the answer.
    QMetaObject::invokeMethod(
        session,
        [this, started = session] {
            if (!cli.isFinished())
                started->start(scheduler::NormalTickMs);
        },
        Qt::QueuedConnection);
}

void OneControllerCommand::finishLinkLost()
{
    cli.finish(CliExit::NoAnswer, tr("no answer: the controller did not answer %1 requests in a row (link lost)")
                                      .arg(scheduler::LossThreshold));
}

void OneControllerCommand::whenDownloaded(std::function<void()> done)
{
    cli.progress(tr("downloading the parameters"));
    reached = tr("while downloading the parameters");
    session->readParameters()->whenFinished(this, [done](SessionReply *reply) {
        // A lost link ends the command by itself.
        if (reply->result() == SessionReply::Result::Done)
            done();
    });
}
