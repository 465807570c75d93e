// The prompt composition: the build screen and its item loop, the colour
// picker and the free-text item. Items append their DOS prompt codes to the
// prompt being built and their labels to the readable prompt on row 23.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/prompt_codes.h"
#include "console/console.h"

namespace vorlindex {

class PromptBuilder {
 public:
  // What Q does with the prompt built: install it and end the program. It
  // never returns.
  using Quit = std::function<void(const std::string& prompt_codes)>;

  PromptBuilder(console::Console& con, Quit quit) : con_(con), quit_(std::move(quit)) {}

  // Makes start-up begin from an existing prompt: `value` is the text of a
  // prompt setting such as a prompt block writes. Its codes follow the start
  // value, without the block's own reset at the front and attribute code at
  // the end, and the readable prompt shows them as items.
  void StartFrom(std::string_view value);
  // The codes StartFrom takes from `value`: without the block's reset and
  // attribute code (the "$e" in either case), and DOS's default prompt $n$g
  // for an empty text (a bare PROMPT).
  static std::string StartCodes(std::string_view value);
  // The most characters of start codes the prompt holds after its start
  // value $e[0m.
  static constexpr std::size_t kStartCodesMax = 255 - 5;

  // Start-up and the item loop; ends only by unwinding to the termination
  // sequence.
  [[noreturn]] void Run();

  // Draws the build screen and sets the start values (then reads back the
  // prompt to start from, if there is one).
  void StartUp();
  // One pass of the item loop: the selection prompt, one key, its item.
  void ItemLoopPass();
  // The colour picker: appends one colour code to the prompt (none when the
  // answer is Q, the colour used last) and leaves the text colour at the
  // colour chosen, the work area blank and the cursor at row 10.
  void PickColour();
  // Item 8: a colour, then a line of text, appended with | > < escaped.
  void FreeText();

  // The DOS prompt built so far: "$" codes and "$e" escape sequences, at
  // most 255 characters.
  const std::string& prompt_codes() const { return prompt_codes_; }
  // The column of row 23 where the next label of the readable prompt goes.
  int16_t mirror_column() const { return mirror_column_; }
  // The screen colour of the colour chosen last.
  int16_t last_colour() const { return last_colour_; }
  // The texts typed for item 8, in order, with their places in the prompt.
  const std::vector<prompt::TypedText>& typed_texts() const { return typed_texts_; }

 private:
  void LabelStep(std::string_view label, std::string_view code);
  // Appends the prompt to start from and shows its items.
  void ReadBack();
  // Writes a label or text of the readable prompt at its column, in the
  // current colour, as the items do.
  void Mirror(std::string_view shown);

  console::Console& con_;
  Quit quit_;
  std::string prompt_codes_;
  int16_t mirror_column_ = 0;
  int16_t last_colour_ = 0;
  std::vector<prompt::TypedText> typed_texts_;
  std::string start_codes_;  // read back at start-up
};

}  // namespace vorlindex
