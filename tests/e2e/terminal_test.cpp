// Living in a real terminal: resizes, suspend and resume, and what is sent
// after a key.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "e2e_fixture.h"

namespace e2e {
namespace {

bool ShowsBuildScreen(const PtySession& s) {
  return s.RowText(1).find("Build Screen") != std::string::npos;
}

TEST_F(VorlindexTest, TooSmallWindowShowsANoticeAndKeepsTypedKeys) {
  // No report after the end: the final screen is checked as left.
  StartAndWaitForBuildScreen({"--quiet"});
  ASSERT_TRUE(s_.Resize(60, 20));
  ASSERT_TRUE(s_.WaitFor([&] {
    return !ShowsBuildScreen(s_) && s_.ScreenText().find_first_not_of(" \n") != std::string::npos;
  })) << Dump();
  std::string notice = s_.ScreenText();
  EXPECT_EQ(notice.find("Current Prompt"), std::string::npos) << "no notice:\n" << notice;

  // Back to full size: exactly the screen as it was.
  ASSERT_TRUE(s_.Resize(kWindow.cols, kWindow.rows));
  ASSERT_TRUE(s_.WaitFor([&] { return ShowsBuildScreen(s_); })) << Dump();
  EXPECT_TRUE(ScreenMatches(s_, StartScreen()));
  EXPECT_EQ(s_.CursorCol(), 2);
  EXPECT_EQ(s_.CursorRow(), 16);

  // Keys typed while the window is too small wait, in order: even a whole
  // quit is held until the window is large enough again.
  ASSERT_TRUE(s_.Resize(79, 25));
  ASSERT_TRUE(s_.WaitFor([&] { return !ShowsBuildScreen(s_); })) << Dump();
  s_.Send("3cqn");
  s_.WaitQuiet(150);
  ASSERT_FALSE(s_.Exited()) << "keys were acted on behind the notice: " << s_.DescribeStatus();
  EXPECT_FALSE(ShowsBuildScreen(s_)) << Dump();
  EXPECT_FALSE(Exists("PRMPT.BAT"));
  ASSERT_TRUE(s_.Resize(kWindow.cols, kWindow.rows));
  ExpectExit(0);
  EXPECT_TRUE(TextAt(s_, 1, 19, "File written:PRMPT.BAT!", kMagenta));
  EXPECT_TRUE(TextAt(s_, 1, 23, "Current Prompt: <DIR>", kLightGreen));
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat("$e[0m$e[1;32m$p"));
}

// A window smaller than the screen at the start is asked to grow: where the
// terminal honours the request the screen is drawn, neither dimension
// shrunk; where it ignores it (tmux, the Linux console) the program says
// how to get 25 rows, and ends.
struct SmallWindowCase {
  const char* name;
  Size size;
  bool honoured;
  Size grown;  // the size asked for
};
void PrintTo(const SmallWindowCase& c, std::ostream* os) {
  *os << c.name;
}
class SmallWindowTest : public VorlindexTest,
                        public testing::WithParamInterface<SmallWindowCase> {};

TEST_P(SmallWindowTest, IsAskedToGrowAndRefusedOnlyIfItDoesNot) {
  const SmallWindowCase& c = GetParam();
  s_.HonourResizeRequests(c.honoured);
  Start({"--quiet"}, ColourMode::k16, c.size);
  if (c.honoured) {
    ASSERT_TRUE(s_.WaitFor([&] { return ShowsBuildScreen(s_); })) << Dump();
    EXPECT_EQ(s_.CurrentSize().cols, c.grown.cols);
    EXPECT_EQ(s_.CurrentSize().rows, c.grown.rows);
    EXPECT_TRUE(ScreenMatches(s_, StartScreen()));
    s_.Send("qn");
    ExpectExit(0);
  } else {
    ExpectExit(1);
    const std::string& out = s_.Output();
    EXPECT_NE(out.find("terminal too small: 80x25 needed, this one is " +
                       std::to_string(c.size.cols) + "x" + std::to_string(c.size.rows)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("xterm -geometry 80x25"), std::string::npos) << out;
    EXPECT_NE(out.find("tmux set status off"), std::string::npos) << out;
    EXPECT_FALSE(ShowsBuildScreen(s_)) << Dump();
    EXPECT_FALSE(Exists("PRMPT.BAT"));
  }
  EXPECT_EQ(s_.ResizeRequests(), 1);
  const std::string ask =
      "\x1b[8;" + std::to_string(c.grown.rows) + ";" + std::to_string(c.grown.cols) + "t";
  EXPECT_NE(s_.Output().find(ask), std::string::npos) << "no request for " << ask.substr(1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallWindowTest,
    testing::Values(SmallWindowCase{"XtermDefault80x24Grows", {80, 24}, true, {80, 25}},
                    SmallWindowCase{"Wide132x24GrowsInHeightOnly", {132, 24}, true, {132, 25}},
                    SmallWindowCase{"Narrow60x30GrowsInWidthOnly", {60, 30}, true, {80, 30}},
                    SmallWindowCase{"TmuxIgnores80x24", {80, 24}, false, {80, 25}},
                    SmallWindowCase{"Ignores79x25", {79, 25}, false, {80, 25}}),
    [](const testing::TestParamInfo<SmallWindowCase>& p) { return p.param.name; });

TEST_F(VorlindexTest, ResizeRedrawsTheWholeScreenFromTheModel) {
  StartAndWaitForBuildScreen();
  TypeUntilText("2", 12, "A  ");
  // Garbage on the terminal that the program did not write.
  s_.Scribble("\x1b[H\x1b[0;45m\x1b[2Jgarbage");
  ASSERT_TRUE(s_.Resize(90, 30));
  Type(
      "", [&] { return s_.RowText(12).rfind("A  ", 0) == 0 && s_.Cell(1, 1).bg == kBlack; },
      "the redraw");
  TypeUntilText("g", 23, "<DATE>");
  ExpectedScreen want = StartScreen();
  want.Put(17, 23, "<DATE>", kLightCyan);
  EXPECT_TRUE(ScreenMatches(s_, want));
}

// In a window of just 25 rows, where the line end below the screen scrolls
// and a terminal fills the new line with the colours still set.
TEST_F(VorlindexTest, SuspendRestoresTheTerminalAndResumeRedraws) {
  constexpr int kRows = 25;
  StartAndWaitForBuildScreen({}, ColourMode::k16, {80, kRows});
  TypeUntilText("6", 23, "<CR/LF>");
  ASSERT_TRUE(s_.Signal(SIGTSTP));
  ASSERT_TRUE(s_.WaitStopped()) << "did not stop (" << s_.DescribeStatus() << ")";
  s_.WaitQuiet();
  EXPECT_TRUE(TerminalRestored(s_));
  // The shell's "Stopped" line and prompt come below the screen, on a line
  // in the terminal's own colours; the screen above stays whole.
  EXPECT_EQ(s_.CursorCol(), 1);
  EXPECT_EQ(s_.CursorRow(), kRows);
  const int scrolled = 1;
  EXPECT_TRUE(TextAt(s_, 17, 23 - scrolled, "<CR/LF>", kWhite)) << Dump();
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(s_.Cell(col, s_.CursorRow()).bg, kNoColour) << "col " << col;

  // The shell uses the terminal meanwhile.
  s_.Scribble("[1]+  Stopped\r\n$ fg\r\n");
  ASSERT_TRUE(s_.Signal(SIGCONT));
  Type(
      "", [&] { return ShowsBuildScreen(s_) && TerminalRaw(s_); }, "the redraw after SIGCONT");
  ExpectedScreen want = StartScreen();
  want.Put(17, 23, "<CR/LF>", kWhite);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(s_.CursorCol(), 2);
  EXPECT_EQ(s_.CursorRow(), 16);

  // The session goes on where it was.
  TypeUntilText("7", 23, "<CR/LF><CLEAR>");
  EXPECT_EQ(QuitAndReadPrmpt(), PrmptBat("$e[0m$_$e[2J"));
  EXPECT_TRUE(TerminalRestored(s_));
}

// Signals in an order no shell would send them: a resume that was never
// stopped, a storm of resizes through sizes too small and large enough, a
// suspend while the size notice shows. Afterwards the screen is exactly the
// model again and the keys typed meanwhile are used in order.
TEST_F(VorlindexTest, AnyOrderOfSignalsEndsInTheSameScreen) {
  StartAndWaitForBuildScreen();
  TypeUntilText("6", 23, "<CR/LF>");
  ASSERT_TRUE(s_.Signal(SIGCONT));
  const std::pair<int, int> sizes[] = {{60, 20}, {80, 25}, {100, 30}, {79, 25}, {80, 24}};
  for (int i = 0; i < 20; ++i) {
    auto [cols, rows] = sizes[i % std::size(sizes)];
    ASSERT_TRUE(s_.Resize(cols, rows));
    ASSERT_TRUE(s_.Signal(SIGWINCH));
  }
  ASSERT_TRUE(s_.Resize(70, 20));
  ASSERT_TRUE(s_.WaitFor([&] { return !ShowsBuildScreen(s_); })) << Dump();
  ASSERT_TRUE(s_.Signal(SIGTSTP));
  ASSERT_TRUE(s_.WaitStopped()) << s_.DescribeStatus();
  ASSERT_TRUE(s_.Signal(SIGCONT));
  ASSERT_TRUE(s_.WaitFor([&] { return TerminalRaw(s_); }));
  s_.Send("7");
  s_.WaitQuiet(100);
  EXPECT_FALSE(ShowsBuildScreen(s_)) << "drawn into a window that is too small:\n" << Dump();

  ASSERT_TRUE(s_.Resize(kWindow.cols, kWindow.rows));
  ASSERT_TRUE(s_.WaitForText(23, "<CR/LF><CLEAR>")) << Dump();
  s_.WaitQuiet();
  ExpectedScreen want = StartScreen();
  want.Put(17, 23, "<CR/LF><CLEAR>", kWhite);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(s_.CursorCol(), 2);
  EXPECT_EQ(s_.CursorRow(), 16);
  s_.Send(keys::kCtrlC);
  ExpectExit(1);
  EXPECT_TRUE(TerminalRestored(s_));
}

// After a key only the cells that changed are sent, with few cursor moves
// and colour changes. The bound is derived from the cells that changed: their
// glyphs' bytes, a cursor move per run of changed cells on a row, a colour
// change wherever the colour differs from the cell before in the run, and a
// fixed allowance for parking the cursor afterwards. Sending unchanged cells
// again (a redraw of the screen or of whole rows, blanks that only change an
// invisible foreground) exceeds it.
struct OutputCase {
  const char* name;
  std::string setup;  // keys first, not counted
  std::string key;
};
void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputSizeTest : public VorlindexTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputSizeTest, OnlyChangedCellsAreSent) {
  constexpr size_t kMoveBytes = 8;     // ESC [ rr ; cc H
  constexpr size_t kColourBytes = 12;  // ESC [ 0 ; 9x ; 4x m
  constexpr size_t kFixedBytes = 40;   // cursor parked, cursor hidden/shown
  const OutputCase& c = GetParam();
  StartAndWaitForBuildScreen();
  if (!c.setup.empty()) {
    s_.Send(c.setup);
    s_.WaitQuiet(100);
  }
  std::vector<ScreenCell> before;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) before.push_back(s_.Cell(col, row));
  size_t mark = s_.Mark();
  s_.Send(c.key);
  ASSERT_TRUE(s_.WaitFor([&] { return s_.Mark() > mark; })) << "no output at all";
  s_.WaitQuiet(100);

  size_t changed = 0, bound = kFixedBytes;
  for (int row = 1; row <= 25; ++row) {
    bool in_run = false;
    int fg = kNoColour, bg = kNoColour;
    for (int col = 1; col <= 80; ++col) {
      const ScreenCell& old = before[(row - 1) * 80 + (col - 1)];
      ScreenCell now = s_.Cell(col, row);
      // What the user sees: a blank's foreground does not show.
      bool blank = now.glyph == " " && old.glyph == " ";
      if (now.glyph == old.glyph && now.bg == old.bg && (blank || now.fg == old.fg)) {
        in_run = false;
        continue;
      }
      ++changed;
      bound += now.glyph.size();
      if (!in_run) bound += kMoveBytes;
      if (!in_run || now.fg != fg || now.bg != bg) bound += kColourBytes;
      in_run = true;
      fg = now.fg;
      bg = now.bg;
    }
  }
  ASSERT_GT(changed, 0u) << "the key changed nothing visible";
  size_t sent = s_.Since(mark).size();
  EXPECT_LE(sent, bound) << changed << " cells changed, " << sent << " bytes sent";
}

INSTANTIATE_TEST_SUITE_P(Keys, OutputSizeTest,
                         ::testing::Values(OutputCase{"LabelInLastColour", "", "6"},
                                           OutputCase{"InvalidSelectionLine", "", "x"},
                                           OutputCase{"OneEchoedCharacter", "8c", "a"},
                                           OutputCase{"ColourPicked", "1", "b"},
                                           OutputCase{"BreakInLineEditor", "8cab", keys::kCtrlC}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Bytes that form no key a terminal sends, broken UTF-8, control strings:
// nothing crashes, nothing sticks, the next key is taken as usual. (None of
// the bytes is an item key, so the loop stays where it is.)
TEST_F(VorlindexTest, BadInputNeverCrashesOrSticks) {
  StartAndWaitForBuildScreen();
  const std::string garbage[] = {
      std::string("\x00\x00", 2),
      "\x1b[",
      "\x1b[999999999999999999999Z",
      "\xff\xfe\xc3",
      "\x1b\x1b\x1b",
      "\x1bO",
      "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0~",
      "\x1b]0;title\x07",
      "\x1b[?9999h",
      "\x9b",
      "\xe2\x96\x88",
      "\x1b[M   ",
      "\x7f\x7f",
  };
  for (const std::string& bytes : garbage) s_.Send(bytes);
  // Past the wait for an escape sequence's next byte.
  s_.WaitQuiet(150);
  ASSERT_FALSE(s_.Exited()) << s_.DescribeStatus();
  TypeUntilText("6", 23, "<CR/LF>");
  EXPECT_TRUE(TextAt(s_, 17, 23, "<CR/LF>", kWhite));
  s_.Send(keys::kCtrlC);
  ExpectExit(1);
  EXPECT_TRUE(TerminalRestored(s_));
}

}  // namespace
}  // namespace e2e
