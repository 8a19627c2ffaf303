#pragma once

// The window's texts are written in English. Their Chinese comes from the
// catalogue that the build makes from translations/quorvex_zh_CN.ts and
// embeds in the program; translators work on that file alone.
namespace Translation {

// How the form's disambiguation of a service page's text begins (two texts
// of the same words tell themselves apart after it).
inline constexpr char ServicePage[] = "service page";

// Every text translated from now on is in this language. The caller then
// sets its texts anew (the form's retranslateUi, the parts' retranslate()).
void choose(bool english);

// The service pages speak the chosen language only where they are on
// screen, in the service window; hidden in the main form they keep the
// form's Chinese.
void setServicePagesShown(bool shown);

} // namespace Translation
