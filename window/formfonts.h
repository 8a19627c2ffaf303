#pragma once

// The form was drawn on Windows and names its fonts "微软雅黑" (Microsoft
// YaHei) and "MS Shell Dlg 2"; widgets that name none take the system font,
// "MS Shell Dlg 2" at 8 pt for Qt 5 programs there. Its fixed geometry fits
// those widths. Where the Windows families are missing, as on Linux, they are
// mapped to installed families of about the same width, so that captions are
// not clipped: an Arial-metric family for Latin text and a YaHei-like one for
// Chinese. Call once, after the application object exists and before the
// window is built.
namespace FormFonts {

void substituteMissingFamilies();

} // namespace FormFonts
