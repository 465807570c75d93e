// A text file read ahead on a thread of its own gives the lines, and meets
// a failed read, exactly where reading it here does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dosfs/text_file.h"
#include "install_session.h"

namespace vorlindex::dosfs {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The host's disk, on which a read of the byte at `bad` fails with EIO, as
// a bad sector does (-1: none).
class FailingReads : public HostFileSystem {
 public:
  explicit FailingReads(off_t bad) : bad_(bad) {}
  int Read(int fd, char* buf, std::size_t size, std::size_t* got) override {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (bad_ >= at && bad_ < at + static_cast<off_t>(size)) {
      *got = 0;
      return EIO;
    }
    return HostFileSystem::Read(fd, buf, size, got);
  }

 private:
  off_t bad_;
};

// Every line read, then how the reading ended: "end" or the errno.
std::vector<std::string> Lines(const std::string& path, off_t bad, bool ahead, std::size_t bound) {
  FailingReads disk(bad);
  TextFile f;
  std::vector<std::string> out;
  if (f.OpenInput(disk, path, O_RDONLY) != 0) return {"cannot open"};
  f.BoundLines(bound);
  if (ahead) {
    EXPECT_EQ(f.ReadAhead(disk), 0);
  }
  for (;;) {
    std::string_view line;
    FileResult r = f.ReadLine(&line);
    if (!r.done()) {
      out.push_back("failed " + std::to_string(r.err));
      break;
    }
    out.emplace_back(line.substr(0, 40));
    out.back() += "/" + std::to_string(f.LineLength());
    FileResult at_end;
    if (f.AtEnd(&at_end)) {
      out.push_back(at_end.done() ? "end" : "failed at the end " + std::to_string(at_end.err));
      break;
    }
  }
  return out;
}

TEST(ReadAhead, LinesAndFailuresComeWhereReadingHereGivesThem) {
  TempDir dir;
  const std::string path = dir.path() + "/IN.TXT";
  // Lines of every length across the blocks, a long one among them, and a
  // Ctrl-Z before the end.
  std::string text;
  for (int i = 0; text.size() < 600000; ++i)
    text += std::string(static_cast<std::size_t>(i * 37 % 300), 'a' + i % 26) + "\r\n";
  text += std::string(200000, 'L') + "\r\n";
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  text += "\x1a after the end\r\n";
  WriteBytes(path, text);
  for (std::size_t bound : {std::size_t{64} << 10, std::size_t{1} << 30}) {
    // In the first block, further on, in the long line, after it.
    for (off_t bad : {off_t{-1}, off_t{10}, off_t{300000}, off_t{700000}, off_t{810000}}) {
      SCOPED_TRACE("bound " + std::to_string(bound) + ", byte " + std::to_string(bad) + " bad");
      const std::vector<std::string> here = Lines(path, bad, false, bound);
      EXPECT_EQ(Lines(path, bad, true, bound), here);
      // Read whole, or ended by the read that failed.
      EXPECT_EQ(here.back().rfind(bad < 0 ? "end" : "failed", 0), 0u) << here.back();
    }
  }
}

}  // namespace
}  // namespace vorlindex::dosfs
