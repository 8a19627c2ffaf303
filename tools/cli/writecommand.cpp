#include "writecommand.h"

#include "journaledwrite.h"
#include "keptaddress.h"
#include "lockoutguard.h"

SessionReply *WriteCommand::recorded(const JournaledRequest &request)
{
    Journal *journal = cli.journal();
    if (cli.isFinished())
        return nullptr;
    QString error;
    SessionReply *reply = request(journal, &error, [this](const QString &message) {
        cli.finish(CliExit::Output, message);
    });
    if (!reply)
        cli.finish(CliExit::Output, tr("nothing written: the journal %1 cannot record the write: %2 (--no-journal "
                                       "writes without it)")
                                        .arg(journal->path(), error));
    return reply;
}

void WriteCommand::write(const DeviceData &values, const QString &action)
{
    if (!reachableAfter(values))
        return;
    const QString modelName = cli.modelName(session->parameters()->systemType);
    SessionReply *reply = recorded([&](Journal *journal, QString *error, const NotRecorded &notRecorded) {
        return journaledLoad(journal, *session, action, modelName, values, this, error, notRecorded);
    });
    if (!reply)
        return;
    const bool held = ParamFile::differences(*session->parameters(), values).isEmpty();
    cli.progress(held ? tr("storing the parameters: the controller's memory holds them already")
                      : tr("uploading the parameters"));
    reached = tr("after the upload: the controller may hold the file's values unstored");
    connect(session, &Session::stateChanged, this, [this, held](Session::State state) {
        if (state == Session::State::Storing && !held) {
            cli.progress(tr("uploaded; storing"));
        } else if (state == Session::State::ReadingBack) {
            cli.progress(tr("stored; reading back"));
            reached = tr("after the store, before the read-back: the controller holds the file's values unverified");
        }
    });
    reply->whenFinished(this, [this](SessionReply *done) { verify(*done); });
}

SessionReply *WriteCommand::restoreDefaults()
{
    // The console does not know the factory's network settings: over UDP
    // they may put the controller out of this computer's reach.
    if (!cli.options.serial && !cli.options.allowUnreachable) {
        cli.finish(CliExit::Usage, tr("nothing written: the defaults bring the factory's network settings, which "
                                      "this computer may no longer reach over UDP (--allow-unreachable restores "
                                      "them; over a serial port nothing is at risk)"));
        return nullptr;
    }
    const QString modelName = cli.modelName(session->parameters()->systemType);
    return recorded([&](Journal *journal, QString *error, const NotRecorded &notRecorded) {
        return journaledRestoreDefaults(journal, *session, modelName, this, error, notRecorded);
    });
}

bool WriteCommand::storedAddressKnown(const QString &wayOut)
{
    Journal *journal = cli.options.noJournal ? nullptr : cli.journal();
    if (cli.isFinished())
        return false;
    const QString doubt = storedAddressDoubt(journal, *session);
    if (doubt.isEmpty())
        return true;
    cli.finish(CliExit::Usage, tr("nothing written: the controller's stored network settings are not known for "
                                  "sure: %1 (%2)")
                                   .arg(doubt, wayOut));
    return false;
}

bool WriteCommand::reachableAfter(const DeviceData &values)
{
    if (cli.options.serial || cli.options.allowUnreachable)
        return true;
    const std::optional<LockoutGuard::LocalNetwork> local = LockoutGuard::localNetworkTo(cli.link.peer().address);
    if (!local)
        return true;
    const LockoutGuard::Verdict verdict = LockoutGuard::judge(*local, *session->parameters(), values);
    if (verdict == LockoutGuard::Verdict::Reachable)
        return true;
    cli.finish(CliExit::Usage, tr("nothing written: %1 (--allow-unreachable writes it, --keep-address keeps the "
                                  "controller's)")
                                   .arg(LockoutGuard::reason(verdict, *local, values)));
    return false;
}

void WriteCommand::verify(const SessionReply &reply)
{
    switch (reply.result()) {
    case SessionReply::Result::Verified:
        cli.progress(tr("stored and verified"));
        cli.finish(CliExit::Ok);
        return;
    case SessionReply::Result::NotStored:
        for (const ParamFile::Difference &d : reply.notStored())
            cli.print(tr("not stored: %1 (controller %2, file %3)\n").arg(d.field, d.controllerValue, d.fileValue));
        cli.finish(CliExit::Differences,
                   tr("the controller did not store %n field(s)", nullptr, reply.notStored().size()));
        return;
    case SessionReply::Result::Refused:
        cli.finish(CliExit::Differences, tr("the controller refused to store the parameters"));
        return;
    default:
        // A lost link ends the command by itself.
        return;
    }
}
