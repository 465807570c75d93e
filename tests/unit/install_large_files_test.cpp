// Large files through the whole update: the disk is read and written in
// blocks, not line by line, and a very long line is not copied about.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dosfs/text_file.h"
#include "install_faulty_fs.h"
#include "install_session.h"

namespace vorlindex {
namespace {

using testing::FaultyFileSystem;
using testing::InstallSession;
using testing::kAutoexecBlock;
using Op = FaultyFileSystem::Op;

constexpr std::size_t kBlock = dosfs::TextFile::kBlock;

// Every call but the last asks for a block or more, and there are no more
// calls than the bytes need.
void ExpectBlocks(const std::vector<std::size_t>& sizes, std::size_t bytes, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(sizes.empty());
  EXPECT_LE(sizes.size(), bytes / kBlock + 2);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_GE(sizes[i], kBlock) << "call " << i;
}

TEST(InstallLargeFiles, ReadsAndWritesGoInBlocks) {
  InstallSession s;
  FaultyFileSystem counting(s.host);
  s.fs = &counting;
  std::string old, kept;
  for (int i = 0; old.size() < 20 * kBlock; ++i) {
    std::string line = "SET VAR" + std::to_string(i) + "=C:\\DOS\r\n";
    old += line;
    kept += line;
    old += "prompt $p$g\r\n";  // dropped
  }
  s.SetAutoexec(old);
  ASSERT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(s.Autoexec(), kAutoexecBlock + kept);
  // Reads also find the end, so they ask for a block more than the bytes.
  ExpectBlocks(counting.Sizes(Op::kRead, "AUTOEXEC.BAT", ".vor-lock"), old.size() + kBlock,
               "reading AUTOEXEC.BAT");
  ExpectBlocks(counting.Sizes(Op::kWrite, "vor-temp.tmp"), kept.size(), "writing vor-temp.tmp");
  ExpectBlocks(counting.Sizes(Op::kRead, "vor-temp.tmp"), kept.size() + kBlock,
               "reading vor-temp.tmp");
  // The kernel copies the lines: the block is the one write.
  ExpectBlocks(counting.Sizes(Op::kWrite, ".vor-lock"), kAutoexecBlock.size(),
               "writing the new AUTOEXEC.BAT");
  ExpectBlocks(counting.Sizes(Op::kRead, ".vor-lock"), kAutoexecBlock.size() + kept.size() + kBlock,
               "reading the new AUTOEXEC.BAT back");
}

long ResidentKib() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// A line of 24 MiB, then the same line again in other letter case (a
// repeat: dropped): the update holds the line being read and the upper-case
// form of the one before, and nothing more of that size. Run in a child
// process, whose peak resident memory is its own.
TEST(InstallLargeFiles, VeryLongLineIsNotCopiedAbout) {
  constexpr std::size_t kLine = 24u << 20;
#ifdef __SANITIZE_ADDRESS__
  // The code the update runs, first touched in the child, counts too: a
  // sanitizer build's is large, with its shadow.
  constexpr long kSlackKib = 12 << 10;
#else
  constexpr long kSlackKib = 8 << 10;
#endif
  InstallSession s;
  {
    std::string line(kLine, 'x');
    line.replace(0, 6, "set p=");
    std::string twice = line + "\r\n";
    for (char& c : line) c = static_cast<char>(c - 32 * (c >= 'a' && c <= 'z'));
    twice += line + "\r\nrem end\r\n";
    s.SetAutoexec(twice);
  }
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    long before = ResidentKib();
    int status = s.Run("QyC");
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    long growth[2] = {status == 0 && before >= 0 ? ru.ru_maxrss - before : -1, status};
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], growth, sizeof growth);
    _exit(0);
  }
  close(pipe_fds[1]);
  long growth[2] = {-1, -1};
  ssize_t got = read(pipe_fds[0], growth, sizeof growth);
  close(pipe_fds[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof growth));
  ASSERT_EQ(growth[1], 0) << "the update failed";
  ASSERT_GE(growth[0], 0);
  EXPECT_LE(growth[0], 2 * static_cast<long>(kLine >> 10) + kSlackKib)
      << "peak memory grew by " << growth[0] / 1024 << " MiB for a line of " << (kLine >> 20)
      << " MiB";

  const std::string result = s.Autoexec();
  ASSERT_EQ(result.size(), kAutoexecBlock.size() + kLine + 2 + 9);
  EXPECT_EQ(result.compare(0, kAutoexecBlock.size(), kAutoexecBlock), 0);
  EXPECT_EQ(result.compare(kAutoexecBlock.size(), 8, "set p=xx"), 0);
  EXPECT_EQ(result.compare(result.size() - 12, 12, "x\r\nrem end\r\n"), 0);
}

}  // namespace
}  // namespace vorlindex
