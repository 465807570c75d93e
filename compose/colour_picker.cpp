// The colour picker: eight colours A to H, or Q for the colour used last;
// with --edit sixteen colours and a background.
#include <array>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/short_string.h"
#include "base/upper_case.h"
#include "compose/colour_pair.h"
#include "compose/colour_table.h"
#include "compose/prompt_builder.h"
#include "compose/prompt_render.h"
#include "compose/screen_layout.h"
#include "console/status_bar.h"

namespace vorlindex::compose {

namespace {

const std::string kBlanks79(79, ' ');
const std::string kBlanks80(80, ' ');
constexpr char kFullBlock = '\xdb';  // code page 437 219
constexpr std::string_view kPickerKeys = "A-H pick the colour, Q the colour used last";
constexpr std::string_view kPairKeys = "A-P colour, 0-7 background, Q the colour used last";

}  // namespace

void PromptBuilder::PickColour() {
  console::status_bar::Show(con_, kPickerKeys);
  for (;;) {
    con_.GotoXY(1, layout::kPickerTop);
    con_.TextColour(layout::kPickerColour);
    // Each pass writes 79 blanks, then moves: so row 10 is blanked twice,
    // rows 11 to 19 once, and row 20 (where "Invalid Selection!" stands)
    // never; column 80 of each row keeps what it had.
    for (int row = layout::kPickerTop; row <= layout::kPickerBlankedBottom + 1; ++row) {
      con_.Write(kBlanks79);
      con_.GotoXY(1, row);
    }
    con_.GotoXY(1, layout::kPickerTop);
    con_.Write("Select a color for this item or Q for last color used:");
    con_.WriteLn();
    con_.WriteLn();
    for (const PickerColour& colour : kPickerColours) {
      con_.TextColour(layout::kPaletteLetterColour);
      if (colour.key == 'A')
        con_.Write("A  ");
      else
        con_.Write(std::string("  ") + colour.key + "  ");
      con_.TextColour(colour.screen_colour);
      con_.Write(std::string(5, kFullBlock));
    }
    con_.WriteLn();
    con_.WriteLn();
    con_.TextColour(layout::kPickerAnswerColour);
    con_.Write(">");

    // The answer is one key as a one-character string, upper-cased. The 0
    // that starts an extended key is dropped by the upper-casing, which
    // leaves an empty answer: it matches nothing and counts as an invalid
    // selection, and the key's second code is read as the next answer.
    std::string answer = Upper(std::string(1, con_.ReadKey()));

    bool chosen = false;
    for (const PickerColour& colour : kPickerColours) {
      if (answer != std::string_view(&colour.key, 1)) continue;
      AppendShort(prompt_codes_, colour.code);
      con_.TextColour(colour.screen_colour);
      last_colour_ = colour.screen_colour;
      chosen = true;
      break;
    }
    if (!chosen && answer == "Q") {
      con_.TextColour(last_colour_);
      chosen = true;
    }
    if (chosen) break;

    con_.WriteLn();
    con_.GotoXY(1, layout::kPickerInvalidRow);
    con_.TextColour(layout::kPickerInvalidColour);
    con_.WriteLn("Invalid Selection!");
  }
  ClearWorkArea();
}

void PromptBuilder::ClearWorkArea() {
  // Thirteen rows of 80 blanks, wrapping from row to row, end at column 1
  // of row 23 without scrolling.
  con_.GotoXY(1, layout::kWorkTop);
  for (int row = layout::kWorkTop; row <= layout::kWorkBottom; ++row) con_.Write(kBlanks80);
  con_.GotoXY(1, layout::kWorkTop);
}

void PromptBuilder::DrawPairPicker(int background) {
  con_.TextColour(layout::kPickerColour);
  for (int row = layout::kPickerTop; row <= layout::kPairInvalidRow - 1; ++row) {
    con_.GotoXY(1, row);
    con_.Write(kBlanks79);
  }
  con_.GotoXY(1, layout::kPickerTop);
  con_.Write("Select a color for this item or Q for last color used:");
  con_.TextColour(layout::kPaletteLetterColour);
  con_.GotoXY(layout::kPairBrightCol, layout::kPairHeadRow);
  con_.Write("Bright");
  con_.GotoXY(layout::kPairNormalCol, layout::kPairHeadRow);
  con_.Write("Normal");
  con_.GotoXY(layout::kPairBackgroundCol, layout::kPairHeadRow);
  con_.Write("Background (again: none)");
  // One entry: its key in white, two blanks, a swatch, its name in light
  // grey.
  auto entry = [this](int col, int row, char key, int colour, bool swatch_is_background) {
    con_.GotoXY(col, row);
    con_.TextColour(layout::kPaletteLetterColour);
    con_.Write(key);
    con_.Write("  ");
    if (swatch_is_background) {
      con_.TextBackground(colour);
      con_.Write("   ");
      con_.TextBackground(layout::kScreenBackground);
    } else {
      con_.TextColour(colour);
      con_.Write(std::string(3, kFullBlock));
    }
    con_.TextColour(layout::kPairNameColour);
    con_.Write(' ');
    con_.Write(ColourName(colour));
  };
  for (std::size_t i = 0; i < 8; ++i) {
    const int row = layout::kPairFirstRow + static_cast<int>(i);
    entry(layout::kPairBrightCol, row, kForegroundKeys[i].key, kForegroundKeys[i].colour, false);
    entry(layout::kPairNormalCol, row, kForegroundKeys[i + 8].key, kForegroundKeys[i + 8].colour,
          false);
    const PairKey& bg = kBackgroundKeys[i];
    entry(layout::kPairBackgroundCol, row, bg.key, bg.colour, true);
    if (bg.colour == background) {
      con_.Write(' ');
      con_.WriteGlyphs("\x11");  // the background chosen
    }
  }
  con_.GotoXY(1, layout::kPairAnswerRow);
  con_.TextColour(layout::kPickerAnswerColour);
  con_.Write(">");
}

PromptBuilder::PickedColour PromptBuilder::PickColourPair() {
  console::status_bar::Show(con_, kPairKeys);
  int background = kKeepBackground;
  DrawPairPicker(background);
  PickedColour picked;
  for (;;) {
    const char key = ascii::ToUpper(con_.ReadKey());
    if (key == 'Q') {
      con_.TextColour(last_colour_);
      break;
    }
    bool chosen = false;
    for (const PairKey& fg : kForegroundKeys) {
      if (key != fg.key) continue;
      picked = {true, {fg.colour, background}};
      con_.TextColour(fg.colour);
      last_colour_ = static_cast<int16_t>(fg.colour);
      chosen = true;
    }
    if (chosen) break;
    bool is_background = false;
    for (const PairKey& bg : kBackgroundKeys) {
      if (key != bg.key) continue;
      background = background == bg.colour ? kKeepBackground : bg.colour;
      is_background = true;
    }
    if (key == 0) con_.ReadKey();  // an extended key is refused as a whole
    if (is_background) {
      DrawPairPicker(background);
      con_.GotoXY(1, layout::kPairInvalidRow);
      con_.Write(kBlanks79);
    } else {
      con_.GotoXY(1, layout::kPairInvalidRow);
      con_.TextColour(layout::kPickerInvalidColour);
      con_.Write("Invalid Selection!");
    }
    con_.GotoXY(2, layout::kPairAnswerRow);
    con_.TextColour(layout::kPickerAnswerColour);
  }
  ClearWorkArea();
  return picked;
}

}  // namespace vorlindex::compose
