#include "writecommand.h"

#include "journaledwrite.h"
#include "keptaddress.h"
#include "lockoutguard.h"

void WriteCommand::write(const DeviceData &values, const QString &action)
{
    if (!reachableAfter(values))
        return;
    Journal *journal = cli.journal();
    if (cli.isFinished())
        return;
    QString error;
    SessionReply *reply = journaledLoad(journal, *session, action, cli.modelName(session->parameters()->systemType), values, this,
                                        &error);
    if (!reply) {
        cli.finish(CliExit::Output, tr("nothing written: the journal %1 cannot record the write: %2 (--no-journal "
                                       "writes without it)")
                                        .arg(journal->path(), error));
        return;
    }
    cli.progress(tr("uploading the parameters"));
    reached = tr("after the upload: the controller may hold the file's values unstored");
    connect(session, &Session::stateChanged, this, [this](Session::State state) {
        if (state == Session::State::Storing) {
            cli.progress(tr("uploaded; storing"));
        } else if (state == Session::State::ReadingBack) {
            cli.progress(tr("stored; reading back"));
            reached = tr("after the store, before the read-back: the controller holds the file's values unverified");
        }
    });
    reply->whenFinished(this, [this](SessionReply *done) { verify(*done); });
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
    switch (LockoutGuard::judge(*local, *session->parameters(), values)) {
    case LockoutGuard::Verdict::Reachable:
        return true;
    case LockoutGuard::Verdict::OutsideLocalNetwork:
        cli.finish(CliExit::Usage, tr("nothing written: the new address %1 is outside this computer's network %2, "
                                      "which could no longer reach the controller (--allow-unreachable writes it, "
                                      "--keep-address keeps the controller's)")
                                       .arg(LockoutGuard::addressText(values), local->text()));
        return false;
    case LockoutGuard::Verdict::DhcpOn:
        cli.finish(CliExit::Usage, tr("nothing written: DHCP would give the controller an address this computer "
                                      "(network %1) may not reach (--allow-unreachable writes it, --keep-address "
                                      "keeps the controller's)")
                                       .arg(local->text()));
        return false;
    }
    return true;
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
