#pragma once

#include <QList>
#include <QObject>

#include "paramfile.h"
#include "paramtable.h"

class Session;

// The answer to one request made of a Session: reading the parameters,
// writing an edit or a file, uploading, storing, restoring defaults or a
// command. Bound to the session (one controller) it was made by, it finishes
// exactly once, with its result; finished() is emitted then and the reply is
// deleted from the event loop afterwards. A reply that finished when it was
// made (not read yet, held) says so by isFinished(); whenFinished() serves
// both cases.
class SessionReply : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Read, Write, Upload, Store, RestoreDefaults, Command };
    Q_ENUM(Kind)
    enum class Result {
        Pending,
        // Read: the parameters are in. Upload: echoed. Store, command,
        // restore defaults: the controller reported success. Write: nothing
        // needed to go out.
        Done,
        // Write: the read-back equals everything set.
        Verified,
        // Write: the read-back differs in notStored().
        NotStored,
        // The controller reported failure (a store, a command).
        Refused,
        // It went out and the controller fell silent (the link counts as lost).
        NoAnswer,
        // It went out, then the controller was switched away or retired
        // before it was through.
        Interrupted,
        // The controller was switched away, lost or retired, or another
        // operation replaced it, before it went out.
        Cancelled,
        // The controller's parameters are not read yet: nothing goes out.
        NotReadYet,
        // An entry of the form holds no value (heldProblem(), heldField()).
        Held,
    };
    Q_ENUM(Result)

    Kind kind() const { return requestKind; }
    Result result() const { return outcome; }
    bool isFinished() const { return outcome != Result::Pending; }
    // The session of the controller it is bound to.
    Session *session() const { return owner; }

    // Write: the fields whose read-back differs from what went out.
    const QList<ParamFile::Difference> &notStored() const { return differences; }
    // Write, upload: the stream text was longer than the controller keeps.
    bool textCut() const { return streamTextCut; }
    // Held: why and where (a null field: the stream text).
    ParamTable::Problem heldProblem() const { return hold; }
    const ParamTable::Field *heldField() const { return holdField; }
    // Write: parameters went out and the controller's store was not
    // confirmed: it may hold them in its memory, unstored.
    bool uploadedUnstored() const { return uploaded && !stored; }

    // Calls `done(reply)` now when finished, else once it finishes (while
    // `context` lives).
    template <typename Functor>
    void whenFinished(QObject *context, Functor done)
    {
        if (isFinished()) {
            done(this);
            return;
        }
        connect(this, &SessionReply::finished, context, [this, done] { done(this); });
    }

signals:
    void finished();

private:
    friend class Session;

    SessionReply(Kind kind, Session *session);
    // The first call sets the result and emits finished(); later ones do nothing.
    void finish(Result result);

    const Kind requestKind;
    Session *const owner;
    Result outcome = Result::Pending;
    QList<ParamFile::Difference> differences;
    bool streamTextCut = false;
    ParamTable::Problem hold = ParamTable::Problem::None;
    const ParamTable::Field *holdField = nullptr;
    bool uploaded = false;
    bool stored = false;
};
