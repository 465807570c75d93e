// When a run ends by an error or a break after items were added, and
// standard error does not show on the screen, the screen's last line says
// that vorlindex --resume brings the prompt back; otherwise the final
// screen is as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

const std::string kNote = "The prompt built is kept: vorlindex --resume brings it back.";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST_F(VorlindexTest, ScreenSaysWhatWasKept) {
  std::filesystem::create_directories(Path("c"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    int status;
    std::string first_line;
    bool note;
  } cases[] = {
      {"break after an item", {}, "3c", 1, "Error:255", true},
      {"error after an item", {"--drive", "C=" + Path("c")}, "3cqyx", 1, "Error:103", true},
      {"break before any item", {}, "", 1, "Error:255", false},
      {"no history", {"--no-history"}, "3c", 1, "Error:255", false},
      {"normal end", {}, "3cqn", 0, "", false},
      {"edit mode", {"--edit"}, "3c1a\b", 1, "Error:255", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {VORLINDEX_BINARY, "--quiet"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const PipedRun run = RunPiped(argv, env_, dir_, c.keys);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, c.status) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), c.note ? 26u : 25u) << run.out;
    EXPECT_EQ(lines[0], c.first_line);
    if (c.note) {
      EXPECT_EQ(lines[25], kNote);
    }
    // Standard error says it as before.
    EXPECT_EQ(run.err.find("vorlindex --resume brings it back") != std::string::npos, c.note)
        << run.err;
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// In a terminal whose standard error goes to a file, the line goes below
// what the screen shows (here the error line alone), where the shell's
// prompt would follow.
TEST_F(VorlindexTest, BelowTheScreenWhenStandardErrorIsAFile) {
  const std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" --quiet 2>err.txt",
                                         VORLINDEX_BINARY};
  ASSERT_TRUE(s_.Start(argv, env_, kWindow, dir_)) << s_.Error();
  ASSERT_TRUE(s_.WaitForText(16, ">"));
  TypeUntilText("3c", 23, "<DIR>");
  ASSERT_TRUE(s_.Send(keys::kCtrlC));
  ExpectExit(1);
  EXPECT_TRUE(TextAt(s_, 1, 1, "Error:255", kLightRed));
  EXPECT_EQ(s_.RowText(2).rfind(kNote, 0), 0u) << Dump();
  EXPECT_EQ(s_.CursorRow(), 3);
  EXPECT_NE(ReadFile("err.txt").find("vorlindex --resume brings it back"), std::string::npos);
}

}  // namespace
}  // namespace e2e
