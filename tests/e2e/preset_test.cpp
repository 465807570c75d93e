// The presets: each one started with --preset, written, and read back by
// --from (with and without --edit) unchanged; and P in the editing mode,
// which lists them with their renderings and starts from one.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "compose/presets.h"
#include "e2e_fixture.h"

// For gtest: a preset shown by its name.
namespace vorlindex::compose {
void PrintTo(const Preset& p, std::ostream* os);
void PrintTo(const Preset& p, std::ostream* os) {
  *os << p.name;
}
}  // namespace vorlindex::compose

namespace e2e {
namespace {

using vorlindex::compose::kPresets;
using vorlindex::compose::Preset;

class PresetTest : public VorlindexTest, public ::testing::WithParamInterface<Preset> {
 protected:
  // A run without a terminal: `args`, then Q and n; PRMPT.BAT as it leaves it.
  std::string QuitPiped(std::vector<std::string> args) {
    std::filesystem::remove(Path("PRMPT.BAT"));
    args.insert(args.begin(), VORLINDEX_BINARY);
    args.push_back("--quiet");
    PipedRun run = RunPiped(args, env_, dir_, "Qn");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return ReadFile("PRMPT.BAT");
  }
};

TEST_P(PresetTest, WrittenAndReadBackUnchanged) {
  const Preset& p = GetParam();
  const std::string written = PrmptBat("$e[0m" + std::string(p.codes));
  StartAndWaitForBuildScreen({"--preset", std::string(p.name), "--quiet"});
  EXPECT_EQ(QuitAndReadPrmpt("Q", "n"), written);
  std::filesystem::copy_file(Path("PRMPT.BAT"), Path("FROM.BAT"));
  EXPECT_EQ(QuitPiped({"--from", "FROM.BAT"}), written);
  EXPECT_EQ(QuitPiped({"--edit", "--from", "FROM.BAT"}), written);
  EXPECT_EQ(QuitPiped({"--edit", "--preset=" + std::string(p.name)}), written);
}

INSTANTIATE_TEST_SUITE_P(EveryPreset, PresetTest, ::testing::ValuesIn(kPresets),
                         [](const ::testing::TestParamInfo<Preset>& param) {
                           std::string name;
                           for (char c : param.param.name)
                             if (c != '-') name += c;
                           return name;
                         });

// P lists the presets, each with how DOS shows it; a digit starts from
// one, as one change that Backspace takes back.
TEST_F(VorlindexTest, PresetKeyInTheEditingMode) {
  StartAndWaitForBuildScreen({"--edit", "--quiet"});
  TypeUntilText("3c", 23, "<DIR>");
  TypeUntilText("p", 10, "Start from a preset");
  EXPECT_TRUE(TextAt(s_, 1, 12, "1", kWhite));
  EXPECT_TRUE(TextAt(s_, 4, 12, "path", 7));
  EXPECT_TRUE(TextAt(s_, 20, 12, "$p$g", 7));
  EXPECT_TRUE(TextAt(s_, 20, 13, "C:\\>", 7));
  EXPECT_TRUE(TextAt(s_, 20, 19, "C:\\", kLightGreen));
  EXPECT_TRUE(TextAt(s_, 23, 19, ">", kWhite));
  TypeUntilText("2", 23, "<TIME> <DIR>>");
  EXPECT_TRUE(TextAt(s_, 1, 12, "        ", kWhite));
  Type(
      keys::kBackspace, [&] { return s_.RowText(23).find("<DIR>  ") != std::string::npos; },
      "the preset taken back");
  EXPECT_EQ(QuitAndReadPrmpt("Q", "n"), PrmptBat("$e[0m$e[1;32m$p"));
}

}  // namespace
}  // namespace e2e
