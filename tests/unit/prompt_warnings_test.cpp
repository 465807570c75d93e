// The warnings about a prompt: on small batch files that show each case, on
// an AUTOEXEC.BAT whose later lines set the prompt again, and on "$" codes
// in typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dos_limits.h"
#include "base/prompt_block_lines.h"
#include "compose/prompt_checks.h"
#include "install/prompt_setting.h"
#include "install_session.h"
#include "program/prompt_source.h"
#include "program/report.h"
#include "session.h"

namespace vorlindex {
namespace {

const std::string kFixtures = VORLINDEX_SOURCE_DIR "/tests/fixtures/";

// The warnings for the prompt setting that takes effect in a fixture.
std::vector<std::string> FixtureWarnings(const std::string& name) {
  dosfs::Drives drives;
  PromptSource source = ReadPromptSource(kFixtures + name, drives);
  EXPECT_EQ(source.Problem(), "") << name;
  if (source.lines.empty()) return {"(no prompt)"};
  const std::string& line = source.lines.back().text;
  return compose::PromptWarnings({line, *install::PromptSetBy(line), 'C', nullptr});
}

// Which of the warnings a list holds, by their key words.
std::string Kinds(const std::vector<std::string>& warnings) {
  const std::pair<const char*, const char*> kinds[] = {
      {"DOS 3.3 and later read only the first 127 characters", "long"},
      {"which then takes the echo of the first key", "+cut-in-sequence"},
      {"DOS 2 reads it whole", "+dos2-whole"},
      {"overwrites the shell's own memory", "+dos2-breaks"},
      {"bytes of the DOS environment", "environment"},
      {"clears the screen before every prompt", "clear"},
      {"ends inside an escape sequence", "open"},
  };
  std::string out;
  for (const std::string& w : warnings) {
    bool known = false;
    for (auto [words, kind] : kinds)
      if (w.find(words) != std::string::npos) {
        out += out.empty() || kind[0] == '+' ? "" : " ";
        out += kind;
        known = true;
      }
    if (!known) out += " ?(" + w + ")";
  }
  return out;
}

TEST(PromptWarnings, EachCaseOnItsFixture) {
  const struct {
    const char* fixture;
    const char* kinds;
  } cases[] = {
      {"quiet.bat", ""},
      {"last_wins.bat", ""},
      {"long_line.bat", "long+cut-in-sequence+dos2-breaks environment"},
      {"big_environment.bat", "environment"},
      {"environment_just_fits.bat", ""},
      {"clear_screen.bat", "clear"},
      {"open_sequence.bat", "open"},
  };
  for (const auto& c : cases) EXPECT_EQ(Kinds(FixtureWarnings(c.fixture)), c.kinds) << c.fixture;
}

// A sequence is open or closed as the target's console driver reads it:
// DOSBox's knows no "=" modes, so "$e[=" ends at the "=" there.
TEST(PromptWarnings, AnOpenSequenceAsTheTargetsConsoleReadsIt) {
  const struct {
    batch::DosTarget target;
    const char* kinds;
  } cases[] = {
      {batch::DosTarget::kMsDos6, "open"},
      {batch::DosTarget::kMsDos2, "open"},
      {batch::DosTarget::kDosbox, ""},
  };
  for (const auto& c : cases) {
    compose::Setting s{"PROMPT $p$e[=", "$p$e[=", 'C', nullptr};
    s.target = c.target;
    EXPECT_EQ(Kinds(compose::PromptWarnings(s)), c.kinds) << static_cast<int>(c.target);
  }
}

TEST(PromptWarnings, TheFiguresAndTheRemedy) {
  std::vector<std::string> w = FixtureWarnings("long_line.bat");
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NE(w[0].find("is 149 characters long"), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("cut it after \"m$p$gab$e[1;\""), std::string::npos) << w[0];
  w = FixtureWarnings("big_environment.bat");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("takes 118 bytes"), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("the default environment of DOS 5 and later, 256 bytes"), std::string::npos)
      << w[0];
  EXPECT_NE(w[0].find("leaves about 112 (DOS 2 to 4.01 have only 160 bytes)"), std::string::npos)
      << w[0];
  EXPECT_NE(w[0].find("\"Out of environment space\""), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("in CONFIG.SYS of DOS 3.2 and later: SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P "
                      "(MS-DOS 2 has no /E switch: it answers \"Specified COMMAND search "
                      "directory bad\" once and starts with its own environment)"),
            std::string::npos)
      << w[0];
  EXPECT_EQ(compose::EnvironmentBytes("$p$g"), 12u);
}

// The line length at which each DOS version goes wrong: DOS 3.3 and later
// cut a batch line after 127 characters; the DOS 2 shell takes up to 135
// whole (checked in the real shell, fresh each time: 134 to 136 set whole,
// 136 after an earlier long line once looped, 137 hung or looped every time).
TEST(PromptWarnings, LineLengthByVersion) {
  const struct {
    std::size_t length;
    const char* kinds;
  } cases[] = {
      {127, "environment"},
      {128, "long+dos2-whole environment"},
      {133, "long+dos2-whole environment"},
      {135, "long+dos2-whole environment"},
      {136, "long+dos2-breaks environment"},
      {200, "long+dos2-breaks environment"},
  };
  for (const auto& c : cases) {
    const std::string line = "PROMPT " + std::string(c.length - 7, 'x');
    EXPECT_EQ(Kinds(compose::PromptWarnings({line, std::string_view(line).substr(7), 'C'})),
              c.kinds)
        << c.length;
  }
}

// When the prompt goes into AUTOEXEC.BAT, the block sets it with only
// COMSPEC (23 bytes) in the environment: what is left of 160 bytes (DOS 2
// to 4.01) and of 256 (DOS 5 and later).
TEST(PromptWarnings, EnvironmentAtTheTopOfAutoexec) {
  const struct {
    std::size_t prompt_bytes;  // "PROMPT=", the text, its 0
    const char* says;          // a part of the warning, or "" for none
  } cases[] = {
      {136, ""},  // 23 + 136 + 1 = 160: fits everywhere
      {137,
       "that is 161 bytes, which fits the 256 bytes of the default environment of DOS 5 and "
       "later but not the 160 of DOS 2 to 4.01: there DOS answers \"Out of environment "
       "space\""},
      {232, "that is 256 bytes, which fits the 256"},
      {233,
       "that is 257 bytes, more than the 256 bytes of the default environment of DOS 5 and "
       "later (160 in DOS 2 to 4.01): DOS answers"},
  };
  for (const auto& c : cases) {
    const std::string value(c.prompt_bytes - 8, 'x');
    compose::Setting setting{"", value, 'D'};
    setting.others = dos::kComspecBytes;
    const std::vector<std::string> w = compose::PromptWarnings(setting);
    if (*c.says == '\0') {
      EXPECT_TRUE(w.empty()) << c.prompt_bytes << ": " << w[0];
      continue;
    }
    ASSERT_EQ(w.size(), 1u) << c.prompt_bytes;
    EXPECT_NE(w[0].find(c.says), std::string::npos) << w[0];
    EXPECT_NE(w[0].find("SHELL=D:\\COMMAND.COM D:\\ /E:1024 /P"), std::string::npos) << w[0];
  }
}

// The warnings of a run's report, each without "Warning: " and its full
// stop.
std::vector<std::string> ReportWarnings(const std::string& report) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = report.find("Warning: ", at)) != std::string::npos) {
    const std::size_t end = report.find(".\n", at);
    out.push_back(report.substr(at + 9, end - at - 9));
    at = end;
  }
  return out;
}

// The warnings after installing the start prompt (light green $p) on drive
// C holding an AUTOEXEC.BAT and other files.
std::vector<std::string> InstallWarnings(
    std::string_view autoexec, const std::vector<std::pair<std::string, std::string>>& files = {},
    bool backup = false, batch::DosTarget target = batch::kDefaultDosTarget) {
  testing::InstallSession s;
  s.options.backup = backup;
  s.options.target = target;
  s.SetAutoexec(autoexec);
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories(std::filesystem::path(s.drive + "/" + name).parent_path());
    testing::WriteBytes(s.drive + "/" + name, bytes);
  }
  EXPECT_EQ(s.Run("3cQyC"), 0);
  compose::RenderContext context;
  context.target = target;
  return ReportWarnings(RunReport(s.Summary(), s.program->builder().prompt_codes(), {}, context));
}

const std::string kBelow = " of C:\\AUTOEXEC.BAT, below the new block, ";
const std::string kIdle =
    " of C:\\AUTOEXEC.BAT, below the new block, which sets the prompt, does not run as the file "
    "runs with the drives as they are now";

TEST(PromptWarnings, LinesThatSetThePromptAgainBelowTheBlock) {
  testing::InstallSession s;
  s.SetAutoexec(testing::ReadBytes(kFixtures + "override_autoexec.bat"));
  ASSERT_EQ(s.Run("3cQyC"), 0);
  // Kept by the line filter, as they must be: @PROMPT, an indented PROMPT,
  // SET PROMPT= in either case, and a line behind a tab and "@ @". Not
  // counted: "SET PROMPT =" (another variable), rem, echo.
  const std::vector<std::pair<long, std::string>> want = {
      {8, "@PROMPT $P$G"},     {10, "  PROMPT $p$g"},  {11, "SET PROMPT=$n$g"},
      {12, "set prompt=$t$g"}, {16, "\t@ @prompt=$d"},
  };
  std::vector<std::pair<long, std::string>> got;
  for (const auto& l : s.Summary().later.settings) {
    got.emplace_back(l.number, l.text);
    EXPECT_EQ(l.decided, 0) << l.text;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(s.Summary().later.winner, 16);
  // They are where the summary says in the rewritten file.
  std::vector<install::PromptLine> lines;
  ASSERT_EQ(install::ReadPromptLines(*s.files, "C:\\AUTOEXEC.BAT", &lines), 0);
  ASSERT_EQ(lines.size(), want.size() + 1);
  EXPECT_EQ(lines[0].number, 3) << "the block's own";
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i + 1].number, want[i].first);

  const std::vector<std::string> warnings = ReportWarnings(
      RunReport(s.Summary(), s.program->builder().prompt_codes(), {}, compose::RenderContext{}));
  const std::string dos33 =
      "sets the prompt again in DOS 3.3 and later (DOS 2 answers \"Bad command or file name\" to "
      "a line that begins with \"@\"): ";
  const std::vector<std::string> expected = {
      "Line 8" + kBelow + dos33 + "\"@PROMPT $P$G\": the new prompt will not show",
      "Line 10" + kBelow + "sets the prompt again: \"  PROMPT $p$g\": the new prompt will not show",
      "Line 11" + kBelow +
          "sets the prompt again: \"SET PROMPT=$n$g\": the new prompt will not show",
      "Line 12" + kBelow +
          "sets the prompt again: \"set prompt=$t$g\": the new prompt will not show",
      "Line 16" + kBelow + dos33 + "\"^I@ @prompt=$d\": the new prompt will not show",
      "Of these, line 16 sets the prompt last: its prompt is the one that shows",
  };
  EXPECT_EQ(warnings, expected);
}

// However many lines set the prompt again, the summary names the first few
// and counts the rest, and the report says so.
TEST(PromptWarnings, ManyLinesThatSetThePromptAgainAreCounted) {
  testing::InstallSession s;
  std::string old;
  const int n = static_cast<int>(install::LaterLines::kKept) + 3;
  for (int i = 0; i < n; ++i) old += "SET PROMPT=$p" + std::to_string(i) + "\r\n";
  s.SetAutoexec(old);
  ASSERT_EQ(s.Run("3cQyC"), 0);
  ASSERT_EQ(s.Summary().later.settings.size(), install::LaterLines::kKept);
  EXPECT_EQ(s.Summary().later.settings.back().number,
            4 + static_cast<long>(install::LaterLines::kKept));
  EXPECT_EQ(s.Summary().later.more_settings, 3);
  EXPECT_EQ(s.Summary().later.winner, 4 + n);
  const std::string report =
      RunReport(s.Summary(), s.program->builder().prompt_codes(), {}, compose::RenderContext{});
  EXPECT_NE(report.find("Warning: 3 more lines of C:\\AUTOEXEC.BAT, below the new block, set the "
                        "prompt again.\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Warning: Of these, line " + std::to_string(4 + n) +
                        " sets the prompt "
                        "last"),
            std::string::npos)
      << report;
}

TEST(PromptWarnings, NoneForAFileThatSetsThePromptOnlyInTheBlock) {
  EXPECT_EQ(InstallWarnings("@ECHO OFF\r\nprompt $p$g\r\nPATH C:\\DOS\r\n"),
            std::vector<std::string>{});
}

// Which lines below the block run, as the file runs with the drives as
// they are now: GOTO, IF and FOR decide, the last line that sets the prompt
// wins, and the lines that set it but do not run are named.
TEST(PromptWarnings, ControlFlowDecidesWhetherALaterLineSetsThePrompt) {
  const std::string decided = "decides that it runs, with the drives as they are now: ";
  const std::vector<std::string> expected = {
      "Line 12" + kBelow + "sets the prompt again: \"  prompt $t$g\": the IF or FOR on line 6 " +
          decided + "the new prompt will not show",
      "Line 14" + kBelow +
          "sets the prompt again: \"FOR %%A IN (1) DO PROMPT %%A$g\": the IF or FOR on line 14 " +
          decided + "the new prompt will not show",
      "Line 15" + kBelow + "sets the prompt again: \"set prompt=$p$g\": the IF or FOR on line 6 " +
          decided + "the new prompt will not show",
      "Of these, line 15 sets the prompt last: its prompt is the one that shows",
      "Lines 7, 10 and 17" + kBelow.substr(0, kBelow.size() - 2) +
          ", which set the prompt, do not run as the file runs with the drives as they are now",
  };
  EXPECT_EQ(InstallWarnings(testing::ReadBytes(kFixtures + "autoexec/control_flow.bat")), expected);
}

// One case each: the lines below the block, the files beside them, and how
// the flow of the file reaches the line that sets the prompt.
// MS-DOS 2 has neither CALL nor "@": it answers "Bad command or file name"
// to such lines, which then set nothing.
TEST(PromptWarnings, LinesTheTargetDoesNotKnowSetNothing) {
  const std::string autoexec = "PATH C:\\UTIL\r\nCALL MENU\r\n@PROMPT $n$g\r\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"UTIL/MENU.BAT", "PROMPT $t$g\r\n"}};
  EXPECT_EQ(InstallWarnings(autoexec, files, false, batch::DosTarget::kMsDos6).size(), 3u);
  EXPECT_EQ(InstallWarnings(autoexec, files, false, batch::DosTarget::kMsDos2),
            std::vector<std::string>{});
}

// MS-DOS 2 grows the environment while AUTOEXEC.BAT runs: the variables
// set below the block all fit.
TEST(PromptWarnings, MsDos2GrowsTheEnvironmentAtStartUp) {
  const std::string autoexec = testing::ReadBytes(kFixtures + "autoexec/big_variables.bat");
  EXPECT_EQ(InstallWarnings(autoexec, {}, false, batch::DosTarget::kMsDos6).size(), 1u);
  EXPECT_EQ(InstallWarnings(autoexec, {}, false, batch::DosTarget::kMsDos2),
            std::vector<std::string>{});
}

TEST(PromptWarnings, FlowCases) {
  const struct {
    const char* what;
    std::string autoexec;  // lines below the block start at line 5
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a GOTO past it, to a label that comes back together",
       "GOTO SKIP\r\nSET PROMPT=$n\r\n:skip\r\nSET PROMPT=$t\r\n",
       {},
       {"Line 8" + kBelow +
            "sets the prompt again: \"SET PROMPT=$t\": the new prompt will not "
            "show",
        "Line 6" + kIdle}},
      {"a GOTO whose label is named by a variable: %1 is empty in AUTOEXEC.BAT",
       "GOTO %1\r\n:A\r\nSET PROMPT=$n\r\n",
       {},
       {"Line 7" + kIdle}},
      {"a batch file run without CALL ends AUTOEXEC.BAT: what follows never runs",
       "SETUP.BAT\r\nSET PROMPT=$n\r\n",
       {{"SETUP.BAT", "@echo off\r\nPROMPT $p$g\r\n"}},
       {"Line 5" + kBelow +
            "runs C:\\SETUP.BAT without CALL, so that C:\\AUTOEXEC.BAT ends "
            "there; that file sets the prompt again on its line 2: \"PROMPT $p$g\": the new prompt "
            "will "
            "not show",
        "Line 6" + kIdle}},
      {"the same without the extension, found in the root",
       "setup\r\nSET PROMPT=$n\r\n",
       {{"SETUP.BAT", "PROMPT $p$g\r\n"}},
       {"Line 5" + kBelow +
            "runs C:\\SETUP.BAT without CALL, so that C:\\AUTOEXEC.BAT ends "
            "there; that file sets the prompt again on its line 1: \"PROMPT $p$g\": the new "
            "prompt will not show",
        "Line 6" + kIdle}},
      {"a program of that name comes first: the file goes on",
       "setup\r\nSET PROMPT=$n\r\n",
       {{"SETUP.BAT", "PROMPT $p$g\r\n"}, {"SETUP.COM", "x"}},
       {"Line 6" + kBelow +
        "sets the prompt again: \"SET PROMPT=$n\": the new prompt will not "
        "show"}},
      {"a batch file that runs another, whose line sets it: that file named",
       "CALL A\r\n",
       {{"A.BAT", "@echo off\r\nCALL B\r\n"}, {"B.BAT", "PROMPT $t$g\r\n"}},
       {"Line 5" + kBelow +
        "runs C:\\A.BAT, which sets the prompt again, through C:\\B.BAT, on line 1 of that "
        "file: \"PROMPT $t$g\": the new prompt will not show"}},
      {"CALL of a batch file found along the PATH, whose IF holds (%1 is empty)",
       "PATH C:\\UTIL\r\nCALL MENU\r\n",
       {{"UTIL/MENU.BAT", "IF \"%1\"==\"\" PROMPT $n$g\r\n"}},
       {"Line 6" + kBelow +
        "runs C:\\UTIL\\MENU.BAT, which sets the prompt again on its line "
        "1: \"IF \"%1\"==\"\" PROMPT $n$g\": the new prompt will not show"}},
      {"IF EXIST X.BAT X.BAT: the file is there, it runs and ends AUTOEXEC.BAT",
       "IF EXIST SETUP.BAT SETUP.BAT\r\nSET PROMPT=$n\r\n",
       {{"SETUP.BAT", "PROMPT $p$g\r\n"}},
       {"Line 5" + kBelow +
            "runs C:\\SETUP.BAT without CALL, so that C:\\AUTOEXEC.BAT ends "
            "there; that file sets the prompt again on its line 1: \"PROMPT $p$g\": the IF or "
            "FOR on line 5 decides that it runs, with the drives as they are now: the new prompt "
            "will not show",
        "Line 6" + kIdle}},
      {"IF EXIST X.BAT X.BAT: the file is not there, the next line runs",
       "IF EXIST SETUP.BAT SETUP.BAT\r\nSET PROMPT=$n\r\n",
       {},
       {"Line 6" + kBelow +
        "sets the prompt again: \"SET PROMPT=$n\": the new prompt will not show"}},
      {"a batch file that is not on the drive: nothing to tell",
       "CALL NOWHERE.BAT\r\nMENU\r\n",
       {},
       {}},
      {"after an unconditional GOTO that jumps past them, lines never run",
       "GOTO END\r\nSET PROMPT=$n\r\nCALL SETUP.BAT\r\n:END\r\n",
       {{"SETUP.BAT", "PROMPT $p$g\r\n"}},
       {"Line 6" + kIdle}},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallWarnings(c.autoexec, c.files), c.warnings) << c.what;
}

// Once every look for a batch file is spent (three for each of sixteen
// commands that name none on the drive), a label still counts: the one a
// GOTO jumps to lets the lines after it run, and a GOTO back to one behind
// loops until the run stops it, so that the line after the loop never runs.
// "@:label" is no label: the shell looks for a ":" after blanks alone.
TEST(PromptWarnings, LabelsStillCountOnceNoLookIsLeft) {
  std::string commands;
  for (int i = 1; i <= 16; ++i) commands += "MENU" + std::to_string(i) + "\r\n";  // lines 5-20
  std::string never;
  for (int i = 1; i <= 20; ++i) never += "RUN" + std::to_string(i) + "\r\n";
  const std::string forward = commands + "GOTO LATER\r\nSET PROMPT=$n\r\n" + never +  // 21-42
                              "\t:later\r\nSET PROMPT=$t\r\n";                        // 43-44
  EXPECT_EQ(InstallWarnings(forward),
            (std::vector<std::string>{
                "Line 44" + kBelow +
                    "sets the prompt again: \"SET PROMPT=$t\": the new prompt will not show",
                "Line 22" + kIdle}));
  const std::string at_label =
      commands + "GOTO LATER\r\nSET PROMPT=$n\r\n" + never + "\t@:later\r\nSET PROMPT=$t\r\n";
  EXPECT_EQ(InstallWarnings(at_label),
            (std::vector<std::string>{"Lines 22 and 44" + kBelow.substr(0, kBelow.size() - 2) +
                                      ", which set the prompt, do not run as the file runs with "
                                      "the drives as they are now"}));
  const std::string back =
      ":top\r\n" + commands + "GOTO top\r\n" + never + ":TOP2\r\nSET PROMPT=$n\r\n";
  EXPECT_EQ(InstallWarnings(back), std::vector<std::string>{"Line 44" + kIdle});
}

// Repeated lines the filter drops that are not prompt or banner lines are
// named (empty ones aside), with where the old file is.
TEST(PromptWarnings, RepeatedLinesTheFilterDrops) {
  const std::string autoexec = testing::ReadBytes(kFixtures + "autoexec/menu.bat");
  const std::string dropped =
      "The line filter dropped 7 lines of the old C:\\AUTOEXEC.BAT that repeated the line before "
      "them and set no prompt: \"ECHO *\" (lines 7 to 8), \"echo.\" (line 11), \"echo.\" (lines "
      "15 to 16)";
  std::vector<std::string> w = InstallWarnings(autoexec);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), dropped + ", and 2 more; --backup keeps the old file as AUTOEXEC.BAK")
      << ::testing::PrintToString(w);
  w = InstallWarnings(autoexec, {}, true);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), dropped + ", and 2 more; the old file is kept as C:\\AUTOEXEC.BAK");
}

// Colours the file sets itself, which the new prompt's codes reset.
TEST(PromptWarnings, ColoursTheFileSetsItself) {
  std::vector<std::string> w = InstallWarnings(testing::ReadBytes(kFixtures + "autoexec/menu.bat"));
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0],
            "The old prompt on line 2 of the old C:\\AUTOEXEC.BAT, \"PROMPT $e[1;37;44m$p$g\", "
            "set the screen's colours at every prompt: the new prompt's opening and closing codes "
            "($e[0m, $e[0;1m) reset them instead");
  EXPECT_EQ(w[1],
            "Line 6 of C:\\AUTOEXEC.BAT, \"echo ^[[1;37;44m\", sets the screen's colours: the new "
            "prompt's opening and closing codes ($e[0m, $e[0;1m) reset them at every prompt, so "
            "they last only until the first prompt");
  const struct {
    const char* line;
    bool told;
  } cases[] = {
      {"echo \x1b[1;31mWARNING\x1b[0m", false},  // reset again
      {"echo \x1b[0;1m", false},
      {"echo \x1b[1;37m", false},  // what the prompt leaves anyway
      {"@ECHO \x1b[32m", true},
      {"echo \x1b[7m", true},
      {"echo \x1b[2J", false},
      {"echo $e[44m", false},  // no escape character: text
  };
  for (const auto& c : cases)
    EXPECT_EQ(InstallWarnings(std::string(c.line) + "\r\n").size(), c.told ? 1u : 0u) << c.line;
}

// A file whose own variables overflow the environment: the block sets the
// prompt first, so it is a later line that finds it full.
TEST(PromptWarnings, TheFilesOwnVariablesNameTheLineAtRisk) {
  const std::vector<std::string> w =
      InstallWarnings(testing::ReadBytes(kFixtures + "autoexec/big_variables.bat"));
  ASSERT_EQ(w.size(), 1u) << ::testing::PrintToString(w);
  EXPECT_EQ(w[0].substr(0, w[0].find(": DOS answers")),
            "Line 12 of C:\\AUTOEXEC.BAT, \"SET ULTRADIR=C:\\ULTRASND\", may find the environment "
            "full: the block at the top sets the prompt first (30 bytes), so with COMSPEC and the "
            "variables set by then the environment would hold 269 bytes, more than the 256 bytes "
            "of the default environment of DOS 5 and later (in DOS 3 to 4.01, with 160 bytes, "
            "already at line 7); the file's own variables take more than 256 bytes even without "
            "the prompt");
  EXPECT_NE(w[0].find("\"Out of environment space\" there and does not set that variable. A "
                      "larger environment"),
            std::string::npos)
      << w[0];
  // Variables replaced, removed and grown from their own value.
  const struct {
    const char* autoexec;
    const char* at_risk;  // "" for none
  } cases[] = {
      {"SET A=%PATH%\r\n", ""},
      {"SET X=01234567890123456789012345678901234567890123456789\r\nSET X=\r\n"
       "SET Y=01234567890123456789012345678901234567890123456789\r\nSET X=\r\n",
       ""},
      {"SET P=0123456789012345678901234567890123456789012345678901234567890123456789\r\n"
       "SET P=%P%;%P%\r\n",
       "Line 6"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> got = InstallWarnings(c.autoexec);
    if (*c.at_risk == '\0')
      EXPECT_TRUE(got.empty()) << c.autoexec << ::testing::PrintToString(got);
    else
      EXPECT_TRUE(got.size() == 1 && got[0].starts_with(c.at_risk))
          << c.autoexec << ::testing::PrintToString(got);
  }
}

// "$" codes in typed text: what DOS makes of each.
TEST(PromptWarnings, DollarCodesInTypedText) {
  const struct {
    std::string script;  // keys before Q
    std::vector<std::string> warnings;
  } cases[] = {
      {"8a$p\r",
       {"The typed text \"$p\" holds \"$p\", which DOS reads as a prompt code: it "
        "becomes the current directory"}},
      {"8aCost $5\r",
       {"The typed text \"Cost $5\" holds \"$5\", which is no prompt code: DOS "
        "shows nothing for it"}},
      // The escaped | is the program's own $b; the typed $ after it is a code.
      {"8a|$E\r",
       {"The typed text \"|$E\" holds \"$E\", which DOS reads as a prompt code: it becomes the "
        "escape character, which starts a console control sequence"}},
      {"8a$$\r",
       {"The typed text \"$$\" holds \"$$\", which DOS reads as a prompt code: it "
        "becomes a single $"}},
      // A $ at the end takes the first character of the next item's code.
      {"8aUS$\r1b",
       {"The typed text \"US$\" holds a \"$\" at its end, which forms \"$$\" with the character "
        "after it: it becomes a single $, and the rest of the code after it shows as text: DOS "
        "shows \"$e[1;31m\""}},
      {"8ax$\r8at\r",
       {"The typed text \"x$\" holds a \"$\" at its end, which forms \"$$\" with the character "
        "after it: it becomes a single $, and the rest of the code after it shows as text: DOS "
        "shows \"$e[1;30mt\""}},
      // At the end of the last item it eats the block's closing code.
      {"8bUS$\r",
       {"The typed text \"US$\" holds a \"$\" at its end, which forms \"$$\" with the character "
        "after it: it becomes a single $, so the closing code after it shows as the text "
        "\"$e[0;1m\" at the end of the prompt and does not run: what is typed after the prompt "
        "stays in the prompt's last colour (light red)"}},
      // What was typed is quoted: the | after the $ is the program's $b.
      {"8aA$|B\r",
       {"The typed text \"A$|B\" holds \"$|\": the \"|\" is written as \"$b\", and the \"$\" "
        "before it makes a \"$$\" of its \"$\": DOS shows \"$b\" for \"$|\""}},
      {"8aa|b<c>d\r", {}},
      {"1a8q$ \r",
       {"The typed text \"$ \" holds \"$ \", which is no prompt code: DOS shows "
        "nothing for it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    testing::Session s;
    ASSERT_EQ(s.Run(c.script + "Qn"), 0);
    const std::string value = BlockPromptValue(s.program.builder().prompt_codes());
    std::vector<std::string> got =
        compose::PromptWarnings({"Prompt " + value, value, 'C', &s.program.builder().typed_texts(),
                                 value.size() - block::kEndCode.size()});
    EXPECT_EQ(got, c.warnings);
  }
}

// A typed "$s" is a code in DOSBox-X's shell alone.
TEST(PromptWarnings, PunctuationCodeInTypedTextByTarget) {
  const std::vector<compose::TypedText> typed = {{"a$sb", 0, 4}};
  const std::string value = "a$sb";
  compose::Setting s{"Prompt " + value, value, 'C', &typed};
  s.target = batch::DosTarget::kDosboxX;
  EXPECT_EQ(compose::PromptWarnings(s),
            std::vector<std::string>{"The typed text \"a$sb\" holds \"$s\", which DOS reads as a "
                                     "prompt code: it becomes a blank"});
  s.target = batch::DosTarget::kMsDos6;
  EXPECT_EQ(compose::PromptWarnings(s),
            std::vector<std::string>{"The typed text \"a$sb\" holds \"$s\", which is no prompt "
                                     "code: DOS shows nothing for it"});
}

// A typed "%" is read by the batch file; "$e[8m" hides text on ANSI.SYS only.
TEST(PromptWarnings, PercentInTypedTextAndConcealedText) {
  const std::vector<compose::TypedText> typed = {{"100% off", 0, 8}, {"no sign", 8, 7}};
  const std::string value = "100% offno sign$e[8mx";
  const std::vector<std::string> warnings =
      compose::PromptWarnings({"Prompt " + value, value, 'C', &typed});
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "The prompt holds $e[8m (concealed): ANSI.SYS hides the text after it, as the "
            "preview shows, but DOSBox shows it anyway");
  EXPECT_EQ(warnings[1],
            "The typed text \"100% off\" holds \"%\", which a batch file reads as the start of a "
            "parameter (%1) or a variable (%PATH%): DOS drops or replaces it, as the preview "
            "shows (MS-DOS 2 keeps an unset variable as its name and closing %, the later shells "
            "drop it whole, with both of its %); type %% for a single %");
  // The clear is quoted as the prompt writes it.
  for (const std::string code : {"$e[2J", "$e[J", "$e[1J"}) {
    const std::string clears = "a" + code + "b";
    EXPECT_EQ(compose::PromptWarnings({"Prompt " + clears, clears, 'C', nullptr})[0],
              "The prompt holds " + code +
                  ", which clears the screen before every prompt: the output of each command is "
                  "wiped");
  }
  // For a DOSBox target the preview shows concealed text, as DOSBox does.
  compose::Setting dosbox{"Prompt " + value, value, 'C', &typed};
  dosbox.target = batch::DosTarget::kDosbox;
  EXPECT_EQ(compose::PromptWarnings(dosbox)[0],
            "The prompt holds $e[8m (concealed): DOSBox shows the text after it anyway, as the "
            "preview shows, but ANSI.SYS hides it");
}

TEST(PromptWarnings, TypedTextCutAtTheLimitIsCheckedAsFarAsItWent) {
  testing::Session s;
  // 240 characters of "$e[2J" items and colour codes, then a text whose
  // "$t" no longer fits.
  ASSERT_EQ(s.Run(std::string(48, '7') + "8a" + std::string(6, 'x') + "$t\rQn"), 0);
  const auto& typed = s.program.builder().typed_texts();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].pos, 253u);
  EXPECT_EQ(typed[0].size, 2u);
  const std::string value = BlockPromptValue(s.program.builder().prompt_codes());
  for (const std::string& w : compose::PromptWarnings({"Prompt " + value, value, 'C', &typed}))
    EXPECT_EQ(w.find("typed"), std::string::npos) << w;
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

// The report after an update and --preview C: of the file it wrote say the
// same, for every target: the lines below the block that set the prompt
// again, the one whose prompt shows, and the prompt lines that do not run.
TEST(PromptWarnings, TheReportAndThePreviewOfTheNewFileAgree) {
  const struct {
    std::string autoexec;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {testing::ReadBytes(kFixtures + "autoexec/control_flow.bat"), {}},
      {testing::ReadBytes(kFixtures + "override_autoexec.bat"), {}},
      {"IF EXIST SETUP.BAT SETUP.BAT\r\nSET PROMPT=$n\r\n", {{"SETUP.BAT", "PROMPT $p$g\r\n"}}},
      {"SET N=Bob\r\nCALL A\r\n@PROMPT [%N%]\r\n",
       {{"A.BAT", "@echo off\r\nCALL B\r\n"}, {"B.BAT", "PROMPT $t$g\r\n"}}},
      {":top\r\nSET PROMPT=$n\r\nGOTO top\r\nPROMPT never\r\n", {}},
      {"GOTO %1\r\n:A\r\nSET PROMPT=$n\r\n", {}},
  };
  for (const auto& c : cases) {
    for (const batch::DosTargetName& t : batch::kDosTargets) {
      SCOPED_TRACE(c.autoexec + " " + std::string(t.option));
      testing::InstallSession s;
      s.options.target = t.target;
      s.SetAutoexec(c.autoexec);
      for (const auto& [name, bytes] : c.files) testing::WriteBytes(s.drive + "/" + name, bytes);
      ASSERT_EQ(s.Run("3cQyC"), 0);
      const install::LaterLines& later = s.Summary().later;
      const PromptSource preview = ReadPromptSource("C:", s.drives, t.target);
      ASSERT_EQ(preview.error, 0);
      const batch::BatchRun& run = preview.run;
      // Each line of the new file that sets the prompt as it runs, by the
      // line of the file that leads to it; the block's own (line 3) aside.
      const auto top = [](const batch::PromptSet& p) {
        return p.via.empty() ? p.number : p.via.front().number;
      };
      std::vector<long> previewed, reported;
      for (const batch::PromptSet& p : run.settings)
        if (!p.refused && !(p.via.empty() && p.number == 3)) previewed.push_back(top(p));
      for (const install::LaterLines::Setting& l : later.settings) reported.push_back(l.number);
      EXPECT_EQ(reported, previewed);
      ASSERT_TRUE(run.winner);
      EXPECT_EQ(later.winner,
                top(*run.winner) == 3 && run.winner->via.empty() ? 0 : top(*run.winner));
      // The prompt lines that do not run, as the preview names them.
      std::vector<long> idle;
      for (const install::PromptLine& l : preview.lines) {
        bool ran = false;
        for (const batch::PromptSet& p : run.settings)
          ran = ran || (p.via.empty() && p.number == l.number);
        if (!ran) idle.push_back(l.number);
      }
      EXPECT_EQ(later.idle, idle);
    }
  }
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

// MS-DOS 2 takes a long prompt whole at start-up, where it grows the
// environment, and keeps only what fits its 160 bytes after it: the report
// says what PRMPT.BAT, run by hand, then shows; the other targets' 256
// bytes hold it.
TEST(PromptWarnings, AfterTheStartUpMsDos2KeepsWhatFits) {
  for (const batch::DosTarget target : {batch::DosTarget::kMsDos2, batch::DosTarget::kMsDos6}) {
    testing::InstallSession s;
    s.options.target = target;
    s.SetAutoexec("rem\r\n");
    // The block's prompt: 5 + 8 + 105 + 7 = 125 characters.
    ASSERT_EQ(s.Run("8a" + std::string(105, 'x') + "\rQyC"), 0);
    compose::RenderContext context;
    context.target = target;
    const std::vector<std::string> w =
        ReportWarnings(RunReport(s.Summary(), s.program->builder().prompt_codes(), {}, context));
    const std::string after =
        "The prompt takes 133 bytes of the DOS environment (\"PROMPT=\", its text and a closing "
        "0): MS-DOS 2 grows the environment while AUTOEXEC.BAT runs at start-up, so the block "
        "there sets it whole, but after the start-up it holds 160 bytes: PRMPT.BAT, run by hand "
        "then, gets \"Out of environment space\" and keeps the first 122 of the prompt's 125 "
        "characters";
    // Besides the line's length, which both are told of.
    EXPECT_EQ(std::count(w.begin(), w.end(), after), target == batch::DosTarget::kMsDos2 ? 1 : 0)
        << ::testing::PrintToString(w);
    EXPECT_EQ(w.size(), target == batch::DosTarget::kMsDos2 ? 2u : 1u)
        << ::testing::PrintToString(w);
  }
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

// The summary of the lines below the block, whole, as text.
std::string Told(const install::LaterLines& l) {
  std::string out;
  const auto risk = [&](const install::LaterLines::Risk& r) {
    out += std::to_string(r.number) + " [" + r.text + "] " + std::to_string(r.bytes) + "; ";
  };
  for (const auto& s : l.settings)
    out += "set " + std::to_string(s.number) + " [" + s.text + "] " + std::to_string(s.decided) +
           (s.at_sign ? " @" : "") + " " + s.chained + (s.chained_without_call ? " run" : "") +
           " " + s.chained_file + ":" + std::to_string(s.chained_number) + " [" + s.chained_text +
           "]; ";
  out += "more " + std::to_string(l.more_settings) + "; winner " + std::to_string(l.winner) + "; ";
  for (long n : l.idle) out += "idle " + std::to_string(n) + "; ";
  for (const auto& c : l.colours)
    out += "colours " + std::to_string(c.number) + (c.old_prompt ? " old" : "") + "; ";
  out += "more colours " + std::to_string(l.more_colours) + "; ";
  out += "environment " + std::to_string(l.at_prompt) + " " + std::to_string(l.own_peak) + "; ";
  risk(l.over_dos2);
  risk(l.over_dos5);
  return out;
}

// Files of a few lines that come back again and again, in every order: a
// line passed over because it changed nothing and, with nothing changed
// since, would change nothing again leaves the summary as running every
// line does, for every target.
TEST(PromptWarnings, LinesPassedOverAsIdleChangeNothing) {
  // Lines that set, test and use the same few variables, with the
  // lines that jump, call and loop around them.
  const std::vector<std::string> vocabulary = {
      "SET A=1",
      "SET A=2",
      "SET A=22",
      "SET A=",
      "IF %A%==2 PROMPT two",
      "IF %A%==1 GOTO end",
      "set b=%A%x",
      "PROMPT %B%$g",
      "PATH C:\\DOS;C:\\WINDOWS",
      "PATH %PATH%;C:\\BIN",
      "SET PROMPT=$n",
      "@echo off",
      "echo \x1b[31mred",
      "IF EXIST X SET A=3",
      "IF NOT EXIST Y PATH C:\\Z",
      "GOTO end",
      ":end",
      "CALL SUB %A%",
      "LH MOUSE",
      "SUB.BAT",
      "FOR %%v IN (1 2) DO SET A=%%v",
      "rem just a remark",
      "",
      "SET LONG=" + std::string(120, 'L'),
      "SET LONG=",
      "@SET A=1",
  };

  testing::TempDir dir;
  std::filesystem::create_directory(dir / "c");
  testing::WriteBytes(dir / "c/X", "x\r\n");
  testing::WriteBytes(dir / "c/SUB.BAT", "SET S=%1\r\nPROMPT sub$g\r\n");
  dosfs::HostFileSystem host;
  dosfs::Drives drives;
  ASSERT_EQ(drives.Add("C=" + (dir / "c")), "");
  uint64_t state = 7;
  const auto next = [&](std::size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % n);
  };
  long passed_over = 0;
  for (int file = 0; file < 600; ++file) {
    // A handful of the lines, drawn again and again.
    // the first lines, which set and test A, drawn more often.
    std::vector<std::string> few;
    for (std::size_t k = 2 + next(4); k > 0; --k)
      few.push_back(vocabulary[next(2) ? next(8) : next(vocabulary.size())]);
    std::vector<std::string> lines;
    for (std::size_t k = 10 + next(50); k > 0; --k) lines.push_back(few[next(few.size())]);
    for (const batch::DosTargetName& t : batch::kDosTargets) {
      SCOPED_TRACE(::testing::PrintToString(lines) + " " + std::string(t.option));
      std::string told[2];
      long run[2] = {};
      for (int remember = 0; remember < 2; ++remember) {
        dosfs::DosFiles files(host, drives, dir.path());
        install::LaterLines later;
        install::LaterLinesScan scan(files, 'C', "$p$g", later);
        scan.SetTarget(t.target);
        scan.RememberIdleLines(remember == 1);
        for (std::size_t i = 0; i < lines.size(); ++i)
          scan.Kept(static_cast<long>(5 + i), lines[i]);
        scan.Finish();
        told[remember] = Told(later);
        run[remember] = scan.lines_run();
      }
      EXPECT_EQ(told[1], told[0]);
      passed_over += run[0] - run[1];
    }
  }
  // The files did come back to lines that had changed nothing.
  EXPECT_GT(passed_over, 1000);
}

}  // namespace
}  // namespace vorlindex
