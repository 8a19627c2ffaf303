#pragma once

#include <QCoreApplication>

#include "session.h"
#include "statusreport.h"
#include "textpair.h"

// Every text the window shows or logs goes through the translation call in
// the main window's context, so one catalogue could cover the whole window.
inline QString mwTr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Texts more than one part of the window shows.

// Shown whenever the link closes or the controller falls silent.
inline constexpr TextPair connectionLostText{"连接断开", "Connection is losted"};
// Edits that went with their controller.
inline constexpr TextPair editsDroppedText{"未上传的参数修改已丢弃", "Parameter edits not uploaded yet were dropped"};
// Uploaded parameters a controller holds in its memory and not in its flash.
inline constexpr TextPair unstoredText{"控制器%1保存有已上传但未保存的参数",
                                       "Controller %1 holds uploaded parameters that are not stored"};
// A text of several lines went into a stream editor without room for them.
inline constexpr TextPair streamLinesRefusedText{"粘贴的码流地址有%1行，从此编辑框起只能放下%2行，未采用",
                                                 "The stream text has %1 lines, only %2 fit from this editor on; not taken"};
// Nothing is written to a controller, or loaded for it, before it was read.
inline constexpr TextPair notReadYetText{"尚未读取该控制器的参数", "This controller's parameters are not read yet"};

// A parameter-file key's name in messages: its row's caption, or the stream
// line's.
QString parameterName(const QString &key, bool english);

// An acknowledgement, a finished transfer or a chip reset as the status bar
// tells it.
QString statusText(const StatusReport &status, bool english);

// What a session left unsaved on its controller, as the status bar tells
// it; empty when nothing was.
QString unsavedText(const Session &left, Session::Unsaved what, bool english);
