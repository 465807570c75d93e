// The prompt composition: the build screen and its item loop, the colour
// picker and the free-text item. Items append their DOS prompt codes to the
// prompt being built and their labels to the readable prompt on row 23.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/prompt_block_lines.h"
#include "base/short_string.h"
#include "batch/dos_target.h"
#include "compose/colour_pair.h"
#include "compose/prompt_checks.h"
#include "compose/prompt_codes.h"
#include "compose/prompt_items.h"
#include "compose/prompt_render.h"
#include "console/console.h"

namespace vorlindex::compose {

// The batch line that sets a prompt, as the installation writes it, and
// where in it the prompt's text begins.
struct SettingLine {
  std::string line;
  std::size_t value_at = 0;
};

// The editing mode (--edit): a cursor between the items of row 23 (Left,
// Right), items inserted at it, removed (Delete), moved (< >, Ctrl+Left,
// Ctrl+Right) and their texts edited (Enter); Backspace takes back the last
// change, Esc leaves without saving, the picker offers colour pairs, row 24
// shows the prompt as DOS shows it and the status bar names each warning
// the moment a change brings it.
struct EditMode {
  bool on = false;
  // The line the prompt codes would be installed as: what row 24 shows and
  // the warnings judge. Without it, the codes alone.
  std::function<SettingLine(std::string_view prompt_codes)> setting_line;
  // The moment row 24's $t and $d show, asked at each drawing. Without it,
  // a fixed sample.
  std::function<Clock()> clock;
  // Whether the prompt built is kept where --resume finds it, asked when
  // Esc, y ends the run: the closing line says so only then.
  std::function<bool()> prompt_kept;
  // The DOS whose shell reads the line: row 24 shows its "%" replaced as
  // that shell replaces it.
  batch::DosTarget target = batch::kDefaultDosTarget;
};

class PromptBuilder {
 public:
  // What Q does with the prompt built: install it and end the program. It
  // returns at the normal end of the program (a failure or a break unwinds
  // past it to the termination sequence).
  using Quit = std::function<void(const std::string& prompt_codes)>;

  PromptBuilder(console::Console& con, Quit quit, EditMode edit = {})
      : con_(con),
        quit_(std::move(quit)),
        edit_(std::move(edit)),
        items_(block::kStartCodes, kShortStringMax) {}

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

  // Start-up and the item loop. Returns at the normal end of the program:
  // Q once what it does has returned, or Esc, y with --edit; every other
  // end unwinds past it to the termination sequence.
  void Run();
  // Called after start-up (which may have read back a prompt to start from)
  // and after every pass of the item loop, whatever its key did.
  void AfterEachPass(std::function<void()> observer) { after_each_pass_ = std::move(observer); }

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
  const std::vector<compose::TypedText>& typed_texts() const { return typed_texts_; }
  // With --edit: the items and the cursor.
  const PromptItems& items() const { return items_; }

 private:
  // What an item changed, so that Backspace can take it back.
  struct Step {
    std::size_t codes = 0, typed = 0, shown = 0;
    int16_t mirror_column = 0, last_colour = 0;
  };
  // A label or typed text of the readable prompt, in its colour.
  struct Shown {
    std::string text;
    int colour = 0;
    bool text_item = false;  // a text, not an item's label
  };
  // A choice of the editing mode's picker; nothing chosen for Q.
  struct PickedColour {
    bool chosen = false;
    ColourPair pair;
  };

  void LabelStep(std::string_view label, std::string_view code);
  // Appends the prompt to start from and shows its items.
  void ReadBack();
  // Writes a label or text of the readable prompt at its column, in the
  // last colour, as the items do (with --edit: kept for the items).
  void Mirror(std::string_view shown, bool text_item);
  // "Enter Text:" and the line typed, which starts as `initial`; the work
  // area blanked before.
  std::string ReadText(std::string_view initial);
  // Columns 1 to 79 of the work area blanked in the text colour.
  void BlankTextArea();
  // Thirteen rows of 80 blanks from row 10, the cursor back there.
  void ClearWorkArea();

  // With --edit. A read-back item begins here; `codes` is where its codes
  // start.
  void BeginStep(std::size_t codes);
  // The read-back steps as items, each with the colour chosen last before
  // it; the steps are gone then.
  std::vector<std::pair<PromptItem, int>> ItemsFromSteps();
  // The items that `codes` hold, as a prompt started from would show them.
  std::vector<PromptItem> ItemsOf(std::string_view codes);
  // Lists the presets in the work area; one chosen replaces the items.
  void ChoosePreset();
  // One key of the item loop.
  void EditKey(char key);
  void ShowInvalid();
  // The picker of colour pairs.
  PickedColour PickColourPair();
  void DrawPairPicker(int background);
  // Q: what Q does, which returns only at the normal end.
  void QuitAndEnd();
  // Asks "Quit without saving? (y/N)"; on y the run ends.
  void AskQuitWithoutSaving();
  // After each change: rows 23 and 24 drawn again and, when an item was
  // added, the first warning it brought put on the status bar.
  void Changed(bool added);
  void DrawEditRows(std::string_view value);
  // The status bar for the build screen: a warning just brought, else the
  // keys.
  void ShowBuildStatus();

  console::Console& con_;
  Quit quit_;
  bool ended_ = false;  // the program has come to its normal end
  std::function<void()> after_each_pass_;
  EditMode edit_;
  std::string prompt_codes_;
  int16_t mirror_column_ = 0;
  int16_t last_colour_ = 0;
  std::vector<compose::TypedText> typed_texts_;
  std::string start_codes_;  // read back at start-up

  int prompt_start_column_ = 0;  // where the readable prompt begins
  std::vector<Step> steps_;      // read back, before they become items
  std::vector<Shown> shown_;
  PromptItems items_;
  std::vector<std::string> warnings_;  // of the prompt as it stands
  Gauge gauge_;                        // of the prompt as it stands
  std::string new_warning_;            // shown until the next key
};

}  // namespace vorlindex::compose
