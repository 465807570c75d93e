// The status bar on row 25: the program's name and version, then what the
// keys do where the user is. It is set beside the program's own output, so
// showing it moves no cursor and changes neither the colours nor the window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"

namespace vorlindex::console::status_bar {

inline constexpr int kRow = 25;
// Column 80 of row 25 is never written: a character there would scroll the
// whole screen up.
inline constexpr int kLastCol = 79;
inline constexpr int kFg = 15;  // white
inline constexpr int kBg = 4;   // red
// A warning stands out in yellow.
inline constexpr int kWarningFg = 14;

// What the name, the version and the bar (code page 437 179) before the
// keys leave for them.
inline constexpr std::size_t kKeysWidth = 54;

// The bar's columns 1 to 79: " Vorlindex ver. N  |  " and `keys`, cut or
// filled with blanks.
std::string Text(std::string_view keys);

// Puts `keys` on the bar, in `fg` on red, and a `gauge` at the right end of
// the keys' room, in `gauge_fg`; the name and version stay white.
void Show(Console& con, std::string_view keys, int fg = kFg, std::string_view gauge = {},
          int gauge_fg = kFg);

}  // namespace vorlindex::console::status_bar
