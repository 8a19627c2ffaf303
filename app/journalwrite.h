#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "devicedata.h"
#include "journal.h"
#include "session.h"
#include "sessionreply.h"

// What the window and the command line share to journal the writes they ask
// of a session: the entry of a write, its outcome from the reply, and the
// values a rollback writes.
namespace JournalWrite {

// The name of the operator the program runs for: $USER ($USERNAME on
// Windows), else the account's name from the system.
QString userName();

// The entry of a write about to be asked of `session`'s controller, whose
// parameters must have been read: the controller as known now, its
// parameters as "before" and `sent` (none: the controller chooses them, as
// when restoring defaults) as the values sent. `modelName` names the model
// (the model map's), empty when unknown.
JournalEntry entryFor(const Session &session, JournalFace face, const QString &action, const QString &modelName,
                      const std::optional<DeviceData> &sent);
// A record as a parameter-file text, under the controller's model.
QByteArray parameterText(const DeviceData &record, const QString &modelName);

// How a reply's result is journaled; nothing while it is pending.
std::optional<JournalOutcome> outcomeOf(SessionReply::Result result);
// Records `reply`'s outcome in entry `id` once it is through (while
// `context` lives); `failed` gets the reason when that cannot be recorded.
void finishWhenThrough(Journal &journal, qint64 id, SessionReply *reply, QObject *context,
                       std::function<void(const QString &reason)> failed);

// Why an entry's "before" values cannot be written back to a controller.
enum class RollbackRefusal {
    None,
    // The entry holds no readable parameters.
    NoValues,
    // The controller is another model than the one the entry was taken from.
    OtherModel,
};
struct Rollback
{
    RollbackRefusal refusal = RollbackRefusal::None;
    // What to write: the entry's "before" parameters, with the controller's
    // own DHCP flag, address, mask and gateway unless `withAddress`.
    DeviceData values;
};
Rollback rollbackOf(const JournalEntry &entry, const DeviceData &controller, bool withAddress);
// The action a rollback of entry `id` is journaled as.
QString rollbackAction(qint64 id);

} // namespace JournalWrite
