#pragma once

#include <QCoreApplication>
#include <QString>

// Every text the console shows or logs goes through the translation call in
// the main window's context, so one catalogue could cover the whole program.
inline QString mwTr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// A text that exists in a Chinese and an English form.
struct TextPair
{
    const char *chinese;
    const char *english;

    QString pick(bool english_) const { return mwTr(english_ ? english : chinese); }
};

// Shown whenever the link closes or the controller falls silent.
inline constexpr TextPair connectionLostText{"连接断开", "Connection is losted"};
