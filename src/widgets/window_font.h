#pragma once
// The font of the windows. They ask for "MS Sans Serif", the family they were
// designed with; a free family of nearly the same widths stands in for it, so
// that every caption fits the place the design gives it.

#include <QFont>

namespace ts {

// The family the windows ask for.
inline constexpr const char* kWindowFontFamily = "MS Sans Serif";

// The family shown for it: FreeSans (Debian's fonts-freefont-ttf). At 14
// pixels its widths of the main window's captions come within 4 % of the
// designed auto-sized widths ("снизить FPS" 80 against 82, "Ускорить FPS" 88
// against 90, "LabelSchitchikfps" 108 against 105, "меню" 34 against 35), and
// the camera status line stays clear of "меню" even with three negative
// coordinates (286 pixels to the label's 286).
inline constexpr const char* kWindowFontStandIn = "FreeSans";

// The size the desktop gives a window's font when the design names none:
// 8 points, 11 pixels at 96 dots per inch.
inline constexpr int kDefaultWindowFontPixels = 11;

// "MS Sans Serif" at `pixelSize` pixels. The first call maps the family to
// its stand-in for the whole program.
QFont WindowFont(int pixelSize = kDefaultWindowFontPixels);

}  // namespace ts
