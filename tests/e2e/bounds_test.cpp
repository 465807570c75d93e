// Prompt lines of any length cost what their longest line does and no more:
// --preview, --from and an update whose AUTOEXEC.BAT sets the prompt again
// in huge lines keep the peak memory of the real binary within twice the
// longest line plus a constant, and say what they say of such a line in a
// few lines, quoting its start and its length.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

constexpr std::size_t kMb = 1024 * 1024;
// What the program takes besides the lines: its code, its libraries, its
// buffers.
constexpr std::size_t kConstant = 16 * kMb;

struct Measured {
  int status = -1;
  std::size_t peak = 0;  // bytes of memory at the most
  std::string err;
  std::size_t out_size = 0;
  std::string out_start;  // its first 4 KB
};

class BoundsTest : public VorlindexTest {
 protected:
  void SetUp() override {
    VorlindexTest::SetUp();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the peak memory is the sanitizer's, not the program's";
#endif
  }

  // A batch file of `head`, then `line_start` repeated to `length` bytes
  // (cut to fit), then CR LF, then `tail`; written in pieces, so that this
  // process stays small (its size at the fork counts in the child's peak).
  void WriteLongLine(const std::string& name, const std::string& head,
                     const std::string& line_start, const std::string& repeated, std::size_t length,
                     const std::string& tail = "") const {
    FILE* f = std::fopen(Path(name).c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(head.c_str(), f);
    std::fputs(line_start.c_str(), f);
    std::string piece;
    while (piece.size() < 64 * 1024) piece += repeated;
    for (std::size_t left = length - line_start.size(); left > 0;) {
      std::size_t n = std::min(left, piece.size());
      std::fwrite(piece.data(), 1, n, f);
      left -= n;
    }
    std::fputs("\r\n", f);
    std::fputs(tail.c_str(), f);
    std::fclose(f);
  }

  // Runs the binary with `keys` on a pipe, standard output and error in
  // files; its peak resident memory from the kernel.
  Measured Run(const std::vector<std::string>& args, const std::string& keys) {
    Measured m;
    const std::string out_path = Path("out.txt"), err_path = Path("err.txt");
    std::vector<std::string> argv_strings = {VORLINDEX_BINARY};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    if (pipe(in) != 0) return m;
    if (write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return m;
    close(in[1]);
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(in[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(126);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("LANG", "C.UTF-8", 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    int st = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &st, 0, &usage) != pid) return m;
    m.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    m.peak = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    m.err = ReadFile("err.txt");
    FILE* f = std::fopen(out_path.c_str(), "rb");
    if (f != nullptr) {
      char buf[4096];
      m.out_start.assign(buf, std::fread(buf, 1, sizeof buf, f));
      std::fseek(f, 0, SEEK_END);
      m.out_size = static_cast<std::size_t>(std::ftell(f));
      std::fclose(f);
    }
    return m;
  }
};

std::string InMb(std::size_t bytes) {
  return std::to_string(bytes / kMb) + " MB";
}

TEST_F(BoundsTest, PreviewOfAHugePromptLine) {
  constexpr std::size_t kLine = 10 * kMb;
  WriteLongLine("BIG.BAT", "@echo off\r\n", "Prompt ", "$p$g", kLine);
  Measured m = Run({"--preview", "BIG.BAT"}, "");
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_LE(m.peak, 2 * kLine + kConstant) << InMb(m.peak);
  EXPECT_LE(m.out_size, 4096u) << m.out_start;
  EXPECT_TRUE(m.out_start.starts_with("BIG.BAT, line 2: Prompt $p$g$p$g")) << m.out_start;
  EXPECT_NE(m.out_start.find("... (" + std::to_string(kLine) + " characters)\n"), std::string::npos)
      << m.out_start;
  EXPECT_NE(m.out_start.find("The prompt line is " + std::to_string(kLine) + " characters long"),
            std::string::npos)
      << m.out_start;
}

TEST_F(BoundsTest, FromAHugePromptLine) {
  constexpr std::size_t kLine = 32 * kMb;
  WriteLongLine("BIG.BAT", "", "Prompt ", "$p$g", kLine);
  Measured m = Run({"--from", "BIG.BAT", "--quiet"}, "Qn");
  // Far more than the program holds: refused with the line's true length,
  // nothing written.
  EXPECT_EQ(m.status, 1) << m.err;
  EXPECT_LE(m.peak, 2 * kLine + kConstant) << InMb(m.peak);
  EXPECT_NE(m.err.find("the prompt is too long to start from: its codes take " +
                       std::to_string(kLine - std::string("Prompt ").size()) + " characters"),
            std::string::npos)
      << m.err;
  EXPECT_FALSE(std::filesystem::exists(Path("PRMPT.BAT")));
}

TEST_F(BoundsTest, UpdateBelowWhichHugeLinesSetThePromptAgain) {
  constexpr std::size_t kLine = 4 * kMb;
  constexpr int kLines = 12;
  std::filesystem::create_directories(Path("C"));
  WriteFile("C/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
  for (int i = 0; i < kLines; ++i)
    WriteLongLine("C/AUTOEXEC.BAT", "", "@PROMPT ", "$p$g" + std::to_string(i), kLine);
  Measured m = Run({"--drive", "C=C"}, "QyC");
  ASSERT_EQ(m.status, 0) << m.err.substr(0, 4096);
  EXPECT_LE(m.peak, 2 * kLine + kConstant) << InMb(m.peak);
  // Ten lines quoted, each cut, and the rest counted.
  EXPECT_LE(m.err.size(), 32768u) << m.err.substr(0, 8192);
  EXPECT_NE(m.err.find("Line 7 of C:\\AUTOEXEC.BAT, below the new block, sets the prompt again"),
            std::string::npos)
      << m.err.substr(0, 4096);
  EXPECT_NE(m.err.find("... (" + std::to_string(kLine) + " characters)\": the new prompt"),
            std::string::npos)
      << m.err.substr(0, 4096);
  EXPECT_NE(m.err.find("2 more lines of C:\\AUTOEXEC.BAT"), std::string::npos)
      << m.err.substr(0, 4096);
}

// An old prompt line of 256 MB and a kept line of 64 MB after it: the
// update holds neither whole, nor the old prompt, and writes the kept line
// as it was.
TEST_F(BoundsTest, UpdateOfAHugeOldPromptLine) {
  constexpr std::size_t kLine = 256 * kMb, kKept = 64 * kMb;
  std::filesystem::create_directories(Path("C"));
  WriteFile("C/AUTOEXEC.BAT", "@ECHO OFF\r\n");
  WriteLongLine("C/AUTOEXEC.BAT", "", "PROMPT ", "$p$g", kLine);
  WriteLongLine("C/AUTOEXEC.BAT", "", "REM ", "kept", kKept, "rem end\r\n");
  Measured m = Run({"--drive", "C=C"}, "QyC");
  ASSERT_EQ(m.status, 0) << m.err.substr(0, 4096);
  EXPECT_LE(m.peak, kKept / 4 + kConstant) << InMb(m.peak);
  const std::string written = ReadFile("C/AUTOEXEC.BAT");
  ASSERT_EQ(written.size(), kKept + 2 + 9 + written.find("@ECHO OFF\r\nREM kept") + 11);
  EXPECT_NE(written.find("@ECHO OFF\r\nREM keptkept"), std::string::npos);
  EXPECT_TRUE(written.ends_with("kept\r\nrem end\r\n"));
}

}  // namespace
}  // namespace e2e
