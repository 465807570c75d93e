// Standard output redirected while the user types at the terminal: the
// screen is drawn on the terminal all the same, and the final screen goes to
// standard output as text, as interactive filters do.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e_fixture.h"

namespace e2e {
namespace {

// The final screen of 3, C, Q, n as text.
std::string ClosingScreenText() {
  std::string text;
  for (int row = 1; row <= 22; ++row) text += row == 19 ? "File written:PRMPT.BAT!\n" : "\n";
  return text + "Current Prompt: <DIR>\n\n";
}

int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class RedirectedOutputTest : public VorlindexTest {
 protected:
  void SetUp() override {
    VorlindexTest::SetUp();
    s_.RedirectStdout(Path("screen.txt"));
  }
};

TEST_F(RedirectedOutputTest, DrawnOnTheTerminalAndPrintedAsText) {
  StartAndWaitForBuildScreen({"--quiet"});  // no report on the terminal after the end
  EXPECT_TRUE(ScreenMatches(s_, StartScreen()));
  TypeUntilText("3", 12, "A  ");
  TypeUntilText("c", 23, "<DIR>");
  EXPECT_EQ(ReadFile("screen.txt"), "") << "text before the end";
  EXPECT_EQ(QuitAndReadPrmpt(), PrmptBat("$e[0m$e[1;32m$p"));

  EXPECT_TRUE(TextAt(s_, 1, 19, "File written:PRMPT.BAT!", kMagenta));
  EXPECT_TRUE(TextAt(s_, 17, 23, "<DIR>", kLightGreen));
  EXPECT_EQ(s_.CursorRow(), 26);
  EXPECT_TRUE(TerminalRestored(s_));

  std::string text = ReadFile("screen.txt");
  EXPECT_TRUE(text.starts_with(ClosingScreenText())) << text;
  EXPECT_EQ(LineCount(text), 25);
  EXPECT_NE(text.find("Vorlindex ver. " VORLINDEX_VERSION), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "control sequences in the text";
  EXPECT_EQ(s_.Output().find("File written"), s_.Output().rfind("File written"))
      << "the text went to the terminal as well";
}

// A terminal that takes no control sequences keeps what it had: nothing is
// drawn, the final screen is text (here in the file).
TEST_F(RedirectedOutputTest, DumbTerminalIsNotDrawnOn) {
  env_["TERM"] = "dumb";
  Start({"--quiet"});  // no report on the terminal after the end
  // Typed once the keyboard is raw: else the terminal itself echoes them.
  // (Nothing is written to wake a wait for output: looked at in short steps.)
  for (int i = 0; i < 400 && !TerminalRaw(s_); ++i) s_.WaitQuiet(5, 10);
  ASSERT_TRUE(TerminalRaw(s_));
  s_.Send("3cqn");
  ExpectExit(0);
  EXPECT_EQ(s_.Output(), "") << "written to the terminal";
  EXPECT_TRUE(ReadFile("screen.txt").starts_with(ClosingScreenText()));
}

}  // namespace
}  // namespace e2e
