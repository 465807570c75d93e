// Checks of the harness itself against a plain shell, so that a fault in the
// terminal reading cannot pass for a correct program.
#include <gtest/gtest.h>
#include <signal.h>

#include "pty_session.h"

namespace e2e {
namespace {

const std::map<std::string, std::string> kEnv = {{"TERM", "xterm-256color"},
                                                 {"PATH", "/usr/bin:/bin"}};

TEST(Harness, ReadsGlyphsAndSixteenColours) {
  PtySession s;
  ASSERT_TRUE(s.Start(
      {"/bin/sh", "-c", "printf '\\033[2;3H\\033[91;44mA\\033[0;33;41m\\342\\226\\210'; exit 7"},
      kEnv, {80, 25}, "/"))
      << s.Error();
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.ExitCode(), 7);
  ScreenCell a = s.Cell(3, 2);
  EXPECT_EQ(a.glyph, "A");
  EXPECT_EQ(a.fg, 12);  // ANSI bright red is DOS light red
  EXPECT_EQ(a.bg, 1);   // ANSI blue is DOS blue
  ScreenCell b = s.Cell(4, 2);
  EXPECT_EQ(b.glyph, "\u2588");
  EXPECT_EQ(b.fg, 6);  // ANSI yellow is DOS brown
  EXPECT_EQ(b.bg, 4);
  EXPECT_EQ(s.Cell(5, 2).fg, kNoColour);  // never written: the terminal's default
}

TEST(Harness, ReadsTrueColourThroughTheVgaPalette) {
  PtySession s;
  ASSERT_TRUE(
      s.Start({"/bin/sh", "-c", "printf '\\033[38;2;170;85;0;48;2;85;255;255mX\\033[38;2;1;2;3mY'"},
              kEnv, {80, 25}, "/"));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.Cell(1, 1).fg, 6);
  EXPECT_EQ(s.Cell(1, 1).bg, 11);
  EXPECT_TRUE(s.Cell(1, 1).fg_rgb);
  EXPECT_EQ(s.Cell(2, 1).fg, kNoColour);
}

TEST(Harness, InterruptKeyReachesTheForegroundJob) {
  PtySession s;
  ASSERT_TRUE(s.Start({"/bin/sh", "-c", "printf ready; read x"}, kEnv, {80, 25}, "/"));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  ASSERT_TRUE(s.Send("\x03"));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.TermSignal(), SIGINT) << s.DescribeStatus();
}

TEST(Harness, ResizeIsSeenByTheProgram) {
  PtySession s;
  ASSERT_TRUE(
      s.Start({"/bin/sh", "-c",
               "trap 'stty size; exit 0' WINCH; printf ready; while :; do sleep 0.01; done"},
              kEnv, {80, 25}, "/"));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  ASSERT_TRUE(s.Resize(60, 20));
  ASSERT_TRUE(s.WaitExit());
  EXPECT_NE(s.ScreenText().find("20 60"), std::string::npos) << s.ScreenText();
}

TEST(Harness, HungProgramTimesOutInsteadOfHanging) {
  PtySession s;
  ASSERT_TRUE(s.Start({"/bin/sh", "-c", "read x"}, kEnv, {80, 25}, "/"));
  EXPECT_FALSE(s.WaitExit(200));
  EXPECT_FALSE(s.WaitForText(1, "never", 100));
}

TEST(Harness, TerminalModesOutliveTheProgram) {
  PtySession s;
  ASSERT_TRUE(s.Start({"/bin/sh", "-c", "stty -echo -icanon"}, kEnv, {80, 25}, "/"));
  ASSERT_TRUE(s.WaitExit());
  struct termios modes {};
  ASSERT_TRUE(s.TerminalModes(&modes));
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u);
}

TEST(Harness, SeesTheProgramStopAndContinue) {
  PtySession s;
  ASSERT_TRUE(s.Start({"/bin/sh", "-c", "printf ready; read x; printf back"}, kEnv, {80, 25}, "/"));
  ASSERT_TRUE(s.WaitForText(1, "ready"));
  ASSERT_TRUE(s.Signal(SIGSTOP));
  EXPECT_TRUE(s.WaitStopped());
  ASSERT_TRUE(s.Signal(SIGCONT));
  ASSERT_TRUE(s.Send("\r"));
  EXPECT_TRUE(s.WaitForText(2, "back"));
}

}  // namespace
}  // namespace e2e
