// The texts of the start screen and their colours, as the user must see
// them; the in-process and the end-to-end tests both check against it.
#pragma once

#include <string_view>

namespace vorlindex::testing {

struct PlacedText {
  int col, row;
  std::string_view text;
  int fg;  // on black
};

inline constexpr PlacedText kStartScreenTexts[] = {
    {25, 1, "Vorlindex ver. " VORLINDEX_VERSION "  Build Screen", 14},
    {1, 4, "1  Current Time    2  Current Date       3  Current Directory  4  DOS Version", 15},
    {1, 6, "5  Current Drive   6  ENTER and linefeed 7  Clear Screen       8  ", 15},
    {67, 6, "Type in Text", 13},
    {1, 8, "Q  Quit and Save Prompt", 15},
    {1, 15, "Please enter next item for your prompt.", 11},
    {1, 16, ">", 11},
    {1, 23, "Current Prompt: ", 10},
};

// Row 25, columns 1-79: the status bar, white on red, naming the program.
inline constexpr int kStatusBarFg = 15, kStatusBarBg = 4;

}  // namespace vorlindex::testing
