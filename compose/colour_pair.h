// A colour pair of the editing mode's picker: one of the sixteen text
// colours on one of the eight backgrounds, or on whatever background stands
// before it, and the shortest ANSI code that sets it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vorlindex::compose {

// The background is left as it stands: the bright colours of the default
// screen ("$e[1;32m") set no background.
inline constexpr int kKeepBackground = -1;

struct ColourPair {
  int fg = 15;               // screen colour 0 to 15
  int bg = kKeepBackground;  // 0 to 7, or kKeepBackground
  bool operator==(const ColourPair&) const = default;
};

// The code that sets `pair` whatever the colours before it, as short as it
// can be: "0" resets everything (light grey on black, normal intensity), so
// a normal colour starts with it and leaves out 37 and 40; a bright one
// takes "1;3x;4y" or, when shorter, the reset and "1" ("$e[0;1;32m" for
// light green on black). A normal colour cannot keep a background: the
// only way back from bright in ANSI.SYS is the reset, which makes it black.
std::string ColourCode(ColourPair pair);

// The pair whose code `codes` begins with ("$e" in either case), and the
// code's length in `*length`; false when it begins with none.
bool ColourAtStart(std::string_view codes, ColourPair* pair, std::size_t* length);

// The picker's keys: A-H the bright colours (as on the default screen),
// I-P the normal ones in the same order, 0-7 the backgrounds.
struct PairKey {
  char key;
  int colour;  // screen colour
};
inline constexpr std::array<PairKey, 16> kForegroundKeys = {{
    {'A', 8},
    {'B', 12},
    {'C', 10},
    {'D', 14},
    {'E', 9},
    {'F', 13},
    {'G', 11},
    {'H', 15},
    {'I', 0},
    {'J', 4},
    {'K', 2},
    {'L', 6},
    {'M', 1},
    {'N', 5},
    {'O', 3},
    {'P', 7},
}};
// Backgrounds in the order of their ANSI codes 40 to 47.
inline constexpr std::array<PairKey, 8> kBackgroundKeys = {{
    {'0', 0},
    {'1', 4},
    {'2', 2},
    {'3', 6},
    {'4', 1},
    {'5', 5},
    {'6', 3},
    {'7', 7},
}};

// The screen attribute a label in `pair` shows in after `before`: the pair's
// foreground, on its background, on black for a normal colour that keeps
// none, or on the background before it.
int PairAttribute(ColourPair pair, int background_before);

}  // namespace vorlindex::compose
