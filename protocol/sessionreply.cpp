/*
 * Records a request's first final result, then announces it.
 */
#include "sessionreply.h"

#include "session.h"

SessionReply::SessionReply(Kind kind, Session *session) : QObject(session), requestKind(kind), owner(session) {}

void SessionReply::finish(Result result)
{
    if (isFinished() || result == Result::Pending)
        return;
    // Set before emitting, so a slot that re-enters finish() returns early.
    outcome = result;
    emit finished();
    deleteLater();
}
