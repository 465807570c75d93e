// The editing mode (--edit) in the real program: Backspace takes back an
// item, row 24 shows the prompt as DOS does, Esc leaves without saving, the
// drive question asks again; and the status bar that follows the context.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_fixture.h"

namespace e2e {
namespace {

const std::string kPro = "$e[0m$e[1;32m$p";

class EditModeTest : public VorlindexTest {};

TEST_F(EditModeTest, BackspaceTakesBackAnItemBeforeItIsWritten) {
  StartAndWaitForBuildScreen({"--edit", "--quiet"});
  TypeUntilText("3", 12, "A  ");
  TypeUntilText("c", 23, "<DIR>");
  TypeUntilText("1", 12, "A  ");
  TypeUntilText("a", 23, "<DIR><TIME>");
  Type(
      keys::kBackspace, [&] { return s_.RowText(23).find("<TIME>") == std::string::npos; },
      "<TIME> taken back");
  EXPECT_TRUE(TextAt(s_, 17, 23, "<DIR> ", kLightGreen));
  EXPECT_EQ(QuitAndReadPrmpt("Q", "n"), PrmptBat(kPro));
  EXPECT_TRUE(TerminalRestored(s_));
}

TEST_F(EditModeTest, RowTwentyFourShowsThePromptAsDos) {
  StartAndWaitForBuildScreen({"--edit"});
  EXPECT_TRUE(TextAt(s_, 1, 24, "  As DOS shows: ", 7));
  TypeUntilText("3", 12, "A  ");
  TypeUntilText("c", 24, "C:\\");
  EXPECT_TRUE(TextAt(s_, 17, 24, "C:\\", kLightGreen, kBlack));
  EXPECT_EQ(s_.CursorCol(), 2);
  EXPECT_EQ(s_.CursorRow(), 16);
}

TEST_F(EditModeTest, EscThenYWritesNothing) {
  WriteFile("keep", "x");
  StartAndWaitForBuildScreen({"--edit"});
  TypeUntilText("3", 12, "A  ");
  TypeUntilText("c", 23, "<DIR>");
  TypeUntilText(keys::kEsc, 18, "Quit without saving? (y/N)");
  EXPECT_TRUE(TextAt(s_, 1, 18, "Quit without saving? (y/N)", kYellow));
  s_.Send("y");
  ExpectExit(0);
  // The screen says so, and how to get the prompt back from the history.
  EXPECT_TRUE(
      TextAt(s_, 1, 19, "No file written. vorlindex --resume brings the prompt back.", kYellow))
      << Dump();
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep"});
  EXPECT_TRUE(TerminalRestored(s_));
}

// Without the history nothing brings the prompt back, and nothing says so.
TEST_F(EditModeTest, EscThenYWithoutTheHistoryOnlySaysNothingWasWritten) {
  StartAndWaitForBuildScreen({"--edit", "--no-history"});
  TypeUntilText("3", 12, "A  ");
  TypeUntilText("c", 23, "<DIR>");
  TypeUntilText(keys::kEsc, 18, "Quit without saving? (y/N)");
  s_.Send("y");
  ExpectExit(0);
  EXPECT_TRUE(TextAt(s_, 1, 19, "No file written.", kYellow)) << Dump();
  EXPECT_EQ(s_.RowText(19).find("resume"), std::string::npos) << Dump();
}

TEST_F(EditModeTest, DriveQuestionAsksAgainAfterAWrongKey) {
  std::filesystem::create_directories(Path("c"));
  StartAndWaitForBuildScreen({"--edit", "--quiet", "--drive", "C=" + Path("c")});
  TypeUntilText("3", 12, "A  ");
  TypeUntilText("c", 23, "<DIR>");
  TypeUntilText("q", 10, "file?");
  TypeUntilText("y", 5, "Please specify the drive letter");
  EXPECT_TRUE(TextAt(s_, 1, 4, "Mapped drives: C", kWhite));
  TypeUntilText("d", 6, "\"d\" is no mapped drive");
  EXPECT_EQ(s_.CursorCol(), 59);
  EXPECT_EQ(s_.CursorRow(), 5);
  s_.Send("C");
  ExpectExit(0);
  EXPECT_EQ(ReadFile("c/AUTOEXEC.BAT"),
            AutoexecBlock(kPro) +
                "rem New autoexec.bat file created by Vorlindex ver. " VORLINDEX_VERSION "!\r\n");
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat(kPro));
}

// Every run: the status bar says what the keys do where the user is.
TEST_F(EditModeTest, StatusBarFollowsTheContext) {
  StartAndWaitForBuildScreen();
  EXPECT_TRUE(TextAt(s_, 26, 25, "Keys 1-8 add an item", kWhite, kRed));
  TypeUntilText("8", 25, "A-H pick the colour, Q the colour used last");
  TypeUntilText("a", 25, "Enter ends the text");
  EXPECT_EQ(s_.CursorCol(), 12);
  EXPECT_EQ(s_.CursorRow(), 10);
  TypeUntilText("x\r", 25, "Keys 1-8 add an item");
  TypeUntilText("q", 25, "Y updates AUTOEXEC.BAT");
  EXPECT_TRUE(TextAt(s_, 26, 25, "Y updates AUTOEXEC.BAT", kWhite, kRed));
  EXPECT_EQ(s_.CursorCol(), 53);
  EXPECT_EQ(s_.CursorRow(), 10);
  s_.Send("n");
  ExpectExit(0);
}

}  // namespace
}  // namespace e2e
