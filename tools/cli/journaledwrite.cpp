/*
 * Puts a journal entry around a write to the controller: begin the entry, send the request, close
 * the entry when the reply is through. Both public functions only choose the request and the
 * values recorded, and hand them to journaledRequest(), which keeps that order.
 */
#include "journaledwrite.h"

#include <QDir>
#include <cstdio>

#include "journalwrite.h"

namespace {

// `request` asks the write of `session` once the journal has recorded it.
SessionReply *journaledRequest(Journal *journal, Session &session, const QString &action, const QString &modelName,
                               const std::optional<DeviceData> &sent, const std::function<SessionReply *()> &request,
                               QObject *context, QString *error,
                               std::function<void(const QString &message)> outcomeNotRecorded)
{
    // `error` stays untouched here, and the reply is the session's own.
    if (!journal)
        return request();
    const std::optional<qint64> id =
        journal->begin(JournalWrite::entryFor(session, JournalFace::Cli, action, modelName, sent), error);
    // `request` has not been called yet, so a null reply means that no frame of this write was
    // sent.
    if (!id)
        return nullptr;
    // An empty std::function, the default argument, would throw when called, so it is replaced
    // before the callback below copies it.
    if (!outcomeNotRecorded) {
        outcomeNotRecorded = [](const QString &message) {
            std::fprintf(stderr, "quorvex-cli: %s\n", qPrintable(message));
        };
    }
    SessionReply *reply = request();
    // Called while the reply finishes, so it is still there to ask.
    JournalWrite::finishWhenThrough(
        *journal, *id, reply, context, [journal, id, reply, outcomeNotRecorded](const QString &reason) {
            // Path and reason go in with one arg() call: a path holding "%4" would otherwise be
            // taken for the place of the reason.
            outcomeNotRecorded(QStringLiteral("the write's outcome (%1) could not be recorded in entry %2 of the "
                                              "journal %3: %4")
                                   .arg(journalOutcomeName(JournalWrite::outcomeOf(reply->result())))
                                   .arg(*id)
                                   .arg(QDir::toNativeSeparators(journal->path()), reason));
        });
    return reply;
}

} // namespace

SessionReply *journaledLoad(Journal *journal, Session &session, const QString &action, const QString &modelName,
                            const DeviceData &values, QObject *context, QString *error,
                            std::function<void(const QString &message)> outcomeNotRecorded)
{
    // Capturing by reference is enough, as the request runs before journaledRequest() returns.
    return journaledRequest(
        journal, session, action, modelName, values, [&session, &values] { return session.loadParameters(values); },
        context, error, std::move(outcomeNotRecorded));
}

SessionReply *journaledRestoreDefaults(Journal *journal, Session &session, const QString &modelName,
                                       QObject *context, QString *error,
                                       std::function<void(const QString &message)> outcomeNotRecorded)
{
    return journaledRequest(
        journal, session, QStringLiteral("restore defaults"), modelName, std::nullopt,
        [&session] { return session.restoreDefaults(); }, context, error, std::move(outcomeNotRecorded));
}
