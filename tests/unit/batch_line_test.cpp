// What COMMAND.COM does to a batch line before it runs it: "%" expanded
// (the cases checked against the MS-DOS 2.0 shell), then redirections and a
// pipe taken off.
#include "batch/batch_line.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlindex {
namespace {

using batch::BatchEnvironment;
using batch::ExpandPercent;
using batch::Redirection;
using batch::SplitRedirections;

// The prompt text a line sets, per target: the shells of DOS skip the
// blanks, ",", ";" and "=" after PROMPT; DOSBox-X's drops the one character
// after the name and keeps the rest.
TEST(BatchLine, ThePromptTextALineSetsPerTarget) {
  const struct {
    const char* line;
    const char* dos;       // MS-DOS 2, 6 and FreeDOS; "-" for no prompt set
    const char* dosbox_x;  // DOSBox-X's shell
  } cases[] = {
      {"PROMPT ,;[x", "[x", ",;[x"}, {"prompt\t,;=[$n]", "[$n]", ",;=[$n]"},
      {"PROMPT,;[x", "[x", ";[x"},   {"PROMPT=$p$g", "$p$g", "$p$g"},
      {"PROMPT  $p", "$p", " $p"},   {"PROMPT", "", ""},
      {"PROMPT ", "", ""},           {"PROMPT>x", ">x", ">x"},
      {"SET PROMPT=,x", ",x", ",x"}, {"PROMPTS x", "-", "-"},
  };
  for (const auto& c : cases) {
    for (const batch::DosTargetName& t : batch::kDosTargets) {
      const char* want = t.target == batch::DosTarget::kDosboxX ? c.dosbox_x : c.dos;
      const std::optional<std::string_view> got = batch::PromptSetBy(c.line, t.target);
      EXPECT_EQ(got ? std::string(*got) : std::string("-"), want) << c.line << " " << t.option;
    }
  }
}

TEST(BatchLine, PercentAsDos2ExpandsIt) {
  BatchEnvironment env;
  env.batch_name = "P1";
  env.variables = {{"PATH", "Z:\\"}, {"COMSPEC", "C:\\COMMAND.COM"}};
  const struct {
    const char* line;
    const char* run;
  } cases[] = {
      // The second "%" closes a variable name; one not set stays as the
      // name and its closing "%", so the "%1" here is plain text.
      {"100% off, 50%% and %1 x", "100 off, 50% and %1 x"},
      {"[%0][%1][%2][%9]", "[P1][][][]"},
      {"[%a][%][%%][%x%][%path%][%]", "[a][%][%][x%][Z:\\][]"},
      {"[%%1][%%%%x][%%1%%]", "[%1][%%x][%1%]"},
      {"%comspec%", "C:\\COMMAND.COM"},
      {"50%", "50"},
      {"%", ""},
      {"no percent", "no percent"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandPercent(c.line, env, batch::DosTarget::kMsDos2), c.run) << c.line;
}

// The shells of DOS 3.3 and later drop an unset variable whole, both of its
// "%" with it; arguments fill %1 to %9.
TEST(BatchLine, PercentAsDos6ExpandsIt) {
  BatchEnvironment env;
  env.batch_name = "P1";
  env.arguments = {"one", "two"};
  env.variables = {{"PATH", "Z:\\"}, {"COMSPEC", "C:\\COMMAND.COM"}};
  const struct {
    const char* line;
    const char* run;
  } cases[] = {
      // The "%" of "%1" closes the name " and ": no argument there.
      {"100% off, 50%% and %1 x", "1001 x"},
      {"%1 and %2", "one and two"},
      {"[%0][%1][%2][%3][%9]", "[P1][one][two][][]"},
      {"[%a][%][%%][%x%][%path%][%]", "[][%][][Z:\\][]"},
      {"100% off", "100 off"},
      {"%", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandPercent(c.line, env, batch::DosTarget::kMsDos6), c.run) << c.line;
  // What is kept stops at the limit, in the middle of a value too.
  std::string out = "old";
  batch::ExpandPercentInto("ab%path%cd", env.variables, "P1", {}, batch::DosTarget::kMsDos6, out,
                           3);
  EXPECT_EQ(out, "abZ");
}

TEST(BatchLine, RedirectionsAndAPipeAreTakenOff) {
  const struct {
    const char* line;
    const char* command;
    std::vector<std::pair<Redirection::Kind, std::string>> redirections;
  } cases[] = {
      {"prompt $p$g", "prompt $p$g", {}},
      {"prompt a>b", "prompt a", {{Redirection::Kind::kOutput, "b"}}},
      {"prompt a>> log.txt c", "prompt a c", {{Redirection::Kind::kAppend, "log.txt"}}},
      {"prompt a<in", "prompt a", {{Redirection::Kind::kInput, "in"}}},
      {"prompt $p>", "prompt $p", {{Redirection::Kind::kOutput, ""}}},
      {"prompt a|dir /w", "prompt a", {{Redirection::Kind::kPipe, "dir /w"}}},
      {"prompt <x>y",
       "prompt ",
       {{Redirection::Kind::kInput, "x"}, {Redirection::Kind::kOutput, "y"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const batch::BatchCommand got = SplitRedirections(c.line);
    EXPECT_EQ(got.command, c.command);
    ASSERT_EQ(got.redirections.size(), c.redirections.size());
    for (std::size_t i = 0; i < got.redirections.size(); ++i) {
      EXPECT_EQ(got.redirections[i].kind, c.redirections[i].first);
      EXPECT_EQ(got.redirections[i].target, c.redirections[i].second);
    }
  }
  bool refused = true;
  EXPECT_TRUE(batch::RedirectionWarnings(SplitRedirections("prompt $p$g"), &refused).empty());
  EXPECT_FALSE(refused);
  EXPECT_EQ(batch::RedirectionWarnings(SplitRedirections("prompt a>b"), &refused).size(), 1u);
  EXPECT_FALSE(refused);
  // No file after ">" or "<": DOS does not run the command.
  batch::RedirectionWarnings(SplitRedirections("prompt $p>"), &refused);
  EXPECT_TRUE(refused);
  batch::RedirectionWarnings(SplitRedirections("prompt $p<"), &refused);
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace vorlindex
