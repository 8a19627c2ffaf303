/*
 * Turns queue items into text and builds expected text in the same wording, so the formats on both
 * sides must change together.
 */
#pragma once

// Queue items spelled out, so that a failed comparison shows what differs.

#include <QString>
#include <QStringList>

#include "commanditem.h"

inline QString describe(const CommandItem &item)
{
    switch (item.msgId) {
    case MsgId::Request:
        return QStringLiteral("request %1").arg(item.requestedId());
    case MsgId::Command: {
        QStringList args;
        for (int i = 2; i <= 8; ++i)
            args << QString::number(item.params[size_t(i)]);
        return QStringLiteral("command %1 seq %2 args %3").arg(item.params[0]).arg(item.params[1]).arg(args.join(' '));
    }
    default:
        // Only the id is shown, so items differing just in their params read the same here.
        return QStringLiteral("message %1").arg(item.msgId);
    }
}

inline QStringList describe(const CommandQueue &queue)
{
    QStringList all;
    for (const CommandItem &item : queue)
        all << describe(item);
    return all;
}

inline QString commandText(int code, int sequence, int arg0 = 0)
{
    // arg0 and six fixed zeros fill the seven arguments describe() prints from params[2] to
    // params[8]: (3, 1, 5) gives "command 3 seq 1 args 5 0 0 0 0 0 0".
    return QStringLiteral("command %1 seq %2 args %3 0 0 0 0 0 0").arg(code).arg(sequence).arg(arg0);
}

inline QStringList requestTexts(std::initializer_list<int> ids)
{
    QStringList all;
    for (int id : ids)
        all << QStringLiteral("request %1").arg(id);
    return all;
}
