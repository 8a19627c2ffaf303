#pragma once

#include <QCoreApplication>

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
// Nothing is written to a controller, or loaded for it, before it was read.
inline constexpr TextPair notReadYetText{"尚未读取该控制器的参数", "This controller's parameters are not read yet"};

// An acknowledgement, a finished transfer or a chip reset as the status bar
// tells it.
QString statusText(const StatusReport &status, bool english);
