// The options every run starts with: the configuration file's lines and
// VORLINDEX_OPTIONS, their warnings, and how the command line wins.
#include "program/defaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "program/command_line.h"
#include "session.h"

namespace vorlindex {
namespace {

// Runs the merge the way main would: a program name goes in front, because MergedArguments takes
// an argv, and comes off the result so that cases list only options. args is taken by value so it
// can be changed here.
std::vector<std::string> Merged(const Defaults& defaults, std::vector<std::string> args) {
  args.insert(args.begin(), "vorlindex");
  std::vector<const char*> argv;
  // The pointers point into the strings of args, so args must not change from here until the merge
  // has returned.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::vector<std::string> merged =
      MergedArguments(defaults, static_cast<int>(argv.size()), argv.data());
  merged.erase(merged.begin());
  return merged;
}

TEST(Defaults, ConfigFileLines) {
  Defaults d;
  AddConfigText(
      "# my defaults\n"
      "--edit\n"
      "\n"
      "  --dos 2  \r\n"
      "--drive C=/my dos\n"
      "--bogus\n"
      "--dos 7\n"
      "--help\n"
      "--preset=time\n"
      "edit\n"
      "--backup --quiet\n",
      "cfg", d);
  ASSERT_EQ(d.options.size(), 6u);
  EXPECT_EQ(d.options[0].words, std::vector<std::string>{"--edit"});
  EXPECT_EQ(d.options[1].words, (std::vector<std::string>{"--dos", "2"}));
  EXPECT_EQ(d.options[1].where, "cfg:4");
  // The blank inside the directory does not split the value, although the blank in "--backup
  // --quiet" separates two options.
  EXPECT_EQ(d.options[2].words, (std::vector<std::string>{"--drive", "C=/my dos"}));
  EXPECT_EQ(d.options[3].words, std::vector<std::string>{"--preset=time"});
  EXPECT_EQ(d.options[4].words, std::vector<std::string>{"--backup"});  // two on one line
  EXPECT_EQ(d.options[5].words, std::vector<std::string>{"--quiet"});
  EXPECT_EQ(d.options[5].where, "cfg:11");
  EXPECT_EQ(d.warnings, (std::vector<std::string>{
                            "vorlindex: cfg:6: unknown option '--bogus'; ignored",
                            "vorlindex: cfg:7: option '--dos' takes 2, 6, freedos, dosbox-x or "
                            "dosbox, not '7'; ignored",
                            "vorlindex: cfg:8: '--help' only applies on the command line; ignored",
                            "vorlindex: cfg:10: unexpected argument 'edit'; ignored",
                        }));
}

TEST(Defaults, EnvironmentWords) {
  Defaults d;
  // The value of --resume is optional: the first takes 3, while the second is followed by another
  // option and stands alone. --drive comes last with nothing after it, so it is the one dropped.
  AddEnvironmentOptions("  --backup --dos 6 --resume 3 --resume --quiet --drive", d);
  ASSERT_EQ(d.options.size(), 5u);
  EXPECT_EQ(d.options[1].words, (std::vector<std::string>{"--dos", "6"}));
  EXPECT_EQ(d.options[2].words, (std::vector<std::string>{"--resume", "3"}));
  EXPECT_EQ(d.options[3].words, std::vector<std::string>{"--resume"});
  // The variable has no lines, so its name alone is the place.
  EXPECT_EQ(d.options[4].where, "VORLINDEX_OPTIONS");
  EXPECT_EQ(d.warnings, std::vector<std::string>{
                            "vorlindex: VORLINDEX_OPTIONS: option '--drive' needs a value X=DIR; "
                            "ignored"});
}

// The file first, then the variable, then the command line; a later choice
// of the same kind replaces an earlier one.
TEST(Defaults, TheCommandLineWins) {
  Defaults d;
  AddConfigText("--edit\n--from=A.BAT\n--ascii\n--drive C=/c\n--drive=d=/d\n--dos 2\n", "cfg", d);
  // Must follow the file's call, as both append to d and later entries win. Even with no
  // arguments, --preset path replaces --from=A.BAT, and c=/cc replaces C=/c because the letter's
  // case does not matter; drive d is kept.
  AddEnvironmentOptions("--preset path --backup --drive c=/cc", d);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> merged;
  } cases[] = {
      {{},
       {"--edit", "--ascii", "--drive=d=/d", "--dos", "2", "--preset", "path", "--backup",
        "--drive", "c=/cc"}},
      {{"--resume", "--utf8", "--drive", "D=/x", "--dos=6"},
       {"--edit", "--backup", "--drive", "c=/cc", "--resume", "--utf8", "--drive", "D=/x",
        "--dos=6"}},
      {{"--history"}, {"--ascii", "--drive=d=/d", "--dos", "2", "--drive", "c=/cc", "--history"}},
      {{"--", "--resume"},
       {"--edit", "--ascii", "--drive=d=/d", "--dos", "2", "--preset", "path", "--backup",
        "--drive", "c=/cc", "--", "--resume"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const std::vector<std::string> merged = Merged(d, c.args);
    EXPECT_EQ(merged, c.merged);
    // What is left is a command line the program takes (but for "--").
    if (c.args.empty() || c.args[0] != "--") {
      // Merged took the program name off, so it is put back before parsing.
      std::vector<const char*> argv = {"vorlindex"};
      for (const std::string& a : merged) argv.push_back(a.c_str());
      EXPECT_NE(ParseCommandLine(static_cast<int>(argv.size()), argv.data()).action,
                CommandLine::Action::kUsageError);
    }
  }
}

TEST(Defaults, FileAndNoConfig) {
  EXPECT_EQ(ConfigFile("/x", "/home/u"), "/x/vorlindex/config");
  // A relative first directory is passed over for the home one, and the slash ending "/home/u/" is
  // not doubled.
  EXPECT_EQ(ConfigFile("rel", "/home/u/"), "/home/u/.config/vorlindex/config");
  EXPECT_EQ(ConfigFile(nullptr, "/home/u"), "/home/u/.config/vorlindex/config");
  EXPECT_EQ(ConfigFile(nullptr, nullptr), std::nullopt);

  testing::TempDir dir;
  EXPECT_TRUE(ReadDefaults(dir / "none", nullptr).warnings.empty());  // no file: fine
  { std::ofstream(dir / "config") << "--edit\n--nope\n"; }
  // The stream above is a temporary, destroyed at the end of its statement, so the file is written
  // and closed before this read.
  const Defaults d = ReadDefaults(dir / "config", "--quiet");
  // One option is from the file (--edit) and one from the variable (--quiet).
  ASSERT_EQ(d.options.size(), 2u);
  EXPECT_EQ(d.warnings, std::vector<std::string>{"vorlindex: " + (dir / "config") +
                                                 ":2: unknown option '--nope'; ignored"});
  // A directory where the file should be: one warning, no options.
  const Defaults unreadable = ReadDefaults(dir.path(), nullptr);
  EXPECT_TRUE(unreadable.options.empty());
  ASSERT_EQ(unreadable.warnings.size(), 1u);
  EXPECT_EQ(unreadable.warnings[0],
            "vorlindex: " + dir.path() + ": Is a directory; its options are ignored");

  const char* with[] = {"vorlindex", "--edit", "--no-config"};
  const char* after_end[] = {"vorlindex", "--", "--no-config"};
  EXPECT_TRUE(NoConfigGiven(3, with));
  // After "--" the same word is a plain argument, so the configuration still applies.
  EXPECT_FALSE(NoConfigGiven(3, after_end));
}

}  // namespace
}  // namespace vorlindex
