#pragma once

#include <QCoreApplication>

#include "session.h"
#include "statusreport.h"

// Texts more than one part of the window shows, in the translators' context
// WindowTexts.
class WindowTexts
{
    Q_DECLARE_TR_FUNCTIONS(WindowTexts)

public:
    // Shown whenever the link closes or the controller falls silent.
    static QString connectionLost() { return tr("Connection is losted"); }
    // Edits that went with their controller.
    static QString editsDropped() { return tr("Parameter edits not uploaded yet were dropped"); }
    // Uploaded parameters a controller holds in its memory and not in its
    // flash; %1 the controller.
    static QString unstored() { return tr("Controller %1 holds uploaded parameters that are not stored"); }
    // A text of several lines went into a stream editor without room for
    // them; %1 its lines, %2 the room.
    static QString streamLinesRefused()
    {
        return tr("The stream text has %1 lines, only %2 fit from this editor on; not taken");
    }
    // Nothing is written to a controller, or loaded for it, before it was
    // read.
    static QString notReadYet() { return tr("This controller's parameters are not read yet"); }
};

// The translation of the texts that the engine's layers name in English
// (field names, the reasons a file was refused), for their Translate hook.
inline QString translated(const char *context, const char *sourceText)
{
    return QCoreApplication::translate(context, sourceText);
}

// A parameter-file key's name in messages: its row's caption, or the stream
// line's.
QString parameterName(const QString &key);

// An acknowledgement, a finished transfer or a chip reset as the status bar
// tells it.
QString statusText(const StatusReport &status);

// What a session left unsaved on its controller (named as the operator
// knows it), as the status bar tells it; empty when nothing was.
QString unsavedText(const QString &controller, Session::Unsaved what);
