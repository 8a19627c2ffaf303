#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "devicedata.h"
#include "journal.h"
#include "lockoutguard.h"
#include "paramfile.h"
#include "session.h"
#include "sessionreply.h"

// The one road every change to a controller takes, from every face: the
// parameters read, the model check, the network settings to keep, the
// lock-out guard, the journal's entry, the session's request, and the
// outcome recorded once its reply finishes. The guard judges a controller
// reached over UDP on a local network (its session named "address:port");
// over a serial line, or through a router, nothing is at risk. A face decides only what the
// checks cannot: whether to go ahead where one objects (the window asks the
// operator, the command line follows its options), and how to tell it.
class WriteService : public QObject
{
    Q_OBJECT

public:
    // Why a write was not made. Nothing of it went out.
    enum class Refusal {
        None,
        NotRead,              // the controller's parameters have not been read
        NoValues,             // the journal entry holds no readable parameters
        OtherModel,           // the values are another model's, not accepted
        StoredAddressUnknown, // the network settings to keep are not known for sure
        Unreachable,          // the lock-out guard objects, not overruled
        Declined,             // the operator said no
        ControllerChanged,    // the controller asked about went while the face asked
        QuestionOpen,         // a question about an earlier write is still open
        JournalUnavailable,   // the journal cannot record it
    };
    struct Write
    {
        // Null when refused.
        SessionReply *reply = nullptr;
        Refusal refusal = Refusal::None;
        // StoredAddressUnknown: why; Unreachable: the guard's reason;
        // JournalUnavailable: the journal's error.
        QString reason;
        // Unreachable: the guard's verdict.
        LockoutGuard::Verdict verdict = LockoutGuard::Verdict::Reachable;
        // OtherModel: the model the values were taken from.
        quint8 valuesModel = 0;
    };

    // What a face decides and is told.
    struct Face
    {
        JournalFace face = JournalFace::Window;
        // The journal, opened on first use; null with the reason in `error`
        // when it cannot be. Unset: nothing is journaled (--no-journal).
        std::function<Journal *(QString *error)> journal;
        // Whether to write all the same what the guard judges `verdict`.
        std::function<bool(LockoutGuard::Verdict verdict, const LockoutGuard::LocalNetwork &local,
                           const DeviceData &after)>
            overruleGuard;
        // Whether the controller asked about is still the one the face is
        // about once the operator answered (the window: the one shown);
        // unset: while its session lives on unchanged.
        std::function<bool(const Session &session)> stillAsked;
        // Whether to write back the values before journal entry `entry`,
        // which change `changes` (the controller's values now, then); unset:
        // without asking.
        std::function<bool(const JournalEntry &entry, const QList<ParamFile::Difference> &changes)> confirmRollback;
        // Whether to have `session`'s controller restore its defaults, asked
        // where the lock-out guard does not ask (a serial line); unset:
        // without asking.
        std::function<bool(const Session &session)> confirmDefaults;
        // Whether to load a file of another model than the controller's.
        std::function<bool(const ParamFile::Header &file, quint8 controllerModel)> overruleModel;
        // The model map's name of a model; empty when unknown.
        std::function<QString(quint8 model)> modelName;
        // What the write journaled as `entry` did (its outcome; none: the
        // values it went out with) could not be recorded in `journal`, for
        // `reason`.
        std::function<void(const Journal &journal, qint64 entry, std::optional<JournalOutcome> outcome,
                           const QString &reason)>
            notRecorded;
    };

    explicit WriteService(Face face, QObject *parent = nullptr);

    // Every parameter of `file`; with `keepAddress` the network settings the
    // controller has stored stay.
    Write load(Session &session, const ParamFile::Contents &file, const QString &action, bool keepAddress = false);
    // The values before journal entry `entry`, with the controller's network
    // settings unless `withAddress`.
    Write rollback(Session &session, const JournalEntry &entry, bool withAddress);
    // An edit of the form: it joins a write that has not gone out yet.
    Write edit(Session &session, const ParameterEdit &edit);
    // What the form holds with `edit`, uploaded alone, not stored.
    Write upload(Session &session, const ParameterEdit &edit);
    // Has the controller store what its memory holds.
    Write store(Session &session);
    // Has the controller restore its defaults, then reads them.
    Write restoreDefaults(Session &session);

    // Why the network settings `session`'s controller has stored are not
    // known for sure (the journal's last write to it did not leave its flash
    // as its memory, or it uses another address than its memory holds while
    // DHCP is off); empty when they are.
    QString storedAddressDoubt(const Session &session);

private:
    // What the journal records as sent.
    enum class Sent {
        FormValues,       // what the form holds once the request is made
        Memory,           // what the controller's memory holds (a store alone)
        ControllerChooses // nothing: the controller chooses (its defaults)
    };
    struct Entry
    {
        Journal *journal;
        qint64 id;
        QByteArray before;
        QByteArray sent;
    };
    // A question of the face runs an event loop, in which the controller
    // asked about may go.
    bool ask(const std::function<bool()> &question);
    // Null, or why no write to `session` is made now: a question about an
    // earlier one is open, its parameters are not read, or the journal
    // cannot be opened (refused before anything is asked, as a restore
    // drops what the operator set the moment it is requested).
    std::optional<Write> notNow(const Session &session) const;
    // Null, or the refusal of a write that keeps the network settings
    // `session`'s controller has stored, which are not known for sure.
    std::optional<Write> storedAddressUnknown(const Session &session);
    // The controller asked about is still there, and still the face's.
    bool stillThere(const QPointer<Session> &asked, int incarnation) const;
    // The computer's network `session`'s controller is reached through
    // (over UDP), which the lock-out guard judges writes against.
    static std::optional<LockoutGuard::LocalNetwork> guardedNetwork(const Session &session);
    // Null, or the refusal of a write of `after` (the factory's settings when
    // `factorySettings`) the lock-out guard objects to.
    std::optional<Write> unreachable(const QPointer<Session> &asked, int incarnation, const DeviceData &after,
                                     bool factorySettings);
    // Journals the write `request` asks of `session`, or takes it back when
    // it cannot be journaled.
    Write journaled(Session &session, const QString &action, Sent sent, const std::function<SessionReply *()> &request);
    Write changeForm(Session &session, const ParameterEdit &edit, bool uploadAlone);
    // The entry of `reply`'s write follows what it sends once it goes out.
    void follow(Session &session, SessionReply *reply);
    // The entry of `reply`'s restore lists what the controller chose, once read.
    void recordChosen(Session &session, SessionReply *reply);
    void recordOutcome(SessionReply *reply);
    Journal *openJournal(QString *error) const;
    QString modelName(const Session &session) const;

    Face face;
    bool asking = false;
    QHash<SessionReply *, Entry> entries;
};
