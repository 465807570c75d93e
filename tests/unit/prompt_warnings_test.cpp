// The warnings about a prompt: on small batch files that show each case, on
// an AUTOEXEC.BAT whose later lines set the prompt again, and on "$" codes
// in typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  install::Drives drives;
  PromptSource source = ReadPromptSource(kFixtures + name, drives);
  EXPECT_EQ(source.Problem(), "") << name;
  if (source.lines.empty()) return {"(no prompt)"};
  const std::string& line = source.lines.back().text;
  return prompt::PromptWarnings({line, *install::PromptSetBy(line), 'C', nullptr});
}

// Which of the warnings a list holds, by their key words.
std::string Kinds(const std::vector<std::string>& warnings) {
  const std::pair<const char*, const char*> kinds[] = {
      {"but DOS reads only the first 127 characters", "long"},
      {"which then swallows the first key", "+cut-in-sequence"},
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
      {"long_line.bat", "long+cut-in-sequence environment"},
      {"big_environment.bat", "environment"},
      {"environment_just_fits.bat", ""},
      {"clear_screen.bat", "clear"},
      {"open_sequence.bat", "open"},
  };
  for (const auto& c : cases) EXPECT_EQ(Kinds(FixtureWarnings(c.fixture)), c.kinds) << c.fixture;
}

TEST(PromptWarnings, TheFiguresAndTheRemedy) {
  std::vector<std::string> w = FixtureWarnings("long_line.bat");
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NE(w[0].find("is 149 characters long"), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("cut after \"m$p$gab$e[1;\""), std::string::npos) << w[0];
  w = FixtureWarnings("big_environment.bat");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("takes 118 bytes"), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("leaves about 112"), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("\"Out of environment space\""), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("in CONFIG.SYS: SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P"), std::string::npos)
      << w[0];
  EXPECT_EQ(prompt::EnvironmentBytes("$p$g"), 12u);
}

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
  for (const auto& l : s.Summary().prompt_set_again) got.emplace_back(l.number, l.text);
  EXPECT_EQ(got, want);
  // They are where the summary says in the rewritten file.
  std::vector<install::PromptLine> lines;
  ASSERT_EQ(install::ReadPromptLines(*s.files, "C:\\AUTOEXEC.BAT", &lines), 0);
  ASSERT_EQ(lines.size(), want.size() + 1);
  EXPECT_EQ(lines[0].number, 3) << "the block's own";
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i + 1].number, want[i].first);

  const std::string report =
      RunReport(s.Summary(), s.program->builder().prompt_codes(), {}, prompt::RenderContext{});
  for (const auto& [number, text] : want) {
    const std::string shown = text[0] == '\t' ? "^I@ @prompt=$d" : text;
    EXPECT_NE(report.find("Warning: Line " + std::to_string(number) +
                          " of C:\\AUTOEXEC.BAT, below the new block, sets the prompt again: \"" +
                          shown + "\": the new prompt will not show.\n"),
              std::string::npos)
        << report;
  }
}

// However many lines set the prompt again, the summary names the first few
// and counts the rest, and the report says so.
TEST(PromptWarnings, ManyLinesThatSetThePromptAgainAreCounted) {
  testing::InstallSession s;
  std::string old;
  const int n = static_cast<int>(install::InstallSummary::kPromptLinesKept) + 3;
  for (int i = 0; i < n; ++i) old += "SET PROMPT=$p" + std::to_string(i) + "\r\n";
  s.SetAutoexec(old);
  ASSERT_EQ(s.Run("3cQyC"), 0);
  ASSERT_EQ(s.Summary().prompt_set_again.size(), install::InstallSummary::kPromptLinesKept);
  EXPECT_EQ(s.Summary().prompt_set_again.back().number,
            4 + static_cast<long>(install::InstallSummary::kPromptLinesKept));
  EXPECT_EQ(s.Summary().more_prompt_set_again, 3);
  const std::string report =
      RunReport(s.Summary(), s.program->builder().prompt_codes(), {}, prompt::RenderContext{});
  EXPECT_NE(report.find("Warning: 3 more lines of C:\\AUTOEXEC.BAT, below the new block, set the "
                        "prompt again: the new prompt will not show.\n"),
            std::string::npos)
      << report;
}

TEST(PromptWarnings, NoneForAFileThatSetsThePromptOnlyInTheBlock) {
  testing::InstallSession s;
  s.SetAutoexec("@ECHO OFF\r\nprompt $p$g\r\nPATH C:\\DOS\r\n");
  ASSERT_EQ(s.Run("3cQyC"), 0);
  EXPECT_TRUE(s.Summary().prompt_set_again.empty());
  const std::string report =
      RunReport(s.Summary(), s.program->builder().prompt_codes(), {}, prompt::RenderContext{});
  EXPECT_EQ(report.find("Warning"), std::string::npos) << report;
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
        "after it: it becomes a single $, and the rest of the code after it shows as text"}},
      {"8ax$\r8at\r",
       {"The typed text \"x$\" holds a \"$\" at its end, which forms \"$$\" with the character "
        "after it: it becomes a single $, and the rest of the code after it shows as text"}},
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
        prompt::PromptWarnings({"Prompt " + value, value, 'C', &s.program.builder().typed_texts()});
    EXPECT_EQ(got, c.warnings);
  }
}

// A typed "%" is read by the batch file; "$e[8m" hides text on ANSI.SYS only.
TEST(PromptWarnings, PercentInTypedTextAndConcealedText) {
  const std::vector<prompt::TypedText> typed = {{"100% off", 0, 8}, {"no sign", 8, 7}};
  const std::string value = "100% offno sign$e[8mx";
  const std::vector<std::string> warnings =
      prompt::PromptWarnings({"Prompt " + value, value, 'C', &typed});
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "The prompt holds $e[8m (concealed): ANSI.SYS hides the text after it, as the "
            "preview shows, but DOSBox shows it anyway");
  EXPECT_EQ(warnings[1],
            "The typed text \"100% off\" holds \"%\", which a batch file reads as the start of a "
            "parameter (%1) or a variable (%PATH%): DOS drops or replaces it, as the preview "
            "shows; type %% for a single %");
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
  for (const std::string& w : prompt::PromptWarnings({"Prompt " + value, value, 'C', &typed}))
    EXPECT_EQ(w.find("typed"), std::string::npos) << w;
}

}  // namespace
}  // namespace vorlindex
