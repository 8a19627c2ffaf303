#pragma once

#include <QString>
#include <functional>

#include "devicedata.h"
#include "journal.h"
#include "session.h"

// Loads `values` into `session`'s controller (its parameters read) as a write
// the journal records first: its entry is committed before the first frame
// leaves and gets the outcome once the write is through. Without a journal
// (--no-journal) nothing is recorded. Null, with the reason in `error`, when
// the journal cannot record it: then nothing is written. When the outcome
// cannot be recorded, `outcomeNotRecorded` gets a sentence saying so (the
// run should end with CliExit::Output then); without it, the sentence goes
// to standard error.
SessionReply *journaledLoad(Journal *journal, Session &session, const QString &action, const QString &modelName,
                            const DeviceData &values, QObject *context, QString *error,
                            std::function<void(const QString &message)> outcomeNotRecorded = {});
// The same for the controller's defaults restored: the entry has no values
// sent, the controller chooses them.
SessionReply *journaledRestoreDefaults(Journal *journal, Session &session, const QString &modelName,
                                       QObject *context, QString *error,
                                       std::function<void(const QString &message)> outcomeNotRecorded = {});
