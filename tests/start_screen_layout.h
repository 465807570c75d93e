// The texts of the start screen and their colours, as the user must see
// them; the in-process and the end-to-end tests both check against it. The
// rows and colours are the product's named ones, the texts written out.
#pragma once

#include <string_view>

#include "compose/screen_layout.h"
#include "console/status_bar.h"

namespace vorlindex::testing {

struct PlacedText {
  int col, row;
  std::string_view text;
  int fg;  // on black
};

inline constexpr PlacedText kStartScreenTexts[] = {
    {compose::layout::kTitleIndent + 1, compose::layout::kTitleRow,
     "Vorlindex ver. " VORLINDEX_VERSION "  Build Screen", compose::layout::kTitleColour},
    {1, 4, "1  Current Time    2  Current Date       3  Current Directory  4  DOS Version",
     compose::layout::kMenuColour},
    {1, 6, "5  Current Drive   6  ENTER and linefeed 7  Clear Screen       8  ",
     compose::layout::kMenuColour},
    {67, 6, "Type in Text", compose::layout::kMenuFreeTextColour},
    {1, 8, "Q  Quit and Save Prompt", compose::layout::kMenuColour},
    {1, compose::layout::kSelectionRow, "Please enter next item for your prompt.",
     compose::layout::kSelectionColour},
    {1, compose::layout::kSelectionRow + 1, ">", compose::layout::kSelectionColour},
    {1, compose::layout::kPromptRow, "Current Prompt: ", compose::layout::kPromptLabelColour},
};

// Row 25, columns 1-79: the status bar, white on red, naming the program.
inline constexpr int kStatusBarFg = console::status_bar::kFg,
                     kStatusBarBg = console::status_bar::kBg;

}  // namespace vorlindex::testing
