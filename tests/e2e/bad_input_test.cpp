// Bytes from outside reach the terminal only as glyphs: whatever is typed (raw
// bytes, escape sequences, broken UTF-8), whatever a command-line value or a
// host path holds, the terminal gets the program's own sequences and nothing
// else.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "terminal_output_check.h"

namespace e2e {
namespace {

using vorlindex::testing::StrayTerminalBytes;

// Sequences a terminal acts on, whole and cut short, and broken UTF-8.
const std::vector<std::string> kFragments = {
    "\x1b[31m",
    "\x1b[2J",
    "\x1b[?1049h",
    "\x1b]0;title\a",
    "\x1b]52;c;cGFzdGU=\x1b\\",
    "\x1bP+q544e\x1b\\",
    "\x9b"
    "6n",
    "\xc2\x9b"
    "6n",
    "\xc2\x85",
    "\xe2\x80",
    "\xf0\x9f\x98",
    "\x1b[",
    "\xed\xa0\x80",
};

// Every byte but the interrupt key and the two that end a line, then the
// fragments, then every glyph of 128-255 as a terminal sends it in UTF-8.
std::string TypedHostile() {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (b != 3 && b != '\r' && b != '\n') bytes += static_cast<char>(b);
  for (const std::string& f : kFragments) bytes += f;
  // U+00C7 (128), U+00E9 (130), U+00A2 (155), U+2588 (219), U+00A0 (255)...
  for (const char* glyph : {"\u00c7", "\u00e9", "\u00a2", "\u2588", "\u00a0", "\u03c0"})
    bytes += glyph;
  return bytes;
}

TEST_F(VorlindexTest, TypedBytesReachTheTerminalOnlyAsGlyphs) {
  StartAndWaitForBuildScreen();
  // Free-text lines full of it, each in a colour; the picker answered
  // wrongly first with what holds no letter.
  std::string picker_garbage = std::string("\x01\x02\x7f\x80\xff", 5) +
                               "\x9b"
                               "\xc2\x9b";
  // First a line of glyphs as typed in UTF-8: shown as they are.
  TypeUntilText("8c\u00e9\u00a2\u2588\u03c0\r", 23, "\u00e9\u00a2\u2588\u03c0");
  std::string bytes = TypedHostile();
  for (std::size_t at = 0; at < bytes.size(); at += 80) {
    s_.Send("8");
    s_.Send(picker_garbage);
    s_.Send("c");
    s_.Send(bytes.substr(at, 80));
    s_.WaitQuiet(80);  // a held Esc settles
    s_.Send(keys::kEnter);
    s_.WaitQuiet(30);
  }
  ASSERT_FALSE(s_.Exited()) << s_.DescribeStatus();
  // The drive key: an Esc that starts an OSC, and the rest behind it.
  Type(
      "Q", [&] { return s_.ScreenText().find("file?") != std::string::npos; }, "quit dialog");
  Type(
      "y", [&] { return s_.ScreenText().find("drive letter") != std::string::npos; },
      "drive dialog");
  s_.Send("\x1b]0;x\a");
  ExpectExit(1);
  EXPECT_EQ(StrayTerminalBytes(s_.Output()), "");
  EXPECT_TRUE(TerminalRestored(s_));
}

class BadArgumentTest : public VorlindexTest {
 protected:
  PipedRun Run(const std::vector<std::string>& args, const std::string& keys = "") {
    std::vector<std::string> argv = {VORLINDEX_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunPiped(argv, {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, dir_, keys);
  }
};

// Every byte an argument can hold (all but NUL), and the fragments.
std::string ArgumentHostile() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  for (const std::string& f : kFragments) bytes += f;
  return bytes;
}

TEST_F(BadArgumentTest, ValuesOnTheCommandLineAreShownEscaped) {
  const std::string hostile = ArgumentHostile();
  const std::vector<std::vector<std::string>> command_lines = {
      {"--drive", "C=" + hostile},  // no such directory
      {"--drive", hostile},         // no X=DIR
      {"--drive=" + hostile.substr(0, 40) + "=x"},
      {"--" + hostile},  // an unknown option
      {hostile},         // an unexpected argument
  };
  for (const auto& args : command_lines) {
    PipedRun run = Run(args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.err.starts_with("vorlindex: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    EXPECT_EQ(StrayTerminalBytes(run.err), "");
    EXPECT_NE(run.err.find("\\x1b"), std::string::npos) << "the escape shown";
  }
}

// A drive directory whose name holds escapes: the line after the error
// names it, escaped.
TEST_F(BadArgumentTest, HostPathsInTheErrorLineAreShownEscaped) {
  std::string drive = Path(
      "d\x1b]0;x\a\x9b"
      "2J");
  ASSERT_EQ(mkdir(drive.c_str(), 0755), 0);
  ASSERT_EQ(symlink("/nonexistent/x", (drive + "/AUTOEXEC.BAT").c_str()), 0);
  PipedRun run = Run({"--drive", "C=" + drive}, "Qyc");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("error 103"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("d\\x1b]0;x\\x07\\x9b2J"), std::string::npos) << run.err;
  EXPECT_EQ(StrayTerminalBytes(run.err), "");
}

// The same names in what a normal end reports and in --preview: the files
// written (stderr) and the preview's header (stdout) name them escaped.
TEST_F(BadArgumentTest, HostPathsInTheReportAndThePreviewAreShownEscaped) {
  const std::string name =
      "d\x1b]0;x\a\x9b"
      "2J\x7f";
  const std::string escaped = "d\\x1b]0;x\\x07\\x9b2J\\x7f";
  const std::string drive = Path(name);
  ASSERT_EQ(mkdir(drive.c_str(), 0755), 0);
  std::vector<std::string> argv = {VORLINDEX_BINARY, "--drive", "C=" + drive};
  const std::map<std::string, std::string> env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
  // Started in that directory: PRMPT.BAT's host path holds the name too.
  PipedRun run = RunPiped(argv, env, drive, "3cQyC");
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("Files written:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(escaped + "/AUTOEXEC.BAT"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(escaped + "/PRMPT.BAT"), std::string::npos) << run.err;
  EXPECT_EQ(StrayTerminalBytes(run.err), "");
  EXPECT_EQ(run.err.find('\a'), std::string::npos) << "a bell from the name";

  argv = {VORLINDEX_BINARY, "--preview", drive + "/PRMPT.BAT"};
  PipedRun preview = RunPiped(argv, env, dir_, "");
  ASSERT_TRUE(preview.finished);
  ASSERT_EQ(preview.exit_code, 0) << preview.err;
  EXPECT_TRUE(preview.out.starts_with(Path(escaped) + "/PRMPT.BAT, line 3: ")) << preview.out;
  EXPECT_EQ(StrayTerminalBytes(preview.out), "");
  EXPECT_EQ(preview.out.find('\a'), std::string::npos) << "a bell from the name";
}

}  // namespace
}  // namespace e2e
