// Whole sessions of the build screen and item loop, keys in, cells out.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "session.h"
#include "start_screen_layout.h"

namespace vorlindex {
namespace {

using console::Cell;
using testing::RowText;
using testing::Session;

constexpr uint8_t kWhite = 0x0F, kYellow = 0x0E, kLightGreen = 0x0A;

// The expected screen, built row by row from the layout.
struct Expected {
  std::array<Cell, 80 * 25> cells;
  Expected() { cells.fill(Cell{' ', kWhite}); }
  void Put(int col, int row, std::string_view text, uint8_t attr) {
    for (char c : text) cells[(row - 1) * 80 + (col++ - 1)] = Cell{static_cast<uint8_t>(c), attr};
  }
};

Expected StartScreen() {
  Expected e;
  e.Put(1, 1, std::string(24, ' '), kYellow);  // the title's leading blanks
  for (const auto& t : testing::kStartScreenTexts)
    e.Put(t.col, t.row, t.text, static_cast<uint8_t>(t.fg));
  return e;
}

void ExpectScreen(const console::Screen& s, const Expected& e) {
  int mismatches = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const Cell& want = e.cells[(row - 1) * 80 + (col - 1)];
      if (s.At(col, row) == want) continue;
      if (++mismatches > 10) return;
      ADD_FAILURE() << "cell " << col << "," << row << ": '" << s.At(col, row).ch << "'/"
                    << int(s.At(col, row).attr) << ", want '" << want.ch << "'/" << int(want.attr);
    }
}

TEST(BuildScreen, StartScreenCellByCell) {
  Session s;
  s.Run("");
  ASSERT_TRUE(s.ran_out);
  Expected e = StartScreen();
  // The status bar fills columns 1-79 in white on red and names the program.
  std::string bar = RowText(s.waiting, 25, 1, 79);
  EXPECT_EQ(bar.find("Vorlindex ver. " VORLINDEX_VERSION), bar.find_first_not_of(' ')) << bar;
  e.Put(1, 25, bar, testing::kStatusBarBg << 4 | testing::kStatusBarFg);
  ExpectScreen(s.waiting, e);
  EXPECT_EQ(s.waiting.CursorCol(), 2);
  EXPECT_EQ(s.waiting.CursorRow(), 16);
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m");
  EXPECT_EQ(s.program.builder().mirror_column(), 17);
  EXPECT_EQ(s.program.builder().last_colour(), 15);
}

// Items 1-5 through the picker's Q (last colour, nothing appended), 6 and 7
// directly: each label lands at E in white and the item's code alone is
// appended.
TEST(BuildScreen, ItemTableCodesAndLabels) {
  struct Case {
    std::string keys;
    std::string label;
    std::string code;
  } cases[] = {
      {"1q", "<TIME>", "$t"},    {"2Q", "<DATE>", "$d"},  {"3q", "<DIR>", "$p"},
      {"4q", "<VER>", "$v"},     {"5q", "<DRIVE>", "$n"}, {"6", "<CR/LF>", "$_"},
      {"7", "<CLEAR>", "$e[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Session s;
    s.Run(c.keys);
    EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m" + c.code);
    EXPECT_EQ(s.program.builder().mirror_column(), 17 + static_cast<int>(c.label.size()));
    EXPECT_EQ(RowText(s.waiting, 23, 17, 16 + c.label.size()), c.label);
    EXPECT_EQ(s.waiting.At(17, 23).attr, kWhite);
    EXPECT_EQ(RowText(s.waiting, 18), std::string(80, ' '));
  }
}

TEST(BuildScreen, WorkedExampleDriveInLightGreenThenLineBreak) {
  Session s;
  s.Run("5C6");
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[1;32m$n$_");
  EXPECT_EQ(RowText(s.waiting, 23, 17, 30), "<DRIVE><CR/LF>");
  for (int col = 17; col <= 30; ++col) EXPECT_EQ(s.waiting.At(col, 23).attr, kLightGreen) << col;
  EXPECT_EQ(s.program.builder().mirror_column(), 31);
}

TEST(BuildScreen, InvalidKeysChangeNothing) {
  for (std::string key : {"x", "Z", "0", "9", " ", "\r", "\x1b", "a"}) {
    SCOPED_TRACE(int(key[0]));
    Session s;
    s.Run(key);
    EXPECT_EQ(RowText(s.waiting, 18, 1, 36), "Invalid selection. Please try again.");
    EXPECT_EQ(s.waiting.At(1, 18).attr, kYellow);
    EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m");
    EXPECT_EQ(s.program.builder().mirror_column(), 17);
    EXPECT_EQ(s.waiting.CursorRow(), 16);
    EXPECT_EQ(RowText(s.waiting, 16), ">" + std::string(79, ' '));  // the key is not echoed
  }
}

TEST(BuildScreen, InvalidLineStaysForItemSixAndGoesWithThePicker) {
  Session stays;
  stays.Run("x6");
  EXPECT_EQ(RowText(stays.waiting, 18, 1, 7), "Invalid");
  EXPECT_EQ(RowText(stays.waiting, 23, 17, 23), "<CR/LF>");

  Session gone;
  gone.Run("x1a");
  EXPECT_EQ(RowText(gone.waiting, 18), std::string(80, ' '));
}

TEST(BuildScreen, ExtendedKeysCountAsTwoKeys) {
  // F1 (0, ';'): two invalid selections; the picker never opens.
  Session f1;
  f1.keys.Extended(59);
  f1.Run();
  EXPECT_EQ(RowText(f1.waiting, 18, 1, 7), "Invalid");
  EXPECT_EQ(f1.program.builder().prompt_codes(), "$e[0m");
  EXPECT_EQ(f1.display.presents, 3);  // one wait per key read, then the script's end

  // PgDn (0, 'Q'): an invalid selection, then Q opens the quit dialog.
  Session pgdn;
  pgdn.keys.Extended(81);
  pgdn.Run();
  EXPECT_EQ(RowText(pgdn.waiting, 10, 27, 52), "Update AUTOEXEC.BAT file? ");
  EXPECT_EQ(RowText(pgdn.waiting, 23, 1, 16), "Current Prompt: ");
}

TEST(BuildScreen, TypedAheadKeysAreUsedInOrder) {
  Session s;
  s.Run("1A2b");
  EXPECT_EQ(s.program.builder().prompt_codes(), "$e[0m$e[1;30m$t$e[1;31m$d");
  EXPECT_EQ(RowText(s.waiting, 23, 17, 28), "<TIME><DATE>");
  EXPECT_EQ(s.waiting.At(17, 23).attr, 0x08);
  EXPECT_EQ(s.waiting.At(23, 23).attr, 0x0C);
  EXPECT_EQ(s.program.builder().mirror_column(), 29);
}

TEST(BuildScreen, PromptIsCutAt255OnEveryAppend) {
  // 49 clear-screen items bring PRO from 5 to 250 characters.
  const std::string to250(49, '7');
  Session colour;
  colour.Run(to250 + "1a");
  EXPECT_EQ(colour.program.builder().prompt_codes().size(), 255u);
  EXPECT_EQ(colour.program.builder().prompt_codes().substr(245), "$e[2J$e[1;");  // nothing of "$t"
  EXPECT_EQ(colour.program.builder().mirror_column(), 17 + 49 * 7 + 6);          // E still grows
  EXPECT_EQ(colour.program.builder().last_colour(), 8);

  Session full;  // 255 already: a colour adds nothing but is still taken
  full.Run(to250 + "1a2b");
  EXPECT_EQ(full.program.builder().prompt_codes(), colour.program.builder().prompt_codes());
  EXPECT_EQ(full.program.builder().last_colour(), 12);
  EXPECT_EQ(full.waiting.At(1, 10).attr, 0x0C);  // <DATE>, where the picker left the cursor

  Session code;
  code.Run(to250 + "667");  // 254, then only "$" of "$e[2J"
  EXPECT_EQ(code.program.builder().prompt_codes().substr(245), "$e[2J$_$_$");
}

// E is never bounded; the cursor move takes its low 8 bits and ignores a
// column off the screen, so the label goes where the cursor stands.
TEST(BuildScreen, ReadablePromptPastColumn80) {
  struct Case {
    const char* name;
    std::string keys;
    int col, row;
    std::string text;
    uint8_t attr;
    int e;
  } cases[] = {
      // E = 80: the label starts in column 80 and wraps onto row 24.
      {"starts in column 80", std::string(9, '7') + "6", 80, 23, "<", kWhite, 87},
      {"wraps onto row 24", std::string(9, '7') + "6", 1, 24, "CR/LF>", kWhite, 87},
      // E = 87: item 6 writes at the cursor after ">" on row 16.
      {"after the selection prompt", std::string(10, '7') + "6", 1, 16, "><CR/LF>", kWhite, 94},
      // E = 87: the picker leaves the cursor at column 1 of row 10.
      {"after the picker", std::string(10, '7') + "1a", 1, 10, "<TIME>", 0x08, 93},
      // E = 262 and 269: their low 8 bits are columns 6 and 13 of row 23.
      {"low 8 bits", std::string(36, '7') + "6", 1, 23, "Curre<CLEAR><CR/LF>", kWhite, 276},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.Run(c.keys);
    ASSERT_TRUE(s.ran_out);
    EXPECT_EQ(RowText(s.waiting, c.row, c.col, c.col + c.text.size() - 1), c.text);
    EXPECT_EQ(s.waiting.At(c.col + c.text.size() - 1, c.row).attr, c.attr);
    EXPECT_EQ(s.program.builder().mirror_column(), c.e);
  }
}

TEST(BuildScreen, QuitEndsWithStatusZeroAndShowsNothingMore) {
  Session s;
  EXPECT_EQ(s.Run("qn"), 0);
  EXPECT_FALSE(s.ran_out);
  EXPECT_EQ(RowText(s.screen, 19, 1, 23), "File written:PRMPT.BAT!");
  EXPECT_EQ(RowText(s.screen, 1), std::string(80, ' '));
}

}  // namespace
}  // namespace vorlindex
