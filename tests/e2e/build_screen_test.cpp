// The build screen and the item loop as the real terminal shows them.
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace e2e {
namespace {

class StartScreenTest : public VorlindexTest, public ::testing::WithParamInterface<ColourMode> {};

TEST_P(StartScreenTest, EveryCellAsLaidOut) {
  StartAndWaitForBuildScreen({}, GetParam());
  EXPECT_TRUE(ScreenMatches(s_, StartScreen(), GetParam()));
  EXPECT_NE(s_.RowText(25).find("Vorlindex ver. " VORLINDEX_VERSION), std::string::npos)
      << s_.RowText(25);
  EXPECT_EQ(s_.CursorCol(), 2);
  EXPECT_EQ(s_.CursorRow(), 16);
  EXPECT_TRUE(s_.CursorVisible());
  EXPECT_FALSE(s_.AltScreen()) << "the final screen must stay visible after exit";
  EXPECT_TRUE(TerminalRaw(s_));
}

INSTANTIATE_TEST_SUITE_P(ColourModes, StartScreenTest,
                         ::testing::Values(ColourMode::k16, ColourMode::kTrueColour,
                                           ColourMode::kLinux),
                         [](const auto& param_info) { return ModeName(param_info.param); });

TEST_F(VorlindexTest, LargerTerminalShowsTheScreenAtTheTopLeft) {
  StartAndWaitForBuildScreen({}, ColourMode::k16, {100, 30});
  EXPECT_TRUE(ScreenMatches(s_, StartScreen()));
  // Beyond the screen the terminal keeps its own colours.
  for (int row = 1; row <= 30; ++row) {
    for (int col = (row <= 25 ? 81 : 1); col <= 100; ++col) {
      ASSERT_EQ(s_.Cell(col, row).glyph, " ") << "col " << col << " row " << row;
      ASSERT_EQ(s_.Cell(col, row).bg, kNoColour) << "col " << col << " row " << row;
    }
  }
}

// The first screen costs about what its glyphs do: the black blanks are
// drawn by the terminal's erase (xterm's paints the background set), not
// sent one by one. The allowance: a fifth more than the glyphs, and for each
// row a cursor move, a colour change and, on a terminal larger than the
// screen, the erase of its 80 columns.
// The parameter: the terminal's rows (and 80 or 100 columns).
class FirstScreenTest : public VorlindexTest, public ::testing::WithParamInterface<int> {};

TEST_P(FirstScreenTest, CostsLittleMoreThanItsGlyphs) {
  const Size size = GetParam() == 25 ? Size{80, 25} : Size{100, GetParam()};
  StartAndWaitForBuildScreen({}, ColourMode::k16, size);
  EXPECT_TRUE(ScreenMatches(s_, StartScreen()));
  std::size_t glyphs = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const ScreenCell cell = s_.Cell(col, row);
      if (cell.glyph != " " || cell.bg != kBlack) glyphs += cell.glyph.size();
    }
  const std::size_t per_row = size.rows == 25 ? 16 : 16 + 10;
  EXPECT_LE(s_.Output().size(), glyphs + glyphs / 5 + 25 * per_row) << glyphs << " bytes of glyphs";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstScreenTest, ::testing::Values(25, 30),
                         [](const auto& param_info) {
                           return param_info.param == 25 ? std::string("Exactly80x25")
                                                         : std::string("Larger100x30");
                         });

TEST_F(VorlindexTest, TooSmallTerminalIsRefusedBeforeDrawing) {
  Start({}, ColourMode::k16, {79, 25});
  ExpectExit(1);
  EXPECT_EQ(s_.ScreenText().find("Build Screen"), std::string::npos) << Dump();
  EXPECT_NE(s_.ScreenText().find_first_not_of(" \n"), std::string::npos)
      << "no message for the user";
  EXPECT_TRUE(TerminalRestored(s_));
}

// Items that take a colour: the label at column 17 of row 23 in the colour
// picked, the work area blank again, and PRO (seen through PRMPT.BAT) with
// the colour code before the item's code.
struct ItemCase {
  const char* name;
  std::string item, colour_key;
  std::string label;
  int colour;
  std::string pro;
};
void PrintTo(const ItemCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemAndColourTest : public VorlindexTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemAndColourTest, LabelColourAndPrompt) {
  const ItemCase& c = GetParam();
  StartAndWaitForBuildScreen();
  TypeUntilText(c.item, 12, "A  ");
  TypeUntilText(c.colour_key, 23, c.label);
  ExpectedScreen want = StartScreen();
  want.Put(17, 23, c.label, c.colour);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(s_.CursorCol(), 2);
  EXPECT_EQ(s_.CursorRow(), 16);

  EXPECT_EQ(QuitAndReadPrmpt(), PrmptBat("$e[0m" + c.pro));
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemAndColourTest,
    ::testing::Values(ItemCase{"TimeDarkGrey", "1", "A", "<TIME>", kDarkGrey, "$e[1;30m$t"},
                      ItemCase{"DateLightRed", "2", "b", "<DATE>", kLightRed, "$e[1;31m$d"},
                      ItemCase{"DirLightGreen", "3", "C", "<DIR>", kLightGreen, "$e[1;32m$p"},
                      ItemCase{"VersionYellow", "4", "d", "<VER>", kYellow, "$e[1;33m$v"},
                      ItemCase{"DriveLightBlue", "5", "E", "<DRIVE>", kLightBlue, "$e[1;34m$n"},
                      ItemCase{"TimeLightMagenta", "1", "f", "<TIME>", kLightMagenta, "$e[1;35m$t"},
                      ItemCase{"DateLightCyan", "2", "G", "<DATE>", kLightCyan, "$e[1;36m$d"},
                      ItemCase{"DirWhite", "3", "h", "<DIR>", kWhite, "$e[1;37m$p"},
                      ItemCase{"LastColourBeforeAnyIsWhite", "4", "Q", "<VER>", kWhite, "$v"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Items 6 and 7 write their labels in the colour picked last, white before
// any; the quit key in either case.
struct LastColourCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;  // keys, then the text they show
  std::string mirror;
  int colour;
  std::string quit_key, answer, pro;
};

void PrintTo(const LastColourCase& c, std::ostream* os) {
  *os << c.name;
}

class LastColourTest : public VorlindexTest,
                       public ::testing::WithParamInterface<LastColourCase> {};

TEST_P(LastColourTest, LabelsAndPrmptBat) {
  const LastColourCase& c = GetParam();
  StartAndWaitForBuildScreen();
  for (const auto& [keys, shown] : c.steps) TypeUntilText(keys, shown == "A  " ? 12 : 23, shown);
  ExpectedScreen want = StartScreen();
  want.Put(17, 23, c.mirror, c.colour);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(QuitAndReadPrmpt(c.quit_key, c.answer), PrmptBat(c.pro));
}

INSTANTIATE_TEST_SUITE_P(
    Items, LastColourTest,
    ::testing::Values(LastColourCase{"DriveThenLineBreakShareTheColourPicked",
                                     {{"5", "A  "}, {"C", "<DRIVE>"}, {"6", "<CR/LF>"}},
                                     "<DRIVE><CR/LF>",
                                     kLightGreen,
                                     "Q",
                                     "N",
                                     "$e[0m$e[1;32m$n$_"},
                      LastColourCase{"ItemsWithoutPickerBeforeAnyColourAreWhite",
                                     {{"6", "<CR/LF>"}, {"7", "<CLEAR>"}},
                                     "<CR/LF><CLEAR>",
                                     kWhite,
                                     "q",
                                     "n",
                                     "$e[0m$_$e[2J"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(VorlindexTest, TypedAheadKeysAreTakenInOrder) {
  StartAndWaitForBuildScreen();
  TypeUntilText("1A6", 23, "<TIME><CR/LF>");
  EXPECT_TRUE(TextAt(s_, 17, 23, "<TIME><CR/LF>", kDarkGrey));
}

TEST_F(VorlindexTest, InvalidSelectionStaysUntilThePickerDraws) {
  StartAndWaitForBuildScreen();
  TypeUntilText("x", 18, "Invalid selection.");
  TypeUntilText("6", 23, "<CR/LF>");
  ExpectedScreen want = StartScreen();
  want.Put(1, 18, "Invalid selection. Please try again.", kYellow);
  want.Put(17, 23, "<CR/LF>", kWhite);
  EXPECT_TRUE(ScreenMatches(s_, want));

  TypeUntilText("1", 12, "A  ");
  TypeUntilText("b", 23, "<TIME>");
  want = StartScreen();
  want.Put(17, 23, "<CR/LF>", kWhite);
  want.Put(24, 23, "<TIME>", kLightRed);
  EXPECT_TRUE(ScreenMatches(s_, want));
}

// Extended keys arrive as 0 and a scan code, each taken as a key of its own:
// Page Down is an invalid selection, then "Q"; F1 two invalid selections.
struct ExtendedKeyCase {
  const char* name;
  std::string bytes;
  bool quits;
};
void PrintTo(const ExtendedKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class ItemLoopExtendedKeyTest : public VorlindexTest,
                                public ::testing::WithParamInterface<ExtendedKeyCase> {};

TEST_P(ItemLoopExtendedKeyTest, ActsAsTwoKeys) {
  StartAndWaitForBuildScreen();
  if (GetParam().quits) {
    EXPECT_EQ(QuitAndReadPrmpt(GetParam().bytes), PrmptBat("$e[0m"));
    return;
  }
  TypeUntilText(GetParam().bytes, 18, "Invalid selection. Please try again.");
  // Nothing else happened, and the loop still takes keys.
  TypeUntilText("6", 23, "<CR/LF>");
  ExpectedScreen want = StartScreen();
  want.Put(1, 18, "Invalid selection. Please try again.", kYellow);
  want.Put(17, 23, "<CR/LF>", kWhite);
  EXPECT_TRUE(ScreenMatches(s_, want));
}

INSTANTIATE_TEST_SUITE_P(Terminals, ItemLoopExtendedKeyTest,
                         ::testing::Values(ExtendedKeyCase{"PgDn", "\x1b[6~", true},
                                           ExtendedKeyCase{"F1Xterm", "\x1bOP", false},
                                           ExtendedKeyCase{"F1Rxvt", "\x1b[11~", false},
                                           ExtendedKeyCase{"F1LinuxConsole", "\x1b[[A", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace e2e
