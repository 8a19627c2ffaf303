/*
 * Runs one dump or load over many controllers, a FleetJob for each, and turns their outcomes into
 * lines, a summary and an exit code. prepare() checks the arguments and begins to fill the task;
 * start() completes it before it makes a job, since the jobs share it by reference. The peers come
 * from the options or, failing that, from what is heard during the listening time. Each job's end
 * and the end of listening lead to finishIfDone(), which reports once nothing is pending.
 */
#include "fleetcommand.h"

#include <QTimer>

bool FleetCommand::prepare()
{
    const QString &what = cli.options.arguments.first();
    if (what == QLatin1String("load")) {
        task.kind = FleetTask::Load;
        if (!cli.readParameterFile(cli.options.arguments.at(1), task.file))
            return false;
    } else if (what == QLatin1String("dump")) {
        task.kind = FleetTask::Dump;
        task.directory = QDir(cli.options.arguments.at(1));
        if (!QDir().mkpath(task.directory.path())) {
            cli.finish(CliExit::Usage, tr("cannot make the folder %1").arg(cli.options.arguments.at(1)));
            return false;
        }
    } else {
        cli.finish(CliExit::Usage, tr("fleet does dump or load, not '%1' (see quorvex-cli help fleet)").arg(what));
        return false;
    }
    if (cli.options.serial) {
        cli.finish(CliExit::Usage, tr("fleet works on UDP only"));
        return false;
    }
    return true;
}

void FleetCommand::start()
{
    reached = tr("during the fleet command: a controller may hold values unstored");
    task.keepAddress = cli.options.keepAddress;
    task.modelName = [this](quint8 model) { return cli.modelName(model); };
    if (task.kind == FleetTask::Load) {
        // Opened first: a journal that cannot be ends the run before any write.
        cli.journal();
        if (cli.isFinished())
            return;
        task.writeFace = cli.writeFace();
    }
    // Connected before a job starts, so its first answer finds a receiver. addJob() keeps one job
    // to a peer, so a frame reaches its session once.
    connect(&cli.link, &ControllerLink::frameFrom, this, [this](const Peer &peer, const QByteArray &frame) {
        for (FleetJob *job : std::as_const(jobs)) {
            if (job->peer() == peer)
                cli.link.sessionOf(peer)->receiveFrame(frame);
        }
    });
    if (!cli.options.peers.isEmpty()) {
        for (const Peer &peer : std::as_const(cli.options.peers))
            addJob(peer);
        return;
    }
    // While this is set finishIfDone() returns at once: a job through early does not end the run
    // while others may still be heard.
    listening = true;
    cli.progress(tr("listening on UDP port %1 for controllers").arg(cli.options.udpPort));
    // A controller that reboots while it is listened to comes back from
    // another port: one controller, whose last complete answer counts.
    connect(&cli.link, &ControllerLink::peerHeard, this, [this](const Peer &peer) {
        if (listening)
            addJob(peer, cli.link.returnedFrom(peer));
    });
    // Jobs already running go on after this. The call is needed here because they may all be
    // through, or none made, and then no finished signal would follow.
    QTimer::singleShot(cli.listeningMs(), this, [this] {
        listening = false;
        finishIfDone();
    });
}

void FleetCommand::addJob(const Peer &peer, const std::optional<Peer> &returnedFrom)
{
    // A peer named twice or heard again keeps its first job; two would drive the same session.
    for (const FleetJob *job : std::as_const(jobs)) {
        if (job->peer() == peer)
            return;
    }
    auto *job = new FleetJob(peer, *cli.link.sessionOf(peer), task, this);
    // The new job is not in the list yet, so it cannot take over itself. Ending the earlier job
    // calls finishIfDone() from in here, which returns because a returned peer is passed only
    // while listening.
    for (FleetJob *earlier : std::as_const(jobs)) {
        if (returnedFrom && earlier->peer() == *returnedFrom)
            job->takeOver(earlier);
    }
    jobs.append(job);
    connect(job, &FleetJob::finished, this, &FleetCommand::finishIfDone);
    // What is not through ends with the run (the journal records it as
    // interrupted).
    connect(&cli, &CliContext::finishing, cli.link.sessionOf(peer), &Session::retire);
    job->start();
}

void FleetCommand::finishIfDone()
{
    if (cli.isFinished() || listening)
        return;
    int done = 0, failed = 0, silent = 0;
    QList<const FleetJob *> reported;
    for (const FleetJob *job : std::as_const(jobs)) {
        if (job->outcome() == FleetJob::Outcome::Pending)
            return;
        // A rebooted controller has several jobs but counts once: with the earlier one done and
        // the later one silent, the earlier is reported.
        if (job->reported())
            reported.append(job);
    }
    for (const FleetJob *job : std::as_const(reported)) {
        switch (job->outcome()) {
        case FleetJob::Outcome::Pending:
            break;
        case FleetJob::Outcome::Done:
            ++done;
            break;
        case FleetJob::Outcome::Failed:
            ++failed;
            break;
        case FleetJob::Outcome::NoAnswer:
            ++silent;
            break;
        }
    }
    for (const FleetJob *job : std::as_const(reported)) {
        if (cli.options.json)
            cli.printJson(job->resultJson());
        else
            cli.print(job->peer().text() + QLatin1Char('\t') + job->resultText() + QLatin1Char('\n'));
    }
    if (cli.isFinished())
        return;
    cli.tell(tr("fleet %1: %2 controllers, %3 through, %4 failed, %5 did not answer")
                 .arg(cli.options.arguments.first())
                 .arg(reported.size())
                 .arg(done)
                 .arg(failed)
                 .arg(silent));
    // Silence outranks failure: 3 through, 1 failed and 1 silent exits with NoAnswer, 3 through
    // and 1 failed with Differences.
    if (reported.isEmpty())
        cli.finish(CliExit::NoAnswer, tr("no controller heard on UDP port %1").arg(cli.options.udpPort));
    else
        cli.finish(silent > 0 ? CliExit::NoAnswer : failed > 0 ? CliExit::Differences : CliExit::Ok);
}
