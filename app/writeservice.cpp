/*
 * Puts each write to a controller through the same gate: preconditions, questions to the operator,
 * the reachability guard, then the journal. The public methods differ in their checks and in the
 * session call they pass to journaled(), which makes the request and records it before any frame
 * leaves. From then on `entries` ties the live reply to its journal entry, so that joined edits, a
 * fresh read and the final outcome reach the right one. The callbacks in `face` supply the
 * journal, the questions and the failure reports. The session is checked again after a question is
 * accepted, since it may have changed meanwhile.
 */
#include "writeservice.h"

#include <cstring>

#include "journalwrite.h"
#include "paramtable.h"
#include "peer.h"

namespace {

using Write = WriteService::Write;
using Refusal = WriteService::Refusal;

// The reply stays unset in a refused write; made() is the counterpart that sets only the reply.
Write refused(Refusal refusal, const QString &reason = QString())
{
    Write write;
    write.refusal = refusal;
    write.reason = reason;
    return write;
}

Write made(SessionReply *reply)
{
    Write write;
    write.reply = reply;
    return write;
}

// `record` with the entries of `edit` that hold a value.
DeviceData withEdit(DeviceData record, const ParameterEdit &edit)
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (auto it = edit.entries.constBegin(); it != edit.entries.constEnd(); ++it) {
        // Keys are positions in ParamTable::fields(). One outside the table, or a text that does
        // not read as its field's value, leaves the record as it was. The result serves the
        // reachability check only; the session is given the edit itself.
        if (it.key() < 0 || it.key() >= fields.size())
            continue;
        const ParamTable::Reading reading = ParamTable::read(fields.at(it.key()), it.value());
        if (reading.ok())
            ParamTable::setValue(record, fields.at(it.key()), reading.value);
    }
    return record;
}

// A write that left the controller's flash as its memory: verified, or done
// by the controller itself (defaults restored and stored, a store alone). An
// upload alone leaves its values unstored.
bool leftFlashAsMemory(const JournalEntry &entry)
{
    if (entry.outcome == JournalOutcome::Verified)
        return true;
    // "upload" must stay the literal that changeForm() journals. An upload that ended Done gives
    // false, a store that ended Done gives true, and an entry without an outcome gives false.
    return entry.outcome == JournalOutcome::Done && entry.action != QLatin1String("upload");
}

} // namespace

WriteService::WriteService(Face face, QObject *parent)
    : QObject(parent)
    , face(std::move(face))
{
}

Write WriteService::load(Session &session, const ParamFile::Contents &file, const QString &action, bool keepAddress)
{
    // Comes first because it also establishes that parameters() is not null, which the lines below
    // dereference.
    if (const std::optional<Write> refusal = notNow(session))
        return *refusal;
    // The pointer and the incarnation are noted before any question, so that stillThere() can tell
    // whether the answer still applies to the same controller.
    const QPointer<Session> asked = &session;
    const int incarnation = session.incarnation();
    const quint8 model = session.parameters()->systemType;
    if (file.header.model != model) {
        // Without an overruleModel callback a foreign model is refused outright, just as when the
        // answer is no. `valuesModel` then tells the caller which model the file was for.
        if (!face.overruleModel || !ask([&] { return face.overruleModel(file.header, model); })) {
            Write write = refused(Refusal::OtherModel);
            write.valuesModel = file.header.model;
            return write;
        }
        if (!stillThere(asked, incarnation))
            return refused(Refusal::ControllerChanged);
    }
    DeviceData values = file.parameters;
    if (keepAddress) {
        // The address to keep is copied from the controller's memory. If flash may hold another
        // one, writing the copy could change the stored address, so the load is refused instead.
        if (const std::optional<Write> refusal = storedAddressUnknown(session))
            return *refusal;
        ParamFile::keepAddress(*session.parameters(), values);
    }
    // Judged last, on the values exactly as they would be sent, with any kept address already in
    // them.
    if (const std::optional<Write> refusal = unreachable(asked, incarnation, values, false))
        return *refusal;
    // Capturing `values` by reference works because journaled() calls the request before it
    // returns and does not keep it.
    return journaled(session, action, Sent::FormValues, [&session, &values] { return session.loadParameters(values); });
}

Write WriteService::rollback(Session &session, const JournalEntry &entry, bool withAddress)
{
    if (const std::optional<Write> refusal = notNow(session))
        return *refusal;
    // The values are fixed here, before any question, with the controller's own address settings
    // merged in unless `withAddress`.
    const JournalWrite::Rollback rollback = JournalWrite::rollbackOf(entry, *session.parameters(), withAddress);
    switch (rollback.refusal) {
    case JournalWrite::RollbackRefusal::NoValues:
        return refused(Refusal::NoValues);
    case JournalWrite::RollbackRefusal::OtherModel: {
        Write write = refused(Refusal::OtherModel);
        write.valuesModel = entry.controller.model;
        return write;
    }
    case JournalWrite::RollbackRefusal::None:
        break;
    }
    if (!withAddress) {
        if (const std::optional<Write> refusal = storedAddressUnknown(session))
            return *refusal;
    }
    const QPointer<Session> asked = &session;
    const int incarnation = session.incarnation();
    if (face.confirmRollback) {
        // Compared with what the session intends now, not with the entry's recorded changes, so
        // the operator sees what this rollback would alter today.
        const QList<ParamFile::Difference> changes = ParamFile::differences(session.intended(), rollback.values);
        if (!ask([&] { return face.confirmRollback(entry, changes); }))
            return refused(Refusal::Declined);
        if (!stillThere(asked, incarnation))
            return refused(Refusal::ControllerChanged);
    }
    if (const std::optional<Write> refusal = unreachable(asked, incarnation, rollback.values, false))
        return *refusal;
    const DeviceData &values = rollback.values;
    return journaled(session, JournalWrite::rollbackAction(entry.id), Sent::FormValues,
                     [&session, &values] { return session.loadParameters(values); });
}

Write WriteService::edit(Session &session, const ParameterEdit &edit)
{
    return changeForm(session, edit, false);
}

Write WriteService::upload(Session &session, const ParameterEdit &edit)
{
    return changeForm(session, edit, true);
}

// Shared by edit() and upload(), which differ only in the session call and the action name. The
// guard judges the intended record with the edit laid over it, because the edit alone does not
// show the resulting address settings.
Write WriteService::changeForm(Session &session, const ParameterEdit &edit, bool uploadAlone)
{
    if (const std::optional<Write> refusal = notNow(session))
        return *refusal;
    const QPointer<Session> asked = &session;
    if (const std::optional<Write> refusal =
            unreachable(asked, session.incarnation(), withEdit(session.intended(), edit), false))
        return *refusal;
    if (uploadAlone) {
        return journaled(session, QStringLiteral("upload"), Sent::FormValues,
                         [&session, &edit] { return session.uploadParameters(edit); });
    }
    return journaled(session, QStringLiteral("edit"), Sent::FormValues,
                     [&session, &edit] { return session.editParameters(edit); });
}

Write WriteService::store(Session &session)
{
    if (const std::optional<Write> refusal = notNow(session))
        return *refusal;
    // The store sends no new values, so the entry lists the parameters last read as sent.
    return journaled(session, QStringLiteral("store"), Sent::Memory, [&session] { return session.storeParameters(); });
}

Write WriteService::restoreDefaults(Session &session)
{
    if (const std::optional<Write> refusal = notNow(session))
        return *refusal;
    const QPointer<Session> asked = &session;
    const int incarnation = session.incarnation();
    // One question at most: on a guarded network the guard's question takes the place of
    // confirmDefaults. The parameters passed along are not judged, since `true` selects the
    // FactorySettings verdict directly; they only go to the question and the reason text.
    if (guardedNetwork(session)) {
        if (const std::optional<Write> refusal = unreachable(asked, incarnation, *session.parameters(), true))
            return *refusal;
    } else if (face.confirmDefaults) {
        if (!ask([&] { return face.confirmDefaults(session); }))
            return refused(Refusal::Declined);
        if (!stillThere(asked, incarnation))
            return refused(Refusal::ControllerChanged);
    }
    return journaled(session, QStringLiteral("restore defaults"), Sent::ControllerChooses,
                     [&session] { return session.restoreDefaults(); });
}

std::optional<Write> WriteService::notNow(const Session &session) const
{
    // A question may let other events run, and a second write started from one of them is turned
    // away here.
    if (asking)
        return refused(Refusal::QuestionOpen);
    if (!session.parameters())
        return refused(Refusal::NotRead);
    QString error;
    // Opening the journal now spares the operator questions about a write that could not be
    // recorded. journaled() opens it again for the write itself. Without a journal callback,
    // writes go ahead unrecorded.
    if (face.journal && !openJournal(&error))
        return refused(Refusal::JournalUnavailable, error);
    return std::nullopt;
}

std::optional<Write> WriteService::storedAddressUnknown(const Session &session)
{
    const QString doubt = storedAddressDoubt(session);
    if (doubt.isEmpty())
        return std::nullopt;
    return refused(Refusal::StoredAddressUnknown, doubt);
}

bool WriteService::stillThere(const QPointer<Session> &asked, int incarnation) const
{
    // The order matters: the pointer is tested before it is followed, and the caller's own check
    // runs only on a session that is the same incarnation and has parameters.
    return asked && asked->incarnation() == incarnation && asked->parameters()
           && (!face.stillAsked || face.stillAsked(*asked));
}

bool WriteService::ask(const std::function<bool()> &question)
{
    // notNow() refuses further writes for as long as this is set, so questions do not nest.
    asking = true;
    const bool yes = question();
    asking = false;
    return yes;
}

std::optional<LockoutGuard::LocalNetwork> WriteService::guardedNetwork(const Session &session)
{
    // A session name that does not parse as a peer, such as a serial port, has no network to be
    // cut off from, so the guard does not apply.
    const std::optional<Peer> peer = Peer::fromText(session.name());
    return peer ? LockoutGuard::localNetworkTo(peer->address) : std::nullopt;
}

std::optional<Write> WriteService::unreachable(const QPointer<Session> &asked, int incarnation,
                                               const DeviceData &after, bool factorySettings)
{
    // `asked` is followed unchecked, so callers must come here with a session known to be there:
    // straight from notNow() or after stillThere().
    const std::optional<LockoutGuard::LocalNetwork> local = guardedNetwork(*asked);
    if (!local)
        return std::nullopt;
    // judge() gets both the intended record and the one after the write, so the verdict can depend
    // on what the write changes.
    const LockoutGuard::Verdict verdict = factorySettings ? LockoutGuard::Verdict::FactorySettings
                                                          : LockoutGuard::judge(*local, asked->intended(), after);
    if (verdict == LockoutGuard::Verdict::Reachable)
        return std::nullopt;
    // With no way to ask, the guard's verdict stands. The refusal carries both the verdict and its
    // wording.
    if (!face.overruleGuard || !ask([&] { return face.overruleGuard(verdict, *local, after); })) {
        Write write = refused(Refusal::Unreachable, LockoutGuard::reason(verdict, *local, after));
        write.verdict = verdict;
        return write;
    }
    if (!stillThere(asked, incarnation))
        return refused(Refusal::ControllerChanged);
    return std::nullopt;
}

// The request comes before the journal entry because the reply is the key of `entries` and shows
// whether anything is to go out at all. This works only while no event loop runs in between: the
// entry must be committed before the next tick sends frames. If it cannot be, the request is
// withdrawn and the write refused.
Write WriteService::journaled(Session &session, const QString &action, Sent sent,
                              const std::function<SessionReply *()> &request)
{
    QString error;
    Journal *journal = openJournal(&error);
    if (face.journal && !journal)
        return refused(Refusal::JournalUnavailable, error);
    SessionReply *reply = request();
    // Finished at once: nothing went out (held, retired).
    if (!journal || reply->isFinished())
        return made(reply);
    const QString model = modelName(session);
    // The session may hand back a reply it gave before, when an edit joins a waiting write. That
    // write already has an entry, which is extended rather than doubled.
    const auto known = entries.find(reply);
    if (known != entries.end()) {
        // An edit joined a write that has not gone out: it sends more.
        const QByteArray text = JournalWrite::parameterText(session.intended(), model);
        // An unchanged text needs no database write. Otherwise the entry keeps its "before" and
        // gets the larger set of values; if that fails, control falls through to the withdrawal
        // below.
        if (text == known->sent || known->journal->updateValues(known->id, known->before, text, &error)) {
            known->sent = text;
            return made(reply);
        }
    } else {
        // Stays empty for ControllerChooses, which leaves the entry's `sent` empty until
        // recordChosen() fills it in.
        std::optional<DeviceData> values;
        if (sent == Sent::FormValues)
            values = session.intended();
        else if (sent == Sent::Memory)
            values = *session.parameters();
        const JournalEntry entry = JournalWrite::entryFor(session, face.face, action, model, values);
        if (const std::optional<qint64> id = journal->begin(entry, &error)) {
            // Must precede follow() and recordChosen(), which look the reply up in `entries`. The
            // texts are kept beside the id so that later changes can be detected without reading
            // the database.
            entries.insert(reply, {journal, *id, entry.before, entry.sent});
            if (sent == Sent::FormValues)
                follow(session, reply);
            else if (sent == Sent::ControllerChooses)
                recordChosen(session, reply);
            reply->whenFinished(this, [this](SessionReply *done) { recordOutcome(done); });
            return made(reply);
        }
    }
    // Nothing of it has gone out yet (frames leave on the next tick): it is
    // taken back, and what the session knows stays.
    session.withdraw(reply);
    return refused(Refusal::JournalUnavailable, error);
}

// Brings the entry in line with what really leaves, at the moment it leaves. The reply is the
// connection's context, so the connection ends with it.
void WriteService::follow(Session &session, SessionReply *reply)
{
    // The write goes out from the record read last, perhaps afresh, which
    // is what the controller held before it.
    connect(&session, &Session::writeGoingOut, reply,
            [this, &session, reply](SessionReply *going, const DeviceData &sent) {
                const auto known = entries.find(reply);
                // The signal belongs to the session, not to one write, so other replies are passed
                // over, as is a reply whose entry recordOutcome() has already taken.
                if (going != reply || known == entries.end())
                    return;
                const QString model = modelName(session);
                const QByteArray before = JournalWrite::parameterText(*session.parameters(), model);
                const QByteArray text = JournalWrite::parameterText(sent, model);
                if (before == known->before && text == known->sent)
                    return;
                QString error;
                // The remembered texts change only once the journal has accepted them, so they
                // keep matching the stored entry. On failure the write still goes out, and the
                // caller is told, without an outcome as none is known yet.
                if (known->journal->updateValues(known->id, before, text, &error)) {
                    known->before = before;
                    known->sent = text;
                } else if (face.notRecorded) {
                    face.notRecorded(*known->journal, known->id, std::nullopt, error);
                }
            });
}

// Works from a copy of the entry, because recordOutcome() removes it from `entries` when the reply
// finishes, while the values arrive only with a later download.
void WriteService::recordChosen(Session &session, SessionReply *reply)
{
    // Done once acknowledged; the read that follows tells what the
    // controller chose, which the entry lists as sent.
    const Entry entry = entries.value(reply);
    const QPointer<Session> controller = &session;
    reply->whenFinished(this, [this, entry, controller](SessionReply *done) {
        if (done->result() != SessionReply::Result::Done || !controller)
            return;
        // Shared so that the handler can disconnect itself: it ignores other status reports and
        // acts on the first finished download only, lest later reads overwrite the entry.
        auto read = std::make_shared<QMetaObject::Connection>();
        *read = connect(controller, &Session::status, this, [this, entry, controller, read](const StatusReport &report) {
            if (report.kind != StatusReport::Kind::DownloadDone)
                return;
            disconnect(*read);
            QString error;
            const QByteArray chosen = JournalWrite::parameterText(*controller->parameters(), modelName(*controller));
            if (!entry.journal->updateValues(entry.id, entry.before, chosen, &error) && face.notRecorded)
                face.notRecorded(*entry.journal, entry.id, std::nullopt, error);
        });
    });
}

void WriteService::recordOutcome(SessionReply *reply)
{
    // Taken out rather than looked up, so that a later reply allocated at the same address is not
    // mistaken for this one.
    const Entry entry = entries.take(reply);
    QStringList fields;
    for (const ParamFile::Difference &difference : reply->notStored())
        fields << difference.field;
    // Dereferenced unchecked: this runs on a finished reply, and only Pending has no outcome.
    const JournalOutcome outcome = *JournalWrite::outcomeOf(reply->result());
    QString reason;
    // If this fails, the stored entry has no outcome from this call, so the caller is given the
    // outcome together with the reason.
    if (!entry.journal->finish(entry.id, outcome, fields, &reason) && face.notRecorded)
        face.notRecorded(*entry.journal, entry.id, outcome, reason);
}

// Null means either that no journal is wanted or that it failed to open; callers tell the two
// apart by testing face.journal.
Journal *WriteService::openJournal(QString *error) const
{
    return face.journal ? face.journal(error) : nullptr;
}

QString WriteService::modelName(const Session &session) const
{
    return face.modelName && session.parameters() ? face.modelName(session.parameters()->systemType) : QString();
}

// Returns the reason for doubting that flash holds the address in memory, or an empty string for
// no doubt. It looks for two signs in turn: how the last journaled write to this link ended, then
// whether the address in use differs from the one in memory. The second also works without a
// journal.
QString WriteService::storedAddressDoubt(const Session &session)
{
    const DeviceData &memory = *session.parameters();
    if (face.journal) {
        QString error;
        Journal *journal = openJournal(&error);
        QList<JournalEntry> last;
        if (journal) {
            JournalFilter filter;
            filter.link = session.name();
            filter.limit = 1;
            last = journal->list(filter, &error);
        }
        // Covers a journal that would not open as well as a listing that failed. Not knowing
        // counts as doubt.
        if (!error.isEmpty())
            return tr("the journal cannot tell how the last write to it ended: %1").arg(error);
        // A link with no entries raises no doubt here. A last write that ended NoAnswer, or that
        // has no outcome, does.
        if (!last.isEmpty() && !leftFlashAsMemory(last.first()))
            return tr("the last write to it (journal entry %1) ended \"%2\", so its memory may hold an address it "
                      "never stored")
                .arg(last.first().id)
                .arg(journalOutcomeName(last.first().outcome));
    }
    // Without DHCP the address in use is the one the controller started
    // with, from its flash.
    const std::optional<ControllerIdentity> &identity = session.identity();
    // An address in use of four zero bytes is treated as not known, and so proves nothing either
    // way.
    const quint8 unknown[4] = {};
    // With DHCP off, an address in use ending in 10 against one in memory ending in 20 passes all
    // these tests and is reported below; equal addresses return here.
    if (memory.dhcpEnabled || !identity || std::memcmp(identity->addressInUse, unknown, sizeof unknown) == 0
        || std::memcmp(identity->addressInUse, memory.selfIp, sizeof memory.selfIp) == 0)
        return QString();
    return tr("it uses the address %1 while its memory holds %2, which it may never have stored")
        .arg(ParamFile::dotted(identity->addressInUse), ParamFile::dotted(memory.selfIp));
}
