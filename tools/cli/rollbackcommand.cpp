/*
 * Writes the parameters kept in one journal entry back to the controller. prepare() settles all
 * that can fail without a link and keeps a copy of the entry, from which defaultPeer() takes the
 * controller to talk to and run() the values to write. run() answers two refusals in words that
 * name the entry and leaves the rest to follow().
 */
#include "rollbackcommand.h"


bool RollbackCommand::prepare()
{
    const std::optional<qint64> number = journalEntryNumber(cli.options.arguments.first());
    if (!number) {
        cli.finish(CliExit::Usage, tr("'%1' is no entry number").arg(cli.options.arguments.first()));
        return false;
    }
    const qint64 id = *number;
    if (cli.options.noJournal) {
        cli.finish(CliExit::Usage, tr("rollback reads the journal; --no-journal does not go with it"));
        return false;
    }
    Journal *journal = cli.journal();
    if (!journal)
        return false;
    QString error;
    const std::optional<JournalEntry> found = journal->entry(id, &error);
    // An empty error means that the journal could be read but has no such entry; otherwise the
    // journal's own error is shown.
    if (!found) {
        cli.finish(CliExit::Usage, error.isEmpty() ? tr("the journal %1 holds no entry %2").arg(journal->path()).arg(id)
                                                   : error);
        return false;
    }
    entry = *found;
    return true;
}

std::optional<Peer> RollbackCommand::defaultPeer() const
{
    return Peer::fromText(entry.controller.link);
}

void RollbackCommand::run()
{
    reached = tr("before anything was written");
    whenDownloaded([this] {
        const WriteService::Write write = writes.rollback(*session, entry, cli.options.withAddress);
        switch (write.refusal) {
        case WriteService::Refusal::NoValues:
            cli.finish(CliExit::Usage, tr("entry %1 holds no parameters to write back").arg(entry.id));
            return;
        case WriteService::Refusal::OtherModel:
            cli.finish(CliExit::Usage, tr("refused: entry %1 was taken from model %2, the controller is model %3")
                                           .arg(entry.id)
                                           .arg(entry.controller.model)
                                           .arg(session->parameters()->systemType));
            return;
        // A write that was made comes here too: follow() sorts out the remaining refusals.
        default:
            follow(write, tr("--with-address writes the settings of entry %1").arg(entry.id));
        }
    });
}
