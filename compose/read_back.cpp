// Start-up from an existing prompt: its codes are taken over as they are,
// and the readable prompt shows what they hold as the items would have
// shown it.
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/prompt_block_lines.h"
#include "base/short_string.h"
#include "compose/colour_pair.h"
#include "compose/colour_table.h"
#include "compose/item_table.h"
#include "compose/prompt_builder.h"
#include "compose/prompt_codes.h"
#include "compose/screen_layout.h"

namespace vorlindex::compose {

namespace {

// "$e" in either case, then the rest of `code` (which begins with "$e").
bool StartsWithEscapeCode(std::string_view codes, std::string_view code) {
  return codes.size() >= code.size() && codes[0] == '$' && ascii::ToLower(codes[1]) == 'e' &&
         codes.substr(2, code.size() - 2) == code.substr(2);
}

bool EndsWithEscapeCode(std::string_view codes, std::string_view code) {
  return codes.size() >= code.size() &&
         StartsWithEscapeCode(codes.substr(codes.size() - code.size()), code);
}

}  // namespace

std::string PromptBuilder::StartCodes(std::string_view value) {
  if (value.empty()) return std::string(compose::kDefaultPrompt);
  if (StartsWithEscapeCode(value, block::kStartCodes))
    value.remove_prefix(block::kStartCodes.size());
  if (EndsWithEscapeCode(value, block::kEndCode)) value.remove_suffix(block::kEndCode.size());
  return std::string(value);
}

void PromptBuilder::StartFrom(std::string_view value) {
  start_codes_ = StartCodes(value);
}

void PromptBuilder::Mirror(std::string_view shown, bool text_item) {
  // The console ignores a column off the screen; what such a label would
  // have left elsewhere on the screen is not drawn.
  const int column = mirror_column_ & 0xFF;
  if (edit_.on) {
    shown_.push_back({std::string(shown), last_colour_, text_item});
  } else if (column >= 1 && column <= 80) {
    con_.TextColour(last_colour_);
    con_.GotoXY(column, layout::kPromptRow);
    // The file's bytes are text: a control byte in it shows as its glyph.
    con_.WriteGlyphs(shown);
  }
  mirror_column_ = static_cast<int16_t>(mirror_column_ + shown.size());
}

void PromptBuilder::ReadBack() {
  const std::size_t start = prompt_codes_.size();
  AppendShort(prompt_codes_, start_codes_);
  const std::string_view codes = std::string_view(prompt_codes_).substr(start);

  // Each item the codes hold is a step that Backspace takes back: a colour
  // and what shows in it, or what shows without a colour of its own.
  bool colour_pending = false;  // a colour that nothing has shown in yet
  auto begin_step = [&](std::size_t at) {
    if (!colour_pending) BeginStep(start + at);
  };
  std::string text;  // free text read so far, as the user would have typed it
  auto flush_text = [&] {
    if (!text.empty()) {
      Mirror(text, true);
      colour_pending = false;
    }
    text.clear();
  };
  auto add_text = [&](std::size_t at, std::string_view more) {
    if (text.empty()) begin_step(at);
    text += more;
  };
  std::size_t i = 0;
  while (i < codes.size()) {
    const std::string_view rest = codes.substr(i);
    if (rest[0] != '$' || rest.size() == 1) {
      add_text(i, rest.substr(0, 1));
      ++i;
      continue;
    }
    bool colour = false;
    // With --edit every colour pair of its picker is a colour.
    ColourPair pair;
    std::size_t pair_length = 0;
    if (edit_.on && ColourAtStart(rest, &pair, &pair_length)) {
      flush_text();
      begin_step(i);
      colour_pending = true;
      last_colour_ = static_cast<int16_t>(pair.fg);
      i += pair_length;
      continue;
    }
    for (const PickerColour& c : kPickerColours) {
      if (!StartsWithEscapeCode(rest, c.code)) continue;
      flush_text();
      begin_step(i);
      colour_pending = true;
      last_colour_ = c.screen_colour;
      i += c.code.size();
      colour = true;
      break;
    }
    if (colour) continue;
    // The items' own codes: "$e..." ones in full, the others by the letter
    // after the "$".
    const compose::Code code = compose::CodeAfterDollar(rest[1]);
    std::string_view label;
    std::size_t length = 2;
    for (const Item& item : kItems) {
      const bool escape = item.code.starts_with("$e");
      if (escape ? StartsWithEscapeCode(rest, item.code)
                 : compose::CodeAfterDollar(item.code[1]) == code) {
        label = item.label;
        length = item.code.size();
        break;
      }
    }
    if (!label.empty()) {
      flush_text();
      begin_step(i);
      Mirror(label, false);
      colour_pending = false;
    } else if (code == compose::Code::kGreater) {
      add_text(i, ">");
    } else if (code == compose::Code::kLess) {
      add_text(i, "<");
    } else if (code == compose::Code::kBar) {
      add_text(i, "|");
    } else {
      // Not one of the items' codes: shown as it stands.
      add_text(i, rest.substr(0, 2));
    }
    i += length;
  }
  flush_text();
}

}  // namespace vorlindex::compose
