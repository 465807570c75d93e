// What a drive boots with: FDCONFIG.SYS (else CONFIG.SYS), its SHELL line's
// /P= start-up file, the ANSI driver; the start-up file updated in whole
// sessions, the quit question naming it, and the report's lines.
#include "install/boot_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/dialog_layout.h"
#include "install_session.h"
#include "program/boot_setup.h"

namespace vorlindex {
namespace {

using testing::InstallSession;
using testing::ReadBytes;
using testing::WriteBytes;

// Works on text alone, with no drive or session, so a wrong result here lies in the parsing and
// not in how the files are found.
TEST(BootConfig, ShellLineAndAnsiDriver) {
  struct Case {
    std::string text;
    // Counted from 1 over all lines, not over the SHELL lines: a COUNTRY line and two SHELL lines
    // give 3. 0 means there is no SHELL line.
    long shell_line;
    // A bare /P leaves startup empty. When the last SHELL line counts, it does so whole: in the
    // fifth case the first line's \START.BAT is not carried over. shell_dir keeps its case and
    // loses the closing backslash, so "c:\" gives "c:"; with no directory argument it comes from
    // the path of the shell itself.
    std::string startup, shell_dir;
    bool ansi;
  };
  const std::vector<Case> cases = {
      // FreeDOS 1.3's shape: menu prefixes, the last SHELL line counts.
      {"!COUNTRY=001\r\n1?SHELL=C:\\FREEDOS\\BIN\\COMMAND.COM C:\\FREEDOS\\BIN /E:1024 "
       "/P=C:\\FDAUTO.BAT\r\n12?SHELL=C:\\FREEDOS\\BIN\\COMMAND.COM C:\\FREEDOS\\BIN /E:1024 "
       "/P=C:\\FDAUTO.BAT\r\n",
       3, "C:\\FDAUTO.BAT", "C:\\FREEDOS\\BIN", false},
      {"DEVICE=C:\\DOS\\HIMEM.SYS\nDEVICE=C:\\DOS\\ANSI.SYS\nshell = c:\\command.com c:\\ /p\n", 3,
       "", "c:", true},
      {"devicehigh=C:\\FDOS\\BIN\\NANSI.SYS /X\n", 0, "", "", true},
      // A switch that names ANSI is not the driver.
      {"DEVICE=C:\\DOS\\EMM386.EXE ANSI\nrem DEVICE=C:\\DOS\\ANSI.SYS\n", 0, "", "", false},
      {"SHELL=COMMAND.COM /P=\\START.BAT\nSHELL=C:\\COMMAND.COM /P\n", 2, "", "C:", false},
      {"", 0, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const install::BootConfig b = install::ReadBootConfig(c.text);
    EXPECT_EQ(b.shell_line, c.shell_line);
    EXPECT_EQ(b.startup, c.startup);
    EXPECT_EQ(b.shell_dir, c.shell_dir);
    EXPECT_EQ(b.ansi, c.ansi);
  }
  // Lines of a start-up file, not of CONFIG.SYS: the loader's name and its switches are passed
  // over to reach the driver. A line that only mentions ANSI, after REM or echo, must not count,
  // or the warning would be lost.
  EXPECT_TRUE(install::LoadsAnsi("DEVLOAD /H C:\\FREEDOS\\BIN\\NANSI.SYS"));
  EXPECT_TRUE(install::LoadsAnsi("  lh nnansi.com"));
  EXPECT_FALSE(install::LoadsAnsi("REM NANSI.SYS"));
  EXPECT_FALSE(install::LoadsAnsi("echo ANSI colours"));
  // The drive letter only fills a gap: a bare name gets the root of D:, a rooted path gets the
  // drive, and a path with its own drive stays on it. The result is in capitals.
  EXPECT_EQ(install::StartupPath('D', "fdauto.bat"), "D:\\FDAUTO.BAT");
  EXPECT_EQ(install::StartupPath('D', "\\boot\\start.bat"), "D:\\BOOT\\START.BAT");
  EXPECT_EQ(install::StartupPath('D', "C:\\FDAUTO.BAT"), "C:\\FDAUTO.BAT");
  // With nothing known about the drive, the name of the config file alone picks the directory and
  // driver to suggest.
  EXPECT_EQ(install::AnsiLine("FDCONFIG.SYS", {}), "DEVICE=C:\\FREEDOS\\BIN\\NANSI.SYS");
  EXPECT_EQ(install::AnsiLine("CONFIG.SYS", {}), "DEVICE=C:\\DOS\\ANSI.SYS");
}

const std::string kFdConfig =
    "DOS=HIGH\r\n12?SHELL=C:\\FREEDOS\\BIN\\COMMAND.COM C:\\FREEDOS\\BIN /E:1024 "
    "/P=C:\\FDAUTO.BAT\r\n";

// A session whose start-up files come from the drive, as main() reads them.
struct BootSession : InstallSession {
  // Unset, the start-up file is worked out from the drive; set, it names the file itself. It is
  // read inside RunWithBoot, so set it before that call.
  std::optional<std::string> autoexec;
  // Kept after the run because BootReport needs it together with the session's summary.
  BootSetup boot;
  // The config files are read at this call, so a test writes them first. The setup must reach the
  // options before Run, which takes the file to update from there.
  int RunWithBoot(std::string_view script) {
    // C: is added only when it has no root yet, so a drive set up by the test is left as it is. A
    // non-empty answer from Add is an error, and without C: the checks would mean nothing.
    if (!drives.Root('C') && !drives.Add("C=" + drive).empty()) std::abort();
    boot = ReadBootSetup(host, drives, autoexec);
    ApplyBootSetup(boot, options);
    return Run(script);
  }
  // Looks through each kept frame, since the session goes on after the question and the last
  // screen need not show it.
  bool Asked(std::string_view question) const {
    for (const console::Screen& frame : display.frames)
      if (testing::RowTrimmed(frame, install::layout::kQuitQuestionRow).find(question) !=
          std::string::npos)
        return true;
    return false;
  }
};

TEST(BootConfig, FreeDosStartupFileUpdatedAndNamed) {
  BootSession s;
  s.options.backup = true;
  WriteBytes(s.drive + "/FDCONFIG.SYS", kFdConfig);
  // A decoy: were CONFIG.SYS read although FDCONFIG.SYS exists, the question and the summary would
  // name OTHER.BAT.
  WriteBytes(s.drive + "/CONFIG.SYS", "SHELL=C:\\COMMAND.COM /P=C:\\OTHER.BAT\r\n");
  WriteBytes(s.drive + "/FDAUTO.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\n");
  s.SetAutoexec("rem untouched\r\n");
  // "3c" puts the directory in light green, giving $e[1;32m$p; "Q" then "y" quits and agrees to
  // the update.
  ASSERT_EQ(s.RunWithBoot("3cQyC"), 0) << s.ErrorLine();
  EXPECT_TRUE(s.Asked("Update FDAUTO.BAT file?"));
  // The new block goes in front, the old PROMPT line is dropped so that it cannot undo the new
  // prompt, and the other line is kept.
  EXPECT_EQ(
      ReadBytes(s.drive + "/FDAUTO.BAT"),
      "Echo off\r\necho Vorlindex ver. " VORLINDEX_VERSION
      ", Installing new prompt..\r\nPrompt $e[0m$e[1;32m$p$e[0;1m\r\nEcho on\r\n@ECHO OFF\r\n");
  EXPECT_EQ(ReadBytes(s.drive + "/FDAUTO.BAK"), "@ECHO OFF\r\nPROMPT $P$G\r\n");
  EXPECT_EQ(s.Autoexec(), "rem untouched\r\n");
  EXPECT_EQ(s.Summary().autoexec_path, "C:\\FDAUTO.BAT");
  const std::string report = BootReport(s.boot, s.Summary(), false);
  EXPECT_NE(report.find("C:\\FDAUTO.BAT was updated: C:\\FDCONFIG.SYS line 2 starts the shell "
                        "with /P=C:\\FDAUTO.BAT"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("add the line DEVICE=C:\\FREEDOS\\BIN\\NANSI.SYS to it"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\"CALL PRMPT.BAT\""), std::string::npos) << report;
  // With --quiet: the warning alone.
  EXPECT_EQ(
      BootReport(s.boot, s.Summary(), true).rfind("Warning: C:\\FDCONFIG.SYS loads no ANSI", 0),
      0u);
}

// Each pass loads the driver in one place and leaves the other without it, so either place must be
// enough by itself.
TEST(BootConfig, AnsiLoadedNoWarning) {
  for (const std::string& where : {std::string("config"), std::string("startup")}) {
    SCOPED_TRACE(where);
    BootSession s;
    WriteBytes(s.drive + "/FDCONFIG.SYS",
               kFdConfig + (where == "config" ? "DEVICE=C:\\FREEDOS\\BIN\\NANSI.SYS\r\n" : ""));
    WriteBytes(s.drive + "/FDAUTO.BAT",
               where == "startup" ? "DEVLOAD /H C:\\FREEDOS\\BIN\\NANSI.SYS\r\n" : "\r\n");
    ASSERT_EQ(s.RunWithBoot("3cQyC"), 0) << s.ErrorLine();
    // Only the warning must be missing; the report may still tell which file was updated.
    EXPECT_EQ(BootReport(s.boot, s.Summary(), false).find("Warning"), std::string::npos);
  }
}

TEST(BootConfig, AutoexecNamesTheFileOutright) {
  BootSession s;
  s.autoexec = "start.bat";
  // The SHELL line still says /P=C:\FDAUTO.BAT, so this shows that the name given outright wins
  // over it.
  WriteBytes(s.drive + "/FDCONFIG.SYS", kFdConfig);
  ASSERT_EQ(s.RunWithBoot("3cQyC"), 0) << s.ErrorLine();
  EXPECT_TRUE(s.Asked("Update START.BAT file?"));
  EXPECT_EQ(s.Summary().autoexec_path, "C:\\START.BAT");
  // The test writes no START.BAT beforehand: the update has to create the file, not just edit one.
  EXPECT_NE(ReadBytes(s.drive + "/START.BAT").find("Prompt $e[0m$e[1;32m$p$e[0;1m"),
            std::string::npos);
  EXPECT_FALSE(testing::Exists(s.drive + "/FDAUTO.BAT"));
}

// A plain drive: AUTOEXEC.BAT as always, and nothing said.
TEST(BootConfig, PlainDriveAsBefore) {
  // With no config file written there is nothing to warn about, even though no ANSI driver is
  // loaded either.
  BootSession s;
  ASSERT_EQ(s.RunWithBoot("3cQyC"), 0) << s.ErrorLine();
  EXPECT_TRUE(s.Asked("Update AUTOEXEC.BAT file?"));
  EXPECT_EQ(s.Summary().autoexec_path, "C:\\AUTOEXEC.BAT");
  EXPECT_EQ(BootReport(s.boot, s.Summary(), false), "");
  // Empty means the session's own wording stands, which is why the AUTOEXEC.BAT question is still
  // seen above.
  EXPECT_EQ(s.boot.question, "");
}

}  // namespace
}  // namespace vorlindex
