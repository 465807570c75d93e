// Item 8: a line of free text in a colour of its own.
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "compose/prompt_builder.h"
#include "compose/prompt_items.h"
#include "compose/screen_layout.h"
#include "console/keys.h"
#include "console/status_bar.h"

namespace vorlindex::compose {

namespace {

const std::string kBlanks79(79, ' ');
constexpr std::string_view kFreeTextKeys = VORLINDEX_KEY_ENTER
    " ends the text, " VORLINDEX_KEY_BACKSPACE " erases, " VORLINDEX_KEY_ESC " clears";

}  // namespace

void PromptBuilder::BlankTextArea() {
  // Columns 1 to 79 only: column 80 of each row keeps what it had.
  for (int row = layout::kWorkTop; row <= layout::kWorkBottom; ++row) {
    con_.GotoXY(1, row);
    con_.Write(kBlanks79);
  }
}

std::string PromptBuilder::ReadText(std::string_view initial) {
  BlankTextArea();
  con_.GotoXY(1, layout::kFreeTextRow);
  con_.TextColour(layout::kFreeTextLabelColour);
  con_.Write("Enter Text:");
  con_.TextColour(layout::kFreeTextEchoColour);
  console::status_bar::Show(con_, kFreeTextKeys);
  return con_.ReadLn(initial);
}

void PromptBuilder::FreeText() {
  PickColour();
  std::string typed = ReadText({});
  const std::size_t at = prompt_codes_.size();
  AppendShort(prompt_codes_, EscapedText(typed));
  if (!typed.empty()) typed_texts_.push_back({typed, at, prompt_codes_.size() - at});
  con_.TextColour(last_colour_);
  con_.GotoXY(mirror_column_, layout::kPromptRow);
  con_.Write(typed);
  mirror_column_ = static_cast<int16_t>(mirror_column_ + typed.size());
  BlankTextArea();
}

}  // namespace vorlindex::compose
