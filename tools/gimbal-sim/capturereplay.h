#pragma once

#include "controllermodel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The controller of a captured session (quorvex-config --capture), played
// again so that a problem seen in the field can be reproduced at a desk.
//
// Each message from the console is answered with one message that the
// captured controller sent in answer to a message of the same kind, the
// recorded ones in their recorded order, starting again from the first once
// all have been used:
//   - a request (message 6) for message X: the recorded messages X;
//   - an upload of message 20 or 21: the recorded messages 20 or 21;
//   - a command (message 4) with code C: the recorded acknowledgements
//     (message 3) of command C, so "processing" comes before "success" as
//     it did.
// One answer per message: the console sends one message per tick and repeats
// it until it is answered. Payloads go out byte for byte as recorded, inside
// frames of the link in use numbered by the simulator, as the console checks
// neither the sequence of a frame nor the bytes of an acknowledgement before
// its codes. Frames that failed their checksum in the capture are not played.
// A message the capture holds no answer for stays unanswered (it is named
// once on standard error), as the captured controller never said anything
// to it. Captures of several controllers (several UDP peers) are taken as
// one.
class CaptureReplay
{
public:
    bool load(const QString &path, QString *error);

    ControllerModel::Outcome receive(quint16 msgId, const QByteArray &payload);

    // Sent unasked on UDP while no console talks to it: the first recorded
    // message 0, or the first recorded message when there is none.
    SimMessage announcement() const { return firstMessage; }

private:
    struct Recorded
    {
        QList<SimMessage> messages;
        int next = 0;
    };

    // Kinds of message: a message id, or for acknowledgements AckKind plus
    // the command code. -1: a message that asks for nothing.
    static qint32 answeredKind(const SimMessage &message);
    static qint32 askedKind(quint16 msgId, const QByteArray &payload);

    QHash<qint32, Recorded> recorded;
    SimMessage firstMessage;
    QSet<qint32> reportedUnanswered;
};
