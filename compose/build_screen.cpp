// The build screen and the item loop.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"
#include "base/prompt_block_lines.h"
#include "base/short_string.h"
#include "base/version.h"
#include "batch/batch_line.h"
#include "compose/item_table.h"
#include "compose/presets.h"
#include "compose/prompt_builder.h"
#include "compose/prompt_checks.h"
#include "compose/prompt_row.h"
#include "compose/screen_layout.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "console/status_bar.h"

namespace vorlindex::compose {

namespace {

constexpr std::string_view kMenuRow4 =
    "1  Current Time    2  Current Date       3  Current Directory  4  DOS Version";
constexpr std::string_view kMenuRow6 =
    "5  Current Drive   6  ENTER and linefeed 7  Clear Screen       8  ";
constexpr std::string_view kBuildKeys = "Keys 1-8 add an item to your prompt, Q quits and saves";
constexpr std::string_view kBuildKeysEdit = "1-8 add, Q quits+saves, " VORLINDEX_KEY_BACKSPACE_SHORT
                                            " undoes, " VORLINDEX_KEY_ESC " quits unsaved";
// With --edit once the prompt has items: the keys beside the gauge.
constexpr std::string_view kBuildKeysGauge =
    "1-8 add, Q saves, " VORLINDEX_KEY_BACKSPACE_SHORT " undo";
constexpr std::string_view kItemKeysGauge =
    VORLINDEX_KEY_DELETE_SHORT ", < > move, " VORLINDEX_KEY_ENTER " edits";
constexpr std::string_view kPresetKeys = "1-5 start from that preset, any other key goes back";
constexpr std::string_view kQuitKeys = "Y quits without saving, any other key goes back";
constexpr std::string_view kQuitQuestion = "Quit without saving? (y/N)";
// The line below the question once it is answered y.
constexpr std::string_view kNothingWritten = "No file written.";
constexpr std::string_view kResumeBringsItBack = " vorlindex --resume brings the prompt back.";
// Ends where "Current Prompt: " does.
constexpr std::string_view kLiveLabel = "  As DOS shows: ";

constexpr char kBackspace = 8, kEnter = 13, kEsc = 27;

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
  ended_ = false;
  StartUp();
  if (after_each_pass_) after_each_pass_();
  for (;;) {
    ItemLoopPass();
    if (ended_) return;  // the pass that ended the program is no pass of the loop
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
  if (edit_.on) {
    for (auto& [item, colour_before] : ItemsFromSteps())
      items_.Insert(std::move(item), colour_before);
    Changed(false);
  }
}

void PromptBuilder::LabelStep(std::string_view label, std::string_view code) {
  con_.GotoXY(mirror_column_, layout::kPromptRow);
  con_.Write(label);
  mirror_column_ = static_cast<int16_t>(mirror_column_ + label.size());
  AppendShort(prompt_codes_, code);
}

void PromptBuilder::ShowBuildStatus() {
  if (!new_warning_.empty())
    console::status_bar::Show(con_, WarningOnBar(new_warning_), console::status_bar::kWarningFg);
  else if (edit_.on && items_.items().empty())
    console::status_bar::Show(con_, kBuildKeysEdit);
  else if (edit_.on)
    console::status_bar::Show(
        con_, items_.UnderCursor() ? kItemKeysGauge : kBuildKeysGauge, console::status_bar::kFg,
        GaugeText(gauge_),
        gauge_.Near() ? console::status_bar::kWarningFg : console::status_bar::kFg);
  else
    console::status_bar::Show(con_, kBuildKeys);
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
  if (edit_.on) {
    EditKey(key);
    return;
  }

  for (const Item& item : kItems) {
    if (key != item.key) continue;
    if (item.picks_colour)
      PickColour();
    else
      con_.TextColour(last_colour_);
    LabelStep(item.label, item.code);
    return;
  }
  if (key == '8') {
    FreeText();
  } else if (key == 'Q') {
    QuitAndEnd();
  } else {
    ShowInvalid();
  }
}

void PromptBuilder::QuitAndEnd() {
  quit_(prompt_codes_);
  ended_ = true;  // it returns only at the normal end
}

void PromptBuilder::ShowInvalid() {
  con_.TextColour(layout::kInvalidColour);
  con_.GotoXY(1, layout::kInvalidRow);
  con_.WriteLn("Invalid selection. Please try again.");
}

void PromptBuilder::EditKey(char key) {
  const int16_t colour_before = last_colour_;
  // An item of the menu: its colour picked (or none, for the colour before
  // it), then inserted at the cursor.
  auto insert = [&](std::string code, std::string label, bool text, const PickedColour& picked) {
    PromptItem item;
    item.code = std::move(code);
    item.label = std::move(label);
    item.text = item.typed = text;
    if (picked.chosen) {
      item.colour = picked.pair;
      item.colour_code = ColourCode(picked.pair);
    }
    if (item.colour_code.empty() && item.code.empty()) return;  // nothing to add
    items_.Insert(std::move(item), colour_before);
    Changed(true);
  };
  for (const Item& item : kItems) {
    if (key != item.key) continue;
    PickedColour picked;
    if (item.picks_colour)
      picked = PickColourPair();
    else
      con_.TextColour(last_colour_);
    insert(std::string(item.code), std::string(item.label), false, picked);
    return;
  }
  switch (key) {
    case '8': {
      const PickedColour picked = PickColourPair();
      std::string typed = ReadText({});
      con_.TextColour(last_colour_);
      BlankTextArea();
      std::string code = EscapedText(typed);
      insert(std::move(code), std::move(typed), true, picked);
      return;
    }
    case 'Q':
      QuitAndEnd();
      return;
    case kBackspace: {
      int memo = 0;
      if (items_.Undo(&memo)) {
        last_colour_ = static_cast<int16_t>(memo);
        Changed(false);
      }
      return;
    }
    case kEsc:
      AskQuitWithoutSaving();
      return;
    case kEnter:
      if (const PromptItem* under = items_.UnderCursor(); under && under->text) {
        std::string typed = ReadText(under->label);
        con_.TextColour(last_colour_);
        BlankTextArea();
        if (typed != under->label && items_.SetText(std::move(typed), colour_before)) Changed(true);
        return;
      }
      break;
    case 'p':
    case 'P':
      ChoosePreset();
      return;
    case '<':
      if (items_.MoveLeft(colour_before)) Changed(true);
      return;
    case '>':
      if (items_.MoveRight(colour_before)) Changed(true);
      return;
    case 0:
      switch (static_cast<uint8_t>(con_.ReadKey())) {  // an extended key, as a whole
        case console::scan::kLeft:
          items_.Left();
          Changed(false);
          return;
        case console::scan::kRight:
          items_.Right();
          Changed(false);
          return;
        case console::scan::kDel:
          if (items_.Remove(colour_before)) Changed(true);
          return;
        case console::scan::kCtrlLeft:
          if (items_.MoveLeft(colour_before)) Changed(true);
          return;
        case console::scan::kCtrlRight:
          if (items_.MoveRight(colour_before)) Changed(true);
          return;
        default:
          break;
      }
      break;
    default:
      break;
  }
  ShowInvalid();
}

void PromptBuilder::BeginStep(std::size_t codes) {
  steps_.push_back({codes, typed_texts_.size(), shown_.size(), mirror_column_, last_colour_});
}

std::vector<std::pair<PromptItem, int>> PromptBuilder::ItemsFromSteps() {
  std::vector<std::pair<PromptItem, int>> items;
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    const std::size_t end = k + 1 < steps_.size() ? steps_[k + 1].codes : prompt_codes_.size();
    std::string_view codes = std::string_view(prompt_codes_).substr(step.codes, end - step.codes);
    PromptItem item;
    std::size_t length = 0;
    if (ColourAtStart(codes, &item.colour, &length)) {
      item.colour_code = codes.substr(0, length);
      codes.remove_prefix(length);
    }
    item.code = codes;
    const std::size_t shown_end = k + 1 < steps_.size() ? steps_[k + 1].shown : shown_.size();
    if (step.shown < shown_end) {
      item.label = shown_[step.shown].text;
      item.text = shown_[step.shown].text_item;
    }
    items.emplace_back(std::move(item), step.last_colour);
  }
  steps_.clear();
  shown_.clear();
  return items;
}

std::vector<PromptItem> PromptBuilder::ItemsOf(std::string_view codes) {
  const std::string kept_codes = std::exchange(prompt_codes_, std::string(block::kStartCodes));
  const int16_t kept_column = mirror_column_;
  start_codes_ = codes;
  ReadBack();
  std::vector<PromptItem> items;
  for (auto& [item, colour_before] : ItemsFromSteps()) items.push_back(std::move(item));
  prompt_codes_ = kept_codes;
  mirror_column_ = kept_column;
  return items;
}

void PromptBuilder::ChoosePreset() {
  console::status_bar::Show(con_, kPresetKeys);
  ClearWorkArea();
  con_.TextColour(layout::kPickerColour);
  con_.Write("Start from a preset (" VORLINDEX_KEY_BACKSPACE
             " takes it back), any other key goes back:");
  const int width = console::kCols - layout::kPresetShownCol + 1;
  for (std::size_t i = 0; i < kPresets.size(); ++i) {
    const int row = layout::kPresetFirstRow + 2 * static_cast<int>(i);
    con_.GotoXY(1, row);
    con_.TextColour(layout::kPaletteLetterColour);
    con_.WriteInt(static_cast<long>(i + 1));
    con_.TextColour(layout::kPairNameColour);
    con_.Write("  ");
    con_.Write(kPresets[i].name);
    con_.GotoXY(layout::kPresetCodesCol, row);
    con_.WriteGlyphs(kPresets[i].codes);
    std::string value(block::kStartCodes);
    value += kPresets[i].codes;
    con_.SetCells(layout::kPresetShownCol, row + 1, compose::PromptRow(value, width));
  }
  const char key = con_.ReadKey();
  if (key == 0) con_.ReadKey();  // an extended key goes back as a whole
  const int chosen = key - '1';
  con_.TextColour(last_colour_);
  ClearWorkArea();
  if (chosen < 0 || chosen >= static_cast<int>(kPresets.size())) return;
  const int16_t colour_before = last_colour_;
  std::vector<PromptItem> items = ItemsOf(kPresets[static_cast<std::size_t>(chosen)].codes);
  items_.Replace(std::move(items), colour_before);
  Changed(true);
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
    con_.GotoXY(1, layout::kQuitQuestionRow + 1);
    con_.Write(kNothingWritten);
    if (edit_.prompt_kept && edit_.prompt_kept()) con_.Write(kResumeBringsItBack);
    ended_ = true;  // the normal end, with nothing written
    return;
  }
  // An extended key is a no as a whole: its second code is no item.
  if (key == 0) con_.ReadKey();
  con_.GotoXY(1, layout::kQuitQuestionRow);
  con_.Write(std::string(79, ' '));
}

void PromptBuilder::Changed(bool added) {
  prompt_codes_ = items_.Codes();
  typed_texts_ = items_.TypedTexts();
  mirror_column_ = static_cast<int16_t>(prompt_start_column_);
  for (const PromptItem& item : items_.items())
    mirror_column_ = static_cast<int16_t>(mirror_column_ + item.label.size());
  SettingLine setting =
      edit_.setting_line ? edit_.setting_line(prompt_codes_) : SettingLine{prompt_codes_, 0};
  const std::string_view value = std::string_view(setting.line).substr(setting.value_at);
  DrawEditRows(value);
  const Setting checked{.line = setting.line,
                        .value = value,
                        .drive = 'C',
                        .typed = &typed_texts_,
                        .target = edit_.target};
  gauge_ = PromptGauge(checked);
  std::vector<std::string> warnings = compose::PromptWarnings(checked);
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
  // Row 23: the readable prompt, each item in its colour, the one under
  // the cursor marked; its tail as far as that item once it no longer fits.
  const int width = console::kCols - prompt_start_column_ + 1;
  std::vector<console::Cell> cells;
  const std::vector<int> attributes = items_.Attributes(OnBlack(' ', layout::kStartColour).attr);
  std::size_t cursor_end = 0;
  for (std::size_t i = 0; i < items_.items().size(); ++i) {
    const bool marked = i == items_.cursor();
    std::string_view label = items_.items()[i].label;
    if (marked && label.empty()) label = " ";  // a colour alone
    for (char c : label)
      cells.push_back(
          {static_cast<uint8_t>(c),
           static_cast<uint8_t>(marked ? layout::kCursorItemAttribute : attributes[i])});
    if (marked) cursor_end = cells.size();
  }
  if (cursor_end > 0 && cells.size() > static_cast<std::size_t>(width))
    cells.resize(std::max(cursor_end, static_cast<std::size_t>(width)));
  compose::FitTail(cells, width);
  con_.SetCells(prompt_start_column_, layout::kPromptRow, cells);

  // Row 24: the prompt as DOS shows it.
  std::vector<console::Cell> live;
  for (char c : kLiveLabel) live.push_back(OnBlack(c, layout::kLiveLabelColour));
  // The line is read by a batch file: "%" replaced as the shell replaces it.
  const std::string run = batch::ExpandPercent(
      value, batch::EnvironmentFor('C', "AUTOEXEC.BAT", edit_.target), edit_.target);
  const std::vector<console::Cell> row =
      compose::PromptRow(run, console::kCols - static_cast<int>(kLiveLabel.size()), edit_.target,
                         edit_.clock ? edit_.clock() : Clock{});
  live.insert(live.end(), row.begin(), row.end());
  con_.SetCells(1, layout::kLiveRow, live);
}

}  // namespace vorlindex::compose
