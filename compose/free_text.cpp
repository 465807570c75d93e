// Item 8: a line of free text in a colour of its own.
#include <string>
#include <string_view>

#include "base/short_string.h"
#include "compose/prompt_builder.h"

namespace vorlindex {

namespace {

const std::string kBlanks79(79, ' ');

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
    for (int row = 10; row <= 22; ++row) {
      con_.GotoXY(1, row);
      con_.Write(kBlanks79);
    }
  };
  blank_work_area();
  con_.GotoXY(1, 10);
  con_.TextColour(14);
  con_.Write("Enter Text:");
  con_.TextColour(12);
  std::string typed = con_.ReadLn();
  const std::size_t at = prompt_codes_.size();
  AppendShort(prompt_codes_, Escaped(typed));
  if (!typed.empty()) typed_texts_.push_back({typed, at, prompt_codes_.size() - at});
  con_.TextColour(last_colour_);
  con_.GotoXY(mirror_column_, 23);
  con_.Write(typed);
  mirror_column_ = static_cast<int16_t>(mirror_column_ + typed.size());
  blank_work_area();
}

}  // namespace vorlindex
