/*
 * Puts a journal entry around a parameter load, or passes the load straight on when there is no
 * journal.
 */
#include "journaledwrite.h"

#include <cstdio>

#include "journalwrite.h"

SessionReply *journaledLoad(Journal *journal, Session &session, const QString &action, const QString &modelName,
                            const DeviceData &values, QObject *context, QString *error)
{
    if (!journal)
        return session.loadParameters(values);
    const std::optional<qint64> id =
        journal->begin(JournalWrite::entryFor(session, JournalFace::Cli, action, modelName, values), error);
    if (!id)
        return nullptr;
    SessionReply *reply = session.loadParameters(values);
    // By now the load is under way, so a failure to record its outcome goes to stderr and not into
    // error.
    JournalWrite::finishWhenThrough(*journal, *id, reply, context, [](const QString &reason) {
        std::fprintf(stderr, "quorvex-cli: the journal did not record the outcome: %s\n", qPrintable(reason));
    });
    return reply;
}
