// The options every run starts with, in the real program: the configuration
// file, VORLINDEX_OPTIONS over it, the command line over both, --no-config,
// and a bad line that is a warning only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

class ConfigTest : public VorlindexTest {
 protected:
  void SetUp() override {
    VorlindexTest::SetUp();
    std::filesystem::create_directories(Path("cfg/vorlindex"));
    std::filesystem::create_directories(Path("c"));
    env_["XDG_CONFIG_HOME"] = Path("cfg");
  }
  PipedRun Run(std::vector<std::string> args, const std::string& keys) {
    std::filesystem::remove(Path("PRMPT.BAT"));
    args.insert(args.begin(), VORLINDEX_BINARY);
    return RunPiped(args, env_, dir_, keys);
  }
  std::string PromptLine() {
    const std::string bat = ReadFile("PRMPT.BAT");
    const std::size_t at = bat.find("Prompt ");
    return at == std::string::npos ? bat : bat.substr(at, bat.find('\r', at) - at);
  }
};

TEST_F(ConfigTest, EditAndBackupInOneLine) {
  WriteFile("cfg/vorlindex/config", "# every run\n--edit --backup\n");
  WriteFile("c/AUTOEXEC.BAT", "echo old\r\n");
  PipedRun run = Run({"--drive", "C=" + Path("c"), "--quiet"}, "3cQyC");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("As DOS shows: C:\\"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile("c/AUTOEXEC.BAK"), "echo old\r\n");
  EXPECT_EQ(run.err, "");

  // --no-config: neither, as without the file.
  std::filesystem::remove(Path("c/AUTOEXEC.BAK"));
  run = Run({"--drive", "C=" + Path("c"), "--quiet", "--no-config"}, "3cQyC");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find("As DOS shows"), std::string::npos) << run.out;
  EXPECT_FALSE(Exists("c/AUTOEXEC.BAK"));
}

// The file, then the variable, then the command line: the last choice of a
// prompt to start from wins.
TEST_F(ConfigTest, Precedence) {
  WriteFile("cfg/vorlindex/config", "--preset path\n--quiet\n");
  struct Case {
    const char* env;  // VORLINDEX_OPTIONS; nullptr: unset
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {nullptr, {}, "Prompt $e[0m$p$g$e[0;1m"},
      {"--preset time", {}, "Prompt $e[0m$t $p$g$e[0;1m"},
      {"--preset time", {"--preset", "two-line"}, "Prompt $e[0m$p$_$g$e[0;1m"},
      // The newest prompt of the history: the run before.
      {"--preset time", {"--resume"}, "Prompt $e[0m$p$_$g$e[0;1m"},
      {"--preset time", {"--no-config"}, "Prompt $e[0m$e[0;1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    if (c.env)
      env_["VORLINDEX_OPTIONS"] = c.env;
    else
      env_.erase("VORLINDEX_OPTIONS");
    PipedRun run = Run(c.args, "Qn");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(PromptLine(), c.line);
  }
}

// A bad line is one warning naming the file and the line; the run goes on
// with the other lines.
TEST_F(ConfigTest, BadLinesWarnOnly) {
  WriteFile("cfg/vorlindex/config", "--edit\n--dos 9\n--history\n--preset=path\n");
  env_["VORLINDEX_OPTIONS"] = "--colour";
  PipedRun run = Run({"--quiet"}, "Qn");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string file = Path("cfg/vorlindex/config");
  EXPECT_EQ(run.err,
            "vorlindex: " + file +
                ":2: option '--dos' takes 2, 6, freedos, dosbox-x or dosbox, not '9'; ignored\n" +
                "vorlindex: " + file +
                ":3: '--history' only applies on the command line; ignored\n" +
                "vorlindex: VORLINDEX_OPTIONS: unknown option '--colour'; ignored\n");
  EXPECT_EQ(PromptLine(), "Prompt $e[0m$p$g$e[0;1m");
  EXPECT_NE(run.out.find("As DOS shows: C:\\>"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace e2e
