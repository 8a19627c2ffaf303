#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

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

// A text for the operator before it is put into a language: the pair and the
// values for its %1, %2, ...
struct Note
{
    TextPair text{nullptr, nullptr};
    QStringList args;

    bool isNull() const { return text.english == nullptr; }
    QString pick(bool english) const
    {
        QString picked = text.pick(english);
        for (const QString &arg : args)
            picked = picked.arg(arg);
        return picked;
    }
};

// Shown whenever the link closes or the controller falls silent.
inline constexpr TextPair connectionLostText{"连接断开", "Connection is losted"};
