#pragma once

#include <QList>
#include <QtEndian>
#include <QtGlobal>
#include <array>

#include "messages.h"

// One outgoing message waiting in the command queue. For a command
// (msgId 4) params[0] is the command code, params[1] the command sequence and
// params[2..8] the arguments; for a request (msgId 6) params[0..1] hold the
// requested message id, little-endian. Messages 20 and 21 are built from the
// form and carry nothing here.
struct CommandItem
{
    quint16 msgId = 0;
    std::array<quint8, 16> params{};
    // Gone out at least once: only then can an answer be its own.
    bool sent = false;
    // The controller acknowledged this command as being processed: it
    // carries it out, and does not take it for a repeat of its last one.
    bool seenProcessing = false;
    // The session's request it belongs to; 0 for the session's own polls
    // and transfers.
    quint32 requestNumber = 0;

    quint8 commandCode() const { return params[0]; }
    quint16 requestedId() const { return qFromLittleEndian<quint16>(params.data()); }

    static CommandItem request(quint16 wantedId);
    // A command with the given code and arguments (bytes 2.. of params);
    // the caller supplies the command sequence.
    static CommandItem command(quint8 code, quint8 sequence, std::initializer_list<quint8> args = {});
};

using CommandQueue = QList<CommandItem>;
