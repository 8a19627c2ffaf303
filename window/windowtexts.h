#pragma once

#include <QCoreApplication>

#include "session.h"
#include "statusreport.h"

// Texts more than one part of the window shows, in the translators' context
// WindowTexts.
class WindowTexts
{
    Q_DECLARE_TR_FUNCTIONS(WindowTexts)
};

// The translation of the texts that the engine's layers name in English
// (field names, the reasons a file was refused), for their Translate hook.
inline QString translated(const char *context, const char *sourceText)
{
    return QCoreApplication::translate(context, sourceText);
}

// Shown whenever the link closes or the controller falls silent.
inline constexpr const char *connectionLostText = QT_TRANSLATE_NOOP("WindowTexts", "Connection is losted");
// Edits that went with their controller.
inline constexpr const char *editsDroppedText =
    QT_TRANSLATE_NOOP("WindowTexts", "Parameter edits not uploaded yet were dropped");
// Uploaded parameters a controller holds in its memory and not in its flash.
inline constexpr const char *unstoredText =
    QT_TRANSLATE_NOOP("WindowTexts", "Controller %1 holds uploaded parameters that are not stored");
// A text of several lines went into a stream editor without room for them.
inline constexpr const char *streamLinesRefusedText =
    QT_TRANSLATE_NOOP("WindowTexts", "The stream text has %1 lines, only %2 fit from this editor on; not taken");
// Nothing is written to a controller, or loaded for it, before it was read.
inline constexpr const char *notReadYetText =
    QT_TRANSLATE_NOOP("WindowTexts", "This controller's parameters are not read yet");

// A parameter-file key's name in messages: its row's caption, or the stream
// line's.
QString parameterName(const QString &key);

// An acknowledgement, a finished transfer or a chip reset as the status bar
// tells it.
QString statusText(const StatusReport &status);

// What a session left unsaved on its controller, as the status bar tells
// it; empty when nothing was.
QString unsavedText(const Session &left, Session::Unsaved what);
