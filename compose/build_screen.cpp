// The build screen and the item loop.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"
#include "base/prompt_block_lines.h"
#include "base/short_string.h"
#include "base/termination.h"
#include "base/version.h"
#include "batch/batch_line.h"
#include "compose/item_table.h"
#include "compose/prompt_builder.h"
#include "compose/prompt_checks.h"
#include "compose/prompt_row.h"
#include "compose/screen_layout.h"
#include "console/keys.h"
#include "console/status_bar.h"

namespace vorlindex::compose {

namespace {

constexpr std::string_view kMenuRow4 =
    "1  Current Time    2  Current Date       3  Current Directory  4  DOS Version";
constexpr std::string_view kMenuRow6 =
    "5  Current Drive   6  ENTER and linefeed 7  Clear Screen       8  ";
constexpr std::string_view kBuildKeys = "Keys 1-8 add an item to your prompt, Q quits and saves";
constexpr std::string_view kBuildKeysEdit =
    "1-8 add, Q quits+saves, Bksp undoes, Esc quits unsaved";
constexpr std::string_view kQuitKeys = "Y quits without saving, any other key goes back";
constexpr std::string_view kQuitQuestion = "Quit without saving? (y/N)";
// Ends where "Current Prompt: " does.
constexpr std::string_view kLiveLabel = "  As DOS shows: ";

using console::keys::kBackspace, console::keys::kEsc;

// 24 blanks, then the name and version and the screen's name.
std::string Title() {
  std::string title(layout::kTitleIndent, ' ');
  title += kNameAndVersion;
  title += "  Build Screen";
  return title;
}

// A warning in the room the status bar has: its first clause, which names
// what is wrong (the report after the run gives the whole sentence).
std::string WarningOnBar(std::string_view warning) {
  std::size_t end = warning.size();
  for (std::string_view stop : {": ", ", ", " ("}) end = std::min(end, warning.find(stop));
  std::string shown = "! ";
  shown += warning.substr(0, end);
  if (shown.size() > console::status_bar::kKeysWidth) {
    shown.resize(console::status_bar::kKeysWidth - 3);
    shown += "...";
  }
  return shown;
}

console::Cell OnBlack(char c, int colour) {
  return {static_cast<uint8_t>(c),
          static_cast<uint8_t>(layout::kScreenBackground << 4 | (colour & 0x0F))};
}

}  // namespace

void PromptBuilder::Run() {
  StartUp();
  if (after_each_pass_) after_each_pass_();
  for (;;) {
    ItemLoopPass();
    if (after_each_pass_) after_each_pass_();
  }
}

void PromptBuilder::StartUp() {
  last_colour_ = layout::kStartColour;
  con_.TextBackground(layout::kScreenBackground);
  con_.TextColour(layout::kStartColour);
  con_.ClearScreen();
  con_.GotoXY(1, console::status_bar::kRow);
  prompt_codes_ = block::kStartCodes;
  con_.TextBackground(console::status_bar::kBg);
  con_.Write(console::status_bar::Text(kBuildKeys));
  con_.GotoXY(1, layout::kPromptRow);
  con_.TextColour(layout::kPromptLabelColour);
  con_.TextBackground(layout::kScreenBackground);
  con_.Write("Current Prompt: ");
  mirror_column_ = static_cast<int16_t>(con_.WhereX());
  prompt_start_column_ = mirror_column_;
  con_.TextColour(layout::kTitleColour);
  con_.GotoXY(1, layout::kTitleRow);
  con_.WriteLn(Title());
  con_.WriteLn();
  con_.WriteLn();
  con_.TextColour(layout::kMenuColour);
  con_.WriteLn(kMenuRow4);
  con_.WriteLn();
  con_.Write(kMenuRow6);
  con_.TextColour(layout::kMenuFreeTextColour);
  con_.WriteLn("Type in Text");
  con_.TextColour(layout::kMenuColour);
  con_.WriteLn();
  con_.WriteLn("Q  Quit and Save Prompt");
  con_.WriteLn();
  con_.WriteLn();
  if (!start_codes_.empty()) ReadBack();
  if (edit_.on) Changed(false);
}

void PromptBuilder::LabelStep(std::string_view label, std::string_view code) {
  if (edit_.on) {
    shown_.push_back({std::string(label), last_colour_});
  } else {
    con_.GotoXY(mirror_column_, layout::kPromptRow);
    con_.Write(label);
  }
  mirror_column_ = static_cast<int16_t>(mirror_column_ + label.size());
  AppendShort(prompt_codes_, code);
}

void PromptBuilder::ShowBuildStatus() {
  if (!new_warning_.empty())
    console::status_bar::Show(con_, WarningOnBar(new_warning_), console::status_bar::kWarningFg);
  else
    console::status_bar::Show(con_, edit_.on ? kBuildKeysEdit : kBuildKeys);
}

void PromptBuilder::ItemLoopPass() {
  ShowBuildStatus();
  con_.GotoXY(1, layout::kSelectionRow - 1);
  con_.WriteLn();
  con_.TextColour(layout::kSelectionColour);
  con_.WriteLn("Please enter next item for your prompt.");
  con_.Write(">");
  char key = con_.ReadKey();
  new_warning_.clear();
  if (key == 'q') key = 'Q';

  for (const Item& item : kItems) {
    if (key != item.key) continue;
    BeginStep(prompt_codes_.size());
    if (item.picks_colour)
      PickColour();
    else
      con_.TextColour(last_colour_);
    LabelStep(item.label, item.code);
    if (edit_.on) Changed(true);
    return;
  }
  if (key == '8') {
    BeginStep(prompt_codes_.size());
    FreeText();
    if (edit_.on) Changed(true);
  } else if (key == 'Q') {
    quit_(prompt_codes_);
  } else if (edit_.on && key == kBackspace) {
    Undo();
  } else if (edit_.on && key == kEsc) {
    AskQuitWithoutSaving();
  } else {
    con_.TextColour(layout::kInvalidColour);
    con_.GotoXY(1, layout::kInvalidRow);
    con_.WriteLn("Invalid selection. Please try again.");
  }
}

void PromptBuilder::BeginStep(std::size_t codes) {
  steps_.push_back({codes, typed_texts_.size(), shown_.size(), mirror_column_, last_colour_});
}

void PromptBuilder::Undo() {
  if (steps_.empty()) return;  // the empty prompt: nothing to take back
  const Step step = steps_.back();
  steps_.pop_back();
  prompt_codes_.resize(step.codes);
  typed_texts_.resize(step.typed);
  shown_.resize(step.shown);
  mirror_column_ = step.mirror_column;
  last_colour_ = step.last_colour;
  Changed(false);
}

void PromptBuilder::AskQuitWithoutSaving() {
  console::status_bar::Show(con_, kQuitKeys);
  con_.GotoXY(1, layout::kQuitQuestionRow);
  con_.TextColour(layout::kQuitQuestionColour);
  con_.Write(kQuitQuestion);
  con_.Write(' ');
  const char key = con_.ReadKey();
  if (ascii::ToUpper(key) == 'Y') {
    console::status_bar::Show(con_, "");  // no key is asked for any more
    termination::Halt(0);
  }
  // An extended key is a no as a whole: its second code is no item.
  if (key == 0) con_.ReadKey();
  con_.GotoXY(1, layout::kQuitQuestionRow);
  con_.Write(std::string(79, ' '));
}

void PromptBuilder::Changed(bool added) {
  SettingLine setting =
      edit_.setting_line ? edit_.setting_line(prompt_codes_) : SettingLine{prompt_codes_, 0};
  const std::string_view value = std::string_view(setting.line).substr(setting.value_at);
  DrawEditRows(value);
  std::vector<std::string> warnings = compose::PromptWarnings({.line = setting.line,
                                                               .value = value,
                                                               .drive = 'C',
                                                               .typed = &typed_texts_,
                                                               .target = edit_.target});
  if (added) {
    for (const std::string& w : warnings) {
      if (std::find(warnings_.begin(), warnings_.end(), w) != warnings_.end()) continue;
      new_warning_ = w;
      break;
    }
  }
  warnings_ = std::move(warnings);
}

void PromptBuilder::DrawEditRows(std::string_view value) {
  // Row 23: the readable prompt, its tail once it no longer fits.
  const int width = console::kCols - prompt_start_column_ + 1;
  std::vector<console::Cell> cells;
  for (const Shown& s : shown_)
    for (char c : s.text) cells.push_back(OnBlack(c, s.colour));
  compose::FitTail(cells, width);
  con_.SetCells(prompt_start_column_, layout::kPromptRow, cells);

  // Row 24: the prompt as DOS shows it.
  std::vector<console::Cell> live;
  for (char c : kLiveLabel) live.push_back(OnBlack(c, layout::kLiveLabelColour));
  // The line is read by a batch file: "%" replaced as the shell replaces it.
  const std::string run =
      batch::ExpandPercent(value, batch::EnvironmentFor('C', "AUTOEXEC.BAT"), edit_.target);
  const std::vector<console::Cell> row =
      compose::PromptRow(run, console::kCols - static_cast<int>(kLiveLabel.size()), edit_.target);
  live.insert(live.end(), row.begin(), row.end());
  con_.SetCells(1, layout::kLiveRow, live);
}

}  // namespace vorlindex::compose
