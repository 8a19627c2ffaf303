#pragma once

#include <QString>

// A name that exists in a Chinese and an English form, kept with the data it
// names (a parameter field, a reason a file was refused) so that every face
// names it alike.
struct TextPair
{
    const char *chinese;
    const char *english;

    QString pick(bool english_) const { return QString::fromUtf8(english_ ? english : chinese); }
};
