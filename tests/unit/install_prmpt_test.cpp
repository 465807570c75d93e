// PRMPT.BAT and the closing screen through whole sessions that decline the
// AUTOEXEC.BAT update.
#include <gtest/gtest.h>

#include <string>

#include "install_session.h"

namespace vorlindex {
namespace {

using testing::InstallSession;

const std::string kStartPrmpt =
    "Echo off\r\n"
    "Echo Vorlindex ver. " VORLINDEX_VERSION
    ", Installing new prompt!\r\n"
    "Prompt $e[0m$e[0;1m\r\n"
    "Echo on\r\n";

TEST(InstallPrmpt, StartPromptGives90Bytes) {
  InstallSession s;
  EXPECT_EQ(s.Run("Qn"), 0);
  EXPECT_EQ(s.Prmpt(), kStartPrmpt);
  EXPECT_EQ(s.Prmpt().size(), 90u);
}

TEST(InstallPrmpt, LongestPromptIsNotCut) {
  InstallSession s;
  // Fifty clear-screen items make PRO exactly 255 characters.
  EXPECT_EQ(s.Run(std::string(50, '7') + "Qn"), 0);
  std::string pro = "$e[0m";
  for (int i = 0; i < 50; ++i) pro += "$e[2J";
  ASSERT_EQ(pro.size(), 255u);
  const std::string want = "Echo off\r\nEcho Vorlindex ver. " VORLINDEX_VERSION
                           ", Installing new prompt!\r\nPrompt " +
                           pro + "$e[0;1m\r\nEcho on\r\n";
  EXPECT_EQ(s.Prmpt(), want);
  EXPECT_EQ(s.Prmpt().size(), 340u);
}

TEST(InstallPrmpt, LongerExistingFileIsReplacedWholeUnderItsName) {
  InstallSession s;
  testing::WriteBytes(s.cwd + "/Prmpt.bat", std::string(1000, 'z'));
  EXPECT_EQ(s.Run("Qn"), 0);
  EXPECT_EQ(testing::Names(s.cwd), std::set<std::string>{"Prmpt.bat"});
  EXPECT_EQ(testing::ReadBytes(s.cwd + "/Prmpt.bat"), kStartPrmpt);
}

TEST(InstallPrmpt, ClosingScreen) {
  InstallSession s;
  ASSERT_EQ(s.Run("3CQn"), 0);
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(s.Row(row), row == 19 ? s.Row(19) : "") << row;
  EXPECT_EQ(s.Row(19), "File written:PRMPT.BAT!");
  EXPECT_EQ(s.screen.At(1, 19).attr, 0x05);
  EXPECT_EQ(s.screen.At(23, 19).attr, 0x05);
  EXPECT_EQ(s.screen.CursorCol(), 1);
  EXPECT_EQ(s.screen.CursorRow(), 20);
  // The readable prompt stays in view.
  EXPECT_EQ(s.Row(23), "Current Prompt: <DIR>");
  EXPECT_EQ(s.screen.At(17, 23).attr, 0x0A);
}

// The typical road: key 3, colour C, Q, y, C.
TEST(InstallPrmpt, TypicalRunWritesBothFiles) {
  InstallSession s;
  s.SetAutoexec("@echo off\r\nprompt $p$g\r\npath c:\\dos\r\n");
  ASSERT_EQ(s.Run("3CQyC"), 0);
  const std::string prompt_line = "Prompt $e[0m$e[1;32m$p$e[0;1m\r\n";
  EXPECT_EQ(s.Autoexec(), "Echo off\r\necho Vorlindex ver. " VORLINDEX_VERSION
                          ", Installing new prompt..\r\n" +
                              prompt_line + "Echo on\r\n@echo off\r\npath c:\\dos\r\n");
  EXPECT_EQ(s.Prmpt(), "Echo off\r\nEcho Vorlindex ver. " VORLINDEX_VERSION
                       ", Installing new prompt!\r\n" +
                           prompt_line + "Echo on\r\n");
  EXPECT_EQ(testing::Names(s.cwd), std::set<std::string>{"PRMPT.BAT"});
  EXPECT_EQ(s.Row(19), "File written:PRMPT.BAT!");
}

}  // namespace
}  // namespace vorlindex
