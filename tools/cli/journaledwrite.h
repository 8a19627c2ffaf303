#pragma once

#include <QString>

#include "devicedata.h"
#include "journal.h"
#include "session.h"

// Loads `values` into `session`'s controller (its parameters read) as a write
// the journal records first: its entry is committed before the first frame
// leaves and gets the outcome once the write is through. Without a journal
// (--no-journal) nothing is recorded. Null, with the reason in `error`, when
// the journal cannot record it: then nothing is written.
SessionReply *journaledLoad(Journal *journal, Session &session, const QString &action, const QString &modelName,
                            const DeviceData &values, QObject *context, QString *error);
