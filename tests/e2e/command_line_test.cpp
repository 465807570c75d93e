// The program started with options, and without a terminal.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e_fixture.h"

namespace e2e {
namespace {

// Options that end the program before the screen is touched.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's directory
  int status;
  std::string shown;  // part of what is printed
};
void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

class OptionTest : public VorlindexTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, EndsBeforeTheScreenIsTouched) {
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) {
    std::string arg = a;
    if (size_t at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, dir_);
    args.push_back(arg);
  }
  Start(args);
  ExpectExit(GetParam().status);
  EXPECT_NE(s_.Output().find(GetParam().shown), std::string::npos) << s_.Output();
  EXPECT_EQ(s_.Output().find('\x1b'), std::string::npos) << "terminal controls sent";
  EXPECT_TRUE(TerminalRestored(s_));
  EXPECT_TRUE(Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionTest,
    ::testing::Values(OptionCase{"Version", {"--version"}, 0, "vorlindex " VORLINDEX_VERSION},
                      OptionCase{"Help", {"--help"}, 0, "man vorlindex"},
                      OptionCase{"UnknownOption", {"--colour"}, 2, "vorlindex"},
                      OptionCase{"StrayArgument", {"C:"}, 2, "vorlindex"},
                      OptionCase{"AsciiAndUtf8", {"--ascii", "--utf8"}, 2, "exclude"},
                      OptionCase{"OptionAfterDoubleDash", {"--", "--help"}, 2, "unexpected"},
                      OptionCase{"DriveWithoutDirectory", {"--drive", "C"}, 2, "vorlindex"},
                      OptionCase{"DriveNotALetter", {"--drive", "1=@"}, 2, "vorlindex"},
                      OptionCase{"DriveDirectoryMissing", {"--drive", "C=@/none"}, 2, "vorlindex"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HeadlessTest : public VorlindexTest {
 protected:
  PipedRun Run(const std::string& keys, const StdoutSetup& stdout_setup = {},
               int timeout_ms = 4000) {
    // No report after the end: standard error shows only what went wrong.
    return RunPiped({VORLINDEX_BINARY, "--quiet"},
                    {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, dir_, keys, timeout_ms,
                    stdout_setup);
  }
};

// The final screen of "3cqn" as text.
std::string QuitScreenText() {
  std::string text;
  for (int row = 1; row <= 22; ++row) text += row == 19 ? "File written:PRMPT.BAT!\n" : "\n";
  return text + "Current Prompt: <DIR>\n\n";
}

TEST_F(HeadlessTest, ScriptedKeysAndTheFinalScreenAsText) {
  PipedRun run = Run("3cqn");
  ASSERT_TRUE(run.finished) << "hung without a terminal";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "") << "a normal end says nothing";
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "drew while running";
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 25u) << run.out;
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(lines[row - 1], row == 19 ? "File written:PRMPT.BAT!" : "") << "row " << row;
  }
  EXPECT_EQ(lines[22], "Current Prompt: <DIR>");
  EXPECT_EQ(lines[23], "");
  EXPECT_NE(lines[24].find("Vorlindex ver. " VORLINDEX_VERSION), std::string::npos) << lines[24];
  EXPECT_NE(lines[24].back(), ' ') << "trailing blanks kept";
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat("$e[0m$e[1;32m$p"));
}

TEST_F(HeadlessTest, EndOfInputIsABreak) {
  PipedRun run = Run("3c8");
  ASSERT_TRUE(run.finished) << "hung at the end of its input";
  EXPECT_EQ(run.exit_code, 1);
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Error:255");
  EXPECT_EQ(run.err,
            "vorlindex: error 255: standard input ended before the program did (give every key "
            "up to the quit, e.g. printf '3cqn' | vorlindex); the prompt built is kept: "
            "vorlindex --resume brings it back\n");
  EXPECT_FALSE(Exists("PRMPT.BAT"));
}

// A reader that pauses on a full pipe, whose write end is non-blocking as a
// shared stdout may be: it is waited for however long it takes.
TEST_F(HeadlessTest, ASlowReaderGetsTheWholeScreen) {
  StdoutSetup slow_reader;
  slow_reader.reader_pause_ms = 2000;
  PipedRun run = Run("3cqn", slow_reader, 8000);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with(QuitScreenText())) << testing::PrintToString(run.out);
  EXPECT_EQ(Lines(run.out).size(), 25u);
}

// A screen that cannot be written is a failure, reported on stderr, even
// after a run that did all it had to.
TEST_F(HeadlessTest, AnUnwritableScreenFailsTheRun) {
  StdoutSetup full_device;
  full_device.file = "/dev/full";
  PipedRun run = Run("3cqn", full_device);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "vorlindex: cannot write the screen: No space left on device\n");
  EXPECT_EQ(ReadFile("PRMPT.BAT"), PrmptBat("$e[0m$e[1;32m$p")) << "the run itself succeeded";
}

}  // namespace
}  // namespace e2e
