/*
 * Takes a write from the service through to its verification and turns each outcome into text and
 * an exit code. made() separates a refused write, for which it ends the run, from one with a reply
 * to wait for. follow() tells the session's steps while they happen and moves `reached` along with
 * them, and verify() reads the final result of the reply.
 */
#include "writecommand.h"

WriteCommand::WriteCommand(CliContext &cli) : OneControllerCommand(cli), writes(cli.writeFace(), this) {}

SessionReply *WriteCommand::made(const WriteService::Write &write, const QString &wayOut)
{
    using Refusal = WriteService::Refusal;
    switch (write.refusal) {
    case Refusal::None:
        // The one case that leaves the run going; the refusals break out of the switch and end in
        // the null below, so a caller only has to return.
        return write.reply;
    case Refusal::StoredAddressUnknown:
        // Both texts go in with a single arg() call, so a marker such as %2 inside the reason is
        // not filled in by mistake.
        cli.finish(CliExit::Usage, tr("nothing written: the controller's stored network settings are not known for "
                                      "sure: %1 (%2)")
                                       .arg(write.reason, wayOut));
        break;
    case Refusal::Unreachable:
        // The defaults' network settings are the factory's, not the file's.
        cli.finish(CliExit::Usage,
                   write.verdict == LockoutGuard::Verdict::FactorySettings
                       ? tr("nothing written: %1 (--allow-unreachable restores them; over a serial port nothing is "
                            "at risk)")
                             .arg(write.reason)
                       : tr("nothing written: %1 (--allow-unreachable writes it, --keep-address keeps the "
                            "controller's)")
                             .arg(write.reason));
        break;
    case Refusal::JournalUnavailable:
        // A journal that cannot be opened has ended the run with its reason.
        if (Journal *journal = cli.journal())
            cli.finish(CliExit::Output, tr("nothing written: the journal %1 cannot record the write: %2 (--no-journal "
                                           "writes without it)")
                                            .arg(journal->path(), write.reason));
        break;
    case Refusal::NotRead:
    case Refusal::NoValues:
    case Refusal::OtherModel:
    case Refusal::Declined:
    case Refusal::ControllerChanged:
    case Refusal::QuestionOpen:
        // A rollback tells NoValues and OtherModel in its own words before it calls follow(), so
        // these do not get here from it.
        cli.finish(CliExit::Usage, tr("nothing written: the controller's parameters are not known"));
        break;
    }
    return nullptr;
}

void WriteCommand::follow(const WriteService::Write &write, const QString &wayOut)
{
    SessionReply *reply = made(write, wayOut);
    if (!reply)
        return;
    reached = tr("after the upload: the controller may hold the file's values unstored");
    // Shared because connect() copies the lambda: the direct call below and the connected copy
    // must see the same flag. If the direct call meets Uploading, the copy later says "uploaded;
    // storing"; if Storing comes with no upload before it, the flag is still false and the other
    // text is told.
    auto uploaded = std::make_shared<bool>(false);
    const auto tellStep = [this, uploaded](Session::State state) {
        switch (state) {
        case Session::State::Uploading:
            *uploaded = true;
            cli.progress(tr("uploading the parameters"));
            break;
        case Session::State::Storing:
            cli.progress(*uploaded ? tr("uploaded; storing")
                                   : tr("storing the parameters: the controller's memory holds them already"));
            break;
        case Session::State::ReadingBack:
            cli.progress(tr("stored; reading back"));
            // From here on an interruption leaves values that are stored but not compared, so the
            // earlier text would be wrong.
            reached = tr("after the store, before the read-back: the controller holds the file's values unverified");
            break;
        default:
            break;
        }
    };
    // The request may have started its first step already.
    tellStep(session->state());
    // The reply is the context object, so the steps stop being told when it is destroyed, and a
    // later request does not reach this lambda.
    connect(session, &Session::stateChanged, reply, tellStep);
    reply->whenFinished(this, [this](SessionReply *done) { verify(*done); });
}

void WriteCommand::verify(const SessionReply &reply)
{
    switch (reply.result()) {
    case SessionReply::Result::Verified:
        cli.progress(tr("stored and verified"));
        cli.finish(CliExit::Ok);
        return;
    case SessionReply::Result::NotStored:
        // One line for each field goes out first; the closing message then gives only their
        // number, with %n choosing the plural form.
        for (const ParamFile::Difference &d : reply.notStored())
            cli.print(tr("not stored: %1 (controller %2, file %3)\n").arg(d.field, d.controllerValue, d.fileValue));
        cli.finish(CliExit::Differences,
                   tr("the controller did not store %n field(s)", nullptr, reply.notStored().size()));
        return;
    case SessionReply::Result::Refused:
        cli.finish(CliExit::Differences, tr("the controller refused to store the parameters"));
        return;
    case SessionReply::Result::NotReadYet:
        cli.finish(CliExit::NoAnswer, tr("nothing written: the controller's parameters are being read again (answers "
                                         "meant for another session reached this one); run the command again"));
        return;
    default:
        // A lost link ends the command by itself.
        return;
    }
}
