#pragma once

#include <QString>
#include <functional>

// The window's texts are written in English. Their Chinese comes from the
// catalogue that the build makes from translations/quorvex_zh_CN.ts and
// embeds in the program; translators work on that file alone. Qt's own texts
// (standard buttons, file dialogs) come from Qt's catalogue qtbase_zh_CN.qm,
// found beside the program (translations/, where the Windows installer puts
// it) or in Qt's translations folder (Debian's qttranslations5-l10n or
// qt6-translations-l10n).
namespace Translation {

// How the form's disambiguation of a service page's text begins (two texts
// of the same words tell themselves apart after it).
inline constexpr char ServicePage[] = "service page";

// Every text translated from now on is in this language. Every widget gets
// a QEvent::LanguageChange before this returns and sets its texts anew in
// its changeEvent.
void choose(bool english);

// The service pages speak the chosen language only where they are on
// screen, in the service window; hidden in the main form they keep the
// form's Chinese. Takes effect with the next choose().
void setServicePagesShown(bool shown);

// Whether Qt's own Chinese catalogue was found: without it Qt's buttons and
// dialogs stay English.
bool qtCatalogueFound();

// A text made anew each time it is asked for, from its source text and
// arguments: in the language chosen, or in English for the debug log.
using Words = std::function<QString()>;

// `words` in English whatever the window speaks: the debug log keeps one
// language.
QString inEnglish(const Words &words);

} // namespace Translation
