// The build screen and the item loop.
#include <array>
#include <string_view>

#include "base/prompt_block_lines.h"
#include "base/short_string.h"
#include "base/version.h"
#include "compose/item_table.h"
#include "compose/prompt_builder.h"

namespace vorlindex {

namespace {

constexpr std::string_view kMenuRow4 =
    "1  Current Time    2  Current Date       3  Current Directory  4  DOS Version";
constexpr std::string_view kMenuRow6 =
    "5  Current Drive   6  ENTER and linefeed 7  Clear Screen       8  ";
constexpr std::string_view kStatusBarHelp =
    "Keys 1-8 add an item to your prompt, Q quits and saves";

// 24 blanks, then the name and version and the screen's name.
std::string Title() {
  std::string title(24, ' ');
  title += kNameAndVersion;
  title += "  Build Screen";
  return title;
}

// The name and version, a bar (code page 437 179) and the keys. It fills
// columns 1 to 79 of row 25 at the most: column 80 would scroll the screen.
std::string StatusBar() {
  std::string bar = " ";
  bar += kNameAndVersion;
  bar += "  \xb3  ";
  bar += kStatusBarHelp;
  bar.resize(79, ' ');
  return bar;
}

}  // namespace

void PromptBuilder::Run() {
  StartUp();
  for (;;) ItemLoopPass();
}

void PromptBuilder::StartUp() {
  last_colour_ = 15;
  con_.TextBackground(0);
  con_.TextColour(15);
  con_.ClearScreen();
  con_.GotoXY(1, 25);
  prompt_codes_ = block::kStartCodes;
  con_.TextBackground(4);
  con_.Write(StatusBar());
  con_.GotoXY(1, 23);
  con_.TextColour(10);
  con_.TextBackground(0);
  con_.Write("Current Prompt: ");
  mirror_column_ = static_cast<int16_t>(con_.WhereX());
  con_.TextColour(14);
  con_.GotoXY(1, 1);
  con_.WriteLn(Title());
  con_.WriteLn();
  con_.WriteLn();
  con_.TextColour(15);
  con_.WriteLn(kMenuRow4);
  con_.WriteLn();
  con_.Write(kMenuRow6);
  con_.TextColour(13);
  con_.WriteLn("Type in Text");
  con_.TextColour(15);
  con_.WriteLn();
  con_.WriteLn("Q  Quit and Save Prompt");
  con_.WriteLn();
  con_.WriteLn();
  if (!start_codes_.empty()) ReadBack();
}

void PromptBuilder::LabelStep(std::string_view label, std::string_view code) {
  con_.GotoXY(mirror_column_, 23);
  con_.Write(label);
  mirror_column_ = static_cast<int16_t>(mirror_column_ + label.size());
  AppendShort(prompt_codes_, code);
}

void PromptBuilder::ItemLoopPass() {
  con_.GotoXY(1, 14);
  con_.WriteLn();
  con_.TextColour(11);
  con_.WriteLn("Please enter next item for your prompt.");
  con_.Write(">");
  char key = con_.ReadKey();
  if (key == 'q') key = 'Q';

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
    quit_(prompt_codes_);
  } else {
    con_.TextColour(14);
    con_.GotoXY(1, 18);
    con_.WriteLn("Invalid selection. Please try again.");
  }
}

}  // namespace vorlindex
