// The console driver's model of the screen under each rule set: ANSI.SYS,
// DOSBox 0.74's console and DOSBox-X's, on the sequences where they differ
// and on those the real shells were seen to agree on.
#include "console/console_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorlindex::console {
namespace {

// The rows that hold anything but blanks, as "row:text" (the text without
// the blanks at its end), joined by " | ".
std::string Picture(const DriverScreen& screen) {
  std::string out;
  for (int row = 0; row < screen.height; ++row) {
    std::string text;
    for (int col = 0; col < screen.width; ++col) text += static_cast<char>(screen.at(row, col).ch);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty()) continue;
    if (!out.empty()) out += " | ";
    out += std::to_string(row) + ":" + text;
  }
  return out;
}

// The colours of the cells of `row` up to `end`, a run of cells alike as
// "name*count", joined by ", ".
std::string Colours(const DriverScreen& screen, int row, int end) {
  std::string out;
  for (int col = 0; col < end;) {
    int next = col + 1;
    while (next < end && screen.at(row, next).attr == screen.at(row, col).attr &&
           screen.at(row, next).concealed == screen.at(row, col).concealed)
      ++next;
    if (!out.empty()) out += ", ";
    out += CellColourName(screen.at(row, col)) + "*" + std::to_string(next - col);
    col = next;
  }
  return out;
}

struct Shown {
  Shown(std::string p, std::string c = {}, std::vector<std::string> m = {})
      : picture(std::move(p)), row0_colours(std::move(c)), markers(std::move(m)) {}
  std::string picture;
  std::string row0_colours;  // of the first three cells of row 0; empty: not checked
  std::vector<std::string> markers;
};

struct Case {
  const char* name;
  std::string text;
  Shown ansi_sys, dosbox, dosbox_x;
};

const std::string k76(76, 'a');

// Each case as ANSI.SYS documents it (and its source reads it), as DOSBox
// 0.74's console was seen to show it under MS-DOS 2's COMMAND.COM, and as
// DOSBox-X's console source reads it.
const Case kCases[] = {
    // ESC[s saves a position of the screen: after the screen scrolled, ESC[u
    // goes back to that row and column, not to where the text went.
    {"RestoreAfterAScrollByLineFeeds",
     "\x1b[1;1H\r\n\r\n\r\nAB\x1b[sCD\x1b[25;1H\r\n1\r\n2\x1b[uX>",
     {"1:ABCD | 3:  X> | 23:1 | 24:2"},
     {"1:ABCD | 3:  X> | 23:1 | 24:2"},
     {"1:ABCD | 3:  X> | 23:1 | 24:2"}},
    {"RestoreAfterAScrollByAWrap",
     "\x1b[1;1H\r\n\r\n\r\n\r\nAB\x1b[sCD\x1b[25;75Hbbbbbbbbbb\x1b[uX>",
     {"3:ABCD | 4:  X> | 23:" + std::string(74, ' ') + "bbbbbb | 24:bbbb"},
     {"3:ABCD | 4:  X> | 23:" + std::string(74, ' ') + "bbbbbb | 24:bbbb"},
     {"3:ABCD | 4:  X> | 23:" + std::string(74, ' ') + "bbbbbb | 24:bbbb"}},
    // A tab at column 76: blanks to the right edge, the line wraps, and the
    // next tab goes on from the new row's first column.
    {"TabAtColumn76",
     k76 + "\tX\tY>",
     {"0:" + k76 + " | 1:X       Y>"},
     {"0:" + k76 + " | 1:X       Y>"},
     {"0:" + k76 + " | 1:X       Y>"}},
    // ESC[1J clears the whole screen as ESC[2J does, the cursor home; the
    // text after a bare reset: in the plain colours, in the cells' colours
    // (DOSBox 0.74, whose clear filled them yellow), in the plain colours.
    {"EraseDisplayWithParameter1",
     "\r\n\r\nABC\x1b[1;33m\x1b[1JX\x1b[0mY>",
     {"0:XY>", "yellow*1, light grey*2", {"clear screen"}},
     {"0:XY>", "yellow*3", {"clear screen"}},
     {"0:XY>", "yellow*1, light grey*2", {"clear screen"}}},
    // Modes: ANSI.SYS sets them; DOSBox ends the sequence at "=" or "?",
    // and the rest shows.
    {"ModeNumbers",
     "A\x1b[=7lB\x1b[?7hC\x1b[=3hD",
     {"0:ABCD", "", {"video mode 3"}},
     {"0:A7lB7hC3hD"},
     {"0:A7lB7hC3hD"}},
    // A key redefined by numbers: ANSI.SYS and DOSBox-X redefine it; DOSBox
    // 0.74 takes the sequence and does nothing.
    {"KeyRedefinedByNumbers",
     "A\x1b[65;66pB",
     {"0:AB", "", {"key redefined"}},
     {"0:AB"},
     {"0:AB", "", {"key redefined"}}},
    // DOSBox-X's console takes "l" as it takes "p" (a key's new code, the
    // line wrap never off); ANSI.SYS turns the wrap off.
    {"LetterLAfterNumbers",
     "A\x1b[7l" + k76 + "BCDEF",
     {"0:A" + k76 + "BCF"},
     {"0:A" + k76 + "BCD | 1:EF"},
     {"0:A" + k76 + "BCD | 1:EF", "", {"key redefined"}}},
    // A key's new text in quotes: ANSI.SYS reads it to the closing quote;
    // DOSBox 0.74 ends the sequence at the quote; DOSBox-X takes the quote,
    // ends the sequence at the first letter of the text and shows the rest.
    {"KeyRedefinedByText",
     "A\x1b[0;68;\"dir\";13pB",
     {"0:AB", "", {"key redefined"}},
     {"0:Adir\";13pB"},
     {"0:Air\";13pB"}},
    // Concealed text: ANSI.SYS draws it in its background; the DOSBox
    // consoles show it.
    {"Concealed",
     "A\x1b[8mB\x1b[0mC",
     {"0:ABC", "light grey*1, light grey, concealed*1, light grey*1"},
     {"0:ABC", "light grey*3"},
     {"0:ABC", "light grey*3"}},
    // A line feed alone: the column kept, or (DOSBox) the first column.
    {"LineFeedAlone", "AB\nC", {"0:AB | 1:  C"}, {"0:AB | 1:C"}, {"0:AB | 1:C"}},
};

void Expect(const Case& c, const DriverRules& rules, const Shown& want) {
  const DriverScreen screen = ShowOnDriver(c.text, rules);
  EXPECT_EQ(Picture(screen), want.picture) << c.name << " under " << rules.name;
  if (!want.row0_colours.empty()) {
    EXPECT_EQ(Colours(screen, 0, 3), want.row0_colours) << c.name << " under " << rules.name;
  }
  EXPECT_EQ(screen.markers, want.markers) << c.name << " under " << rules.name;
}

TEST(ConsoleDriver, EachRuleSet) {
  for (const Case& c : kCases) {
    Expect(c, kAnsiSys, c.ansi_sys);
    Expect(c, kDosboxConsole, c.dosbox);
    Expect(c, kDosboxXConsole, c.dosbox_x);
  }
}

// The first clear is named as the prompt wrote it, its parameter kept.
TEST(ConsoleDriver, ClearCodeAsWritten) {
  const struct {
    const char* text;
    const char* code;
  } cases[] = {
      {"\x1b[2J", "$e[2J"}, {"\x1b[1J", "$e[1J"},    {"\x1b[J", "$e[J"},
      {"\x1b[0J", "$e[J"},  {"\x1b[;2J", "$e[0;2J"}, {"a\x1b[1Jb\x1b[2J", "$e[1J"},
  };
  for (const auto& c : cases) {
    for (const DriverRules* rules : {&kAnsiSys, &kDosboxConsole, &kDosboxXConsole}) {
      const DriverScreen screen = ShowOnDriver(c.text, *rules);
      EXPECT_TRUE(screen.clears_screen) << c.text;
      EXPECT_EQ(screen.clear_code, c.code) << c.text << " under " << rules->name;
    }
  }
}

}  // namespace
}  // namespace vorlindex::console
