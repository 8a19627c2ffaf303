#pragma once

#include <QString>

// This layer names things in English, marked for the translators with
// QT_TRANSLATE_NOOP and its context. A face that shows them in another
// language passes its translation; the command line keeps the English.
using Translate = QString (*)(const char *context, const char *sourceText);

inline QString keepEnglish(const char *, const char *sourceText)
{
    return QString::fromUtf8(sourceText);
}
