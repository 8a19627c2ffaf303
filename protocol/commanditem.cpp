/*
 * Builds queue entries for requests and commands, which start out as not yet sent.
 */
#include "commanditem.h"

CommandItem CommandItem::request(quint16 wantedId)
{
    CommandItem item;
    item.msgId = MsgId::Request;
    qToLittleEndian(wantedId, item.params.data());
    return item;
}

CommandItem CommandItem::command(quint8 code, quint8 sequence, std::initializer_list<quint8> args)
{
    CommandItem item;
    item.msgId = MsgId::Command;
    item.params[0] = code;
    item.params[1] = sequence;
    int at = 2;
    for (quint8 arg : args) {
        // Seven arguments fit, in params[2] to params[8]; further ones are dropped silently.
        if (at > 8)
            break;
        item.params[size_t(at++)] = arg;
    }
    return item;
}
