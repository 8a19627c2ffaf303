#pragma once

#include <QStringList>
#include <QVector>

#include "windowtexts.h"

// The Chinese and English texts of the visible panel, one row per widget in
// the order in which ApplyLanguage writes them.
struct LanguageRow
{
    enum Kind {
        Plain,
        // The language button names the language it switches to, so its
        // "Chinese" text is "Language" and its "English" text is "语言".
        OtherLanguageName,
        // The debug button: `text` while no link is open, `alternative` while
        // one is.
        DebugSwitchText,
        // A combo box re-filled with two items: `text` and `alternative`.
        ComboItems,
    };

    const char *objectName;
    const char *property; // "text", "title" or "items"
    TextPair text;
    TextPair alternative; // only for DebugSwitchText and ComboItems
    Kind kind;

    // What to write for this row: one text, or the items of a combo box.
    QStringList texts(bool english, bool linkOpen) const;
};

const QVector<LanguageRow> &languageTable();
// The texts of the service pages, switched only where they are on screen:
// in the service window.
const QVector<LanguageRow> &serviceWindowTable();

// The debug-log line written whenever the language is chosen.
void logEnglishSelected(bool english);
