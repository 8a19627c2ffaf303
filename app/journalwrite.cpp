/*
 * Builds journal entries from a session's state and turns them back into values a rollback can
 * write. The functions keep nothing between calls. entryFor() is meant to run before a write is
 * asked for, because it takes the session's last-read parameters as the "before" side.
 * finishWhenThrough() closes the entry later through outcomeOf(), and rollbackOf() reads an
 * entry's "before" text back into a record.
 */
#include "journalwrite.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <lmcons.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include "paramfile.h"

namespace JournalWrite {

QString userName()
{
#ifdef Q_OS_WIN
    const QString named = qEnvironmentVariable("USERNAME");
    if (!named.isEmpty())
        return named;
    // UNLEN leaves out the terminating null, hence one element more. On success `size` counts that
    // null too, so a name of 4 letters gives size 5 and a string of 4.
    wchar_t account[UNLEN + 1];
    DWORD size = UNLEN + 1;
    return GetUserNameW(account, &size) ? QString::fromWCharArray(account, int(size) - 1) : QString();
#else
    const QString named = qEnvironmentVariable("USER");
    if (!named.isEmpty())
        return named;
    // Services and containers often start programs without USER.
    const passwd *account = getpwuid(getuid());
    // A uid without an account record still yields a name, such as "uid 1000".
    return account ? QString::fromLocal8Bit(account->pw_name) : QStringLiteral("uid %1").arg(getuid());
#endif
}

QByteArray parameterText(const DeviceData &record, const QString &modelName)
{
    return ParamFile::write(ParamFile::contentsOf(record, modelName));
}

JournalEntry entryFor(const Session &session, JournalFace face, const QString &action, const QString &modelName,
                      const std::optional<DeviceData> &sent)
{
    const DeviceData &before = *session.parameters();
    JournalEntry entry;
    entry.face = face;
    entry.user = userName();
    entry.action = action;
    entry.controller.model = before.systemType;
    entry.controller.modelName = modelName;
    entry.controller.controllerVersion = before.controllerVersion;
    entry.controller.gimbalVersion = before.gimbalVersion;
    // Has to be the session's name unchanged: storedAddressDoubt() finds the last write to a
    // controller by this exact text.
    entry.controller.link = session.name();
    entry.controller.configuredAddress = ParamFile::dotted(before.selfIp);
    entry.before = parameterText(before, modelName);
    if (sent)
        entry.sent = parameterText(*sent, modelName);
    return entry;
}

std::optional<JournalOutcome> outcomeOf(SessionReply::Result result)
{
    using Result = SessionReply::Result;
    switch (result) {
    case Result::Pending:
        return std::nullopt;
    case Result::Done:
        return JournalOutcome::Done;
    case Result::Verified:
        return JournalOutcome::Verified;
    case Result::NotStored:
        return JournalOutcome::NotStored;
    case Result::Refused:
        return JournalOutcome::Refused;
    case Result::NoAnswer:
        return JournalOutcome::NoAnswer;
    case Result::Interrupted:
        return JournalOutcome::Interrupted;
    case Result::Cancelled:
    case Result::NotReadYet:
    case Result::Held:
        // Nothing went out.
        return JournalOutcome::Cancelled;
    }
    return std::nullopt;
}

void finishWhenThrough(Journal &journal, qint64 id, SessionReply *reply, QObject *context,
                       std::function<void(const QString &reason)> failed)
{
    // `journal` is captured by reference, so it must outlive `context` or the reply. The outcome
    // is dereferenced unchecked because a finished reply is no longer Pending, the one result
    // outcomeOf() maps to nothing.
    reply->whenFinished(context, [&journal, id, failed](SessionReply *done) {
        QStringList fields;
        for (const ParamFile::Difference &difference : done->notStored())
            fields << difference.field;
        QString reason;
        if (!journal.finish(id, *outcomeOf(done->result()), fields, &reason))
            failed(reason);
    });
}

Rollback rollbackOf(const JournalEntry &entry, const DeviceData &controller, bool withAddress)
{
    Rollback rollback;
    ParamFile::Contents before;
    ParamFile::Error error;
    if (!ParamFile::read(entry.before, &before, &error)) {
        rollback.refusal = RollbackRefusal::NoValues;
        return rollback;
    }
    // The model compared is the one in the parameter text's own header, not
    // entry.controller.model.
    if (before.header.model != controller.systemType) {
        rollback.refusal = RollbackRefusal::OtherModel;
        return rollback;
    }
    rollback.values = before.parameters;
    if (!withAddress)
        ParamFile::keepAddress(controller, rollback.values);
    return rollback;
}

QString rollbackAction(qint64 id)
{
    return journalRollbackAction(id);
}

} // namespace JournalWrite
