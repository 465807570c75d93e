// Item 8: a line of free text in a colour of its own.
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "compose/prompt_builder.h"
#include "compose/screen_layout.h"
#include "console/status_bar.h"

namespace vorlindex::compose {

namespace {

const std::string kBlanks79(79, ' ');
constexpr std::string_view kFreeTextKeys = "Enter ends the text, Backspace erases, Esc clears";

// The text as prompt codes: | > < are codes of their own in a DOS prompt.
std::string Escaped(std::string_view typed) {
  std::string escaped;
  for (char c : typed) {
    switch (c) {
      case '|':
        AppendShort(escaped, "$b");
        break;
      case '>':
        AppendShort(escaped, "$g");
        break;
      case '<':
        AppendShort(escaped, "$l");
        break;
      default:
        AppendShort(escaped, std::string_view(&c, 1));
    }
  }
  return escaped;
}

}  // namespace

void PromptBuilder::FreeText() {
  PickColour();
  // Columns 1 to 79 only: column 80 of each row keeps what it had.
  auto blank_work_area = [this] {
    for (int row = layout::kWorkTop; row <= layout::kWorkBottom; ++row) {
      con_.GotoXY(1, row);
      con_.Write(kBlanks79);
    }
  };
  blank_work_area();
  con_.GotoXY(1, layout::kFreeTextRow);
  con_.TextColour(layout::kFreeTextLabelColour);
  con_.Write("Enter Text:");
  con_.TextColour(layout::kFreeTextEchoColour);
  console::status_bar::Show(con_, kFreeTextKeys);
  std::string typed = con_.ReadLn();
  const std::size_t at = prompt_codes_.size();
  AppendShort(prompt_codes_, Escaped(typed));
  if (!typed.empty()) typed_texts_.push_back({typed, at, prompt_codes_.size() - at});
  if (edit_.on) {
    if (!typed.empty()) shown_.push_back({typed, last_colour_});
  } else {
    con_.TextColour(last_colour_);
    con_.GotoXY(mirror_column_, layout::kPromptRow);
    con_.Write(typed);
  }
  mirror_column_ = static_cast<int16_t>(mirror_column_ + typed.size());
  blank_work_area();
}

}  // namespace vorlindex::compose
