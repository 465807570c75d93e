// Quitting: the quit and drive dialogs, AUTOEXEC.BAT on a mapped drive,
// PRMPT.BAT in the current directory, and the closing screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_fixture.h"

namespace e2e {
namespace {

const std::string kNewAutoexecLine =
    "rem New autoexec.bat file created by Vorlindex ver. " VORLINDEX_VERSION "!\r\n";

// Rows 1-22 blank, rows 23-25 of the build screen kept.
ExpectedScreen Cleared(const std::string& readable_prompt = "", int colour = kWhite) {
  ExpectedScreen e = StartScreen();
  for (int row = 1; row <= 22; ++row) e.Blank(row, 1, 80);
  e.Put(17, 23, readable_prompt, colour);
  return e;
}

ExpectedScreen ClosingScreen(const std::string& readable_prompt = "", int colour = kWhite) {
  ExpectedScreen e = Cleared(readable_prompt, colour);
  e.Put(1, 19, "File written:PRMPT.BAT!", kMagenta);
  return e;
}

// Error:N alone at the top left of a cleared screen.
class QuitTest : public VorlindexTest {
 protected:
  void QuitDialog() { TypeUntilText("q", 10, "Update AUTOEXEC.BAT file?"); }
  void MapDriveC() {
    std::filesystem::create_directories(Path("c"));
    drive_ = {"--drive", "C=" + Path("c")};
  }
  std::vector<std::string> drive_;
};

TEST_F(QuitTest, DeclinedWritesOnlyPrmptBat) {
  // No report after the end: the closing screen is checked as left.
  StartAndWaitForBuildScreen({"--quiet"});
  QuitDialog();
  ExpectedScreen want = Cleared();
  want.Put(27, 10, "Update ", kYellow);
  want.Put(34, 10, "AUTOEXEC.BAT ", kLightCyan);
  want.Put(47, 10, "file? ", kYellow);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(s_.CursorCol(), 53);
  EXPECT_EQ(s_.CursorRow(), 10);

  s_.Send("n");
  ExpectExit(0);
  EXPECT_TRUE(ScreenMatches(s_, ClosingScreen()));
  // Left on the line below the screen, for the shell's prompt.
  EXPECT_EQ(s_.CursorCol(), 1);
  EXPECT_EQ(s_.CursorRow(), 26);
  EXPECT_EQ(s_.RowText(26), std::string(80, ' ')) << "nothing said after a normal end";
  std::string prmpt = ReadFile("PRMPT.BAT");
  EXPECT_EQ(prmpt, PrmptBat("$e[0m"));
  EXPECT_EQ(prmpt.size(), 90u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"PRMPT.BAT"});
  EXPECT_TRUE(TerminalRestored(s_));
}

TEST_F(QuitTest, ExistingPrmptBatIsReplacedUnderItsName) {
  WriteFile("Prmpt.bat", std::string(500, 'x') + "\r\n");
  StartAndWaitForBuildScreen();
  QuitDialog();
  s_.Send(keys::kEnter);  // any key but y declines
  ExpectExit(0);
  EXPECT_EQ(ReadFile("Prmpt.bat"), PrmptBat("$e[0m"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"Prmpt.bat"});
}

// At the end the cursor goes to the line below the screen, so that the
// shell's prompt comes after the final screen instead of into it. A window
// of just 25 rows scrolls by one line for it.
class FinalCursorTest : public QuitTest, public ::testing::WithParamInterface<int> {};

TEST_P(FinalCursorTest, ShellPromptGoesBelowTheFinalScreen) {
  const int rows = GetParam();
  // No report after the end: the shell's prompt comes right below.
  StartAndWaitForBuildScreen({"--quiet"}, ColourMode::k16, {80, rows});
  TypeUntilText("6", 23, "<CR/LF>");
  QuitDialog();
  s_.Send("n");
  ExpectExit(0);
  const int scrolled = rows == 25 ? 1 : 0;
  ExpectedScreen closing = ClosingScreen("<CR/LF>");
  for (int row = 1 + scrolled; row <= 25; ++row) {
    int shown = row - scrolled;
    for (int col = 1; col <= 80; ++col) {
      const ExpectedScreen::Cell& want = closing.At(col, row);
      ScreenCell got = s_.Cell(col, shown);
      if (want.glyph) {
        EXPECT_EQ(got.glyph, *want.glyph) << "col " << col << " row " << shown;
      }
      EXPECT_EQ(got.bg, want.bg) << "col " << col << " row " << shown;
    }
  }
  EXPECT_TRUE(TextAt(s_, 1, 19 - scrolled, "File written:PRMPT.BAT!", kMagenta));
  EXPECT_TRUE(TextAt(s_, 1, 23 - scrolled, "Current Prompt: ", kLightGreen));
  EXPECT_TRUE(TextAt(s_, 17, 23 - scrolled, "<CR/LF>", kWhite));
  EXPECT_EQ(s_.CursorCol(), 1);
  EXPECT_EQ(s_.CursorRow(), 26 - scrolled);
  EXPECT_EQ(s_.RowText(26 - scrolled), std::string(80, ' '));
  // The line the shell gets is in the terminal's own colours: no bar of
  // DOS black scrolled in with it.
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(s_.Cell(col, 26 - scrolled).bg, kNoColour) << "col " << col;
  // The final bytes: every attribute reset before the line end (which
  // scrolls a 25-row window), then the modes given back.
  const std::string& out = s_.Output();
  const std::size_t reset = out.rfind("\x1b[0m\x1b[25;1H");
  ASSERT_NE(reset, std::string::npos) << "no reset before the line end";
  EXPECT_EQ(out.substr(reset), "\x1b[0m\x1b[25;1H\r\n\x1b[0m\x1b[?7h\x1b[?25h");
  EXPECT_TRUE(TerminalRestored(s_));
}

INSTANTIATE_TEST_SUITE_P(Windows, FinalCursorTest, ::testing::Values(25, 26),
                         [](const auto& param_info) {
                           return "Rows" + std::to_string(param_info.param);
                         });

// The whole road: key 3, colour C, Q, y and a drive key.
struct InstallCase {
  const char* name;
  std::string file_name;  // as it stands in the drive's directory
  std::optional<std::string> before;
  std::string drive_key;
  std::string after;  // below the prompt block
};
void PrintTo(const InstallCase& c, std::ostream* os) {
  *os << c.name;
}

class InstallTest : public QuitTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallTest, RewritesAutoexecAndWritesPrmpt) {
  const InstallCase& c = GetParam();
  MapDriveC();
  if (c.before) WriteFile("c/" + c.file_name, *c.before);
  std::vector<std::string> args = drive_;
  // The closing screen is checked as left: no report but its warnings,
  // which a tall window takes below the screen.
  args.push_back("--quiet");
  StartAndWaitForBuildScreen(args, ColourMode::k16, {80, 40});
  TypeUntilText("3", 12, "A  ");
  TypeUntilText("C", 23, "<DIR>");
  QuitDialog();
  TypeUntilText("y", 5, "Please specify the drive letter to update AUTOEXEC.BAT on:");
  ExpectedScreen want = Cleared("<DIR>", kLightGreen);
  want.Put(1, 1, "The drive you update your AUTOEXEC.BAT file on should be the", kWhite);
  want.Put(1, 2, "drive you normally use to startup, ex: A would be a floppy drive", kWhite);
  want.Put(1, 3, "or if you use a hard disk, it may be C.", kWhite);
  want.Put(1, 5, "Please specify the drive letter to update AUTOEXEC.BAT on:", kYellow);
  EXPECT_TRUE(ScreenMatches(s_, want));
  EXPECT_EQ(s_.CursorCol(), 59);
  EXPECT_EQ(s_.CursorRow(), 5);

  s_.Send(c.drive_key);
  ExpectExit(0);
  EXPECT_TRUE(ScreenMatches(s_, ClosingScreen("<DIR>", kLightGreen)));
  const std::string pro = "$e[0m$e[1;32m$p";
  EXPECT_EQ(ReadFile("c/" + c.file_name), AutoexecBlock(pro) + c.after);
  EXPECT_EQ(Entries("c"), std::vector<std::string>{c.file_name});
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat(pro));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"PRMPT.BAT", "c"})) << "vor-temp.tmp left?";
  EXPECT_TRUE(TerminalRestored(s_));
}

INSTANTIATE_TEST_SUITE_P(
    Drives, InstallTest,
    ::testing::Values(
        InstallCase{"MissingFileIsCreated", "AUTOEXEC.BAT", std::nullopt, "C", kNewAutoexecLine},
        InstallCase{"ExistingFileFilteredLowerCaseKey", "autoexec.bat",
                    "@ECHO OFF\r\nprompt $p$g\r\nPATH C:\\DOS\r\npath c:\\dos\r\n"
                    "echo Vorlindex ver. " VORLINDEX_VERSION ", Installing new prompt..\r\n"
                    "SET TEMP=C:\\TEMP",
                    "c", "@ECHO OFF\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TEMP\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A drive key that names no mapped drive: Error:103 on a cleared screen,
// kept in view after the end, nothing written anywhere.
class NoSuchDriveTest : public QuitTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(NoSuchDriveTest, EndsWithError103) {
  MapDriveC();
  // A terminal of just 25 rows: nothing below the screen to spare.
  StartAndWaitForBuildScreen(drive_, ColourMode::k16, {80, 25});
  QuitDialog();
  TypeUntilText("Y", 5, "Please specify the drive letter");
  s_.Send(GetParam());
  ExpectExit(1);
  // The error line stays in view: the line below it, once the terminal is
  // restored, says what happened, and the rest of the screen is as the
  // error left it, cleared.
  ExpectErrorLineKept(103, 3);
  EXPECT_EQ(s_.RowText(2).rfind("vorlindex: error 103: ", 0), 0u) << Dump();
  EXPECT_EQ(s_.CursorCol(), 1);
  EXPECT_EQ(s_.CursorRow(), 3);
  EXPECT_TRUE(Entries("c").empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{"c"});
  EXPECT_TRUE(TerminalRestored(s_));
}

INSTANTIATE_TEST_SUITE_P(Keys, NoSuchDriveTest, ::testing::Values("D", "1", keys::kEnter),
                         [](const auto& param_info) {
                           return param_info.param == "D"   ? std::string("UnmappedLetter")
                                  : param_info.param == "1" ? std::string("Digit")
                                                            : std::string("Enter");
                         });

// Where no file can be locked, the update goes ahead on the exclusive
// creation of its files alone, and says so on standard error after the run:
// once for the drive and once for the current directory, before the report.
TEST_F(QuitTest, WithoutFileLocksTheRunSaysSoAndSucceeds) {
  MapDriveC();
  WriteFile("c/AUTOEXEC.BAT", "path c:\\dos\r\n");
  std::vector<std::string> argv = {VORLINDEX_BINARY};
  argv.insert(argv.end(), drive_.begin(), drive_.end());
  // The shim comes before a sanitizer's runtime in the list of libraries.
  const PipedRun run = RunPiped(argv,
                                {{"TERM", "xterm-256color"},
                                 {"LANG", "C.UTF-8"},
                                 {"LD_PRELOAD", NO_LOCKS_SHIM},
                                 {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                                Path(""), "QyC");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string notices =
      "vorlindex: no file locks on the file system of C:\\: other runs are kept out by "
      "exclusive creation alone\n"
      "vorlindex: no file locks on the file system of the current directory: other runs are "
      "kept out by exclusive creation alone\n";
  EXPECT_EQ(run.err.substr(0, notices.size()), notices);
  EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile("c/AUTOEXEC.BAT").substr(0, 9), "Echo off\r");
  EXPECT_EQ(Entries("c"), std::vector<std::string>{"AUTOEXEC.BAT"});
}

}  // namespace
}  // namespace e2e
