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
ExpectedScreen ErrorScreen(int number) {
  ExpectedScreen e;
  e.Put(1, 1, "Error:" + std::to_string(number), kLightRed);
  return e;
}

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
  StartAndWaitForBuildScreen();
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
  EXPECT_EQ(s_.CursorCol(), 1);
  EXPECT_EQ(s_.CursorRow(), 20);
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
  StartAndWaitForBuildScreen(drive_);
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
// nothing written anywhere.
class NoSuchDriveTest : public QuitTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(NoSuchDriveTest, EndsWithError103) {
  MapDriveC();
  StartAndWaitForBuildScreen(drive_);
  QuitDialog();
  TypeUntilText("Y", 5, "Please specify the drive letter");
  s_.Send(GetParam());
  ExpectExit(1);
  EXPECT_TRUE(ScreenMatches(s_, ErrorScreen(103)));
  EXPECT_EQ(s_.CursorCol(), 1);
  EXPECT_EQ(s_.CursorRow(), 2);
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

}  // namespace
}  // namespace e2e
