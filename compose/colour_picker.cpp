// The colour picker: eight colours A to H, or Q for the colour used last.
#include <array>
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "base/upper_case.h"
#include "compose/colour_table.h"
#include "compose/prompt_builder.h"
#include "compose/screen_layout.h"
#include "console/status_bar.h"

namespace vorlindex::compose {

namespace {

const std::string kBlanks79(79, ' ');
const std::string kBlanks80(80, ' ');
constexpr char kFullBlock = '\xdb';  // code page 437 219
constexpr std::string_view kPickerKeys = "A-H pick the colour, Q the colour used last";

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
  // Thirteen rows of 80 blanks, wrapping from row to row, end at column 1
  // of row 23 without scrolling.
  con_.GotoXY(1, layout::kWorkTop);
  for (int row = layout::kWorkTop; row <= layout::kWorkBottom; ++row) con_.Write(kBlanks80);
  con_.GotoXY(1, layout::kWorkTop);
}

}  // namespace vorlindex::compose
