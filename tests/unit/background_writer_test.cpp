// The writer that puts a file's bytes out on a thread of its own: in order,
// whatever pieces they come in; stopped by the first failed write; and cut
// back to nothing when it is abandoned.
#include "dosfs/background_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "install_session.h"

namespace vorlindex::dosfs {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// The host's disk, whose nth write from now on fails with EIO, or takes
// nothing (as a full disk does) with `nothing_taken`.
class FailingWrites : public HostFileSystem {
 public:
  explicit FailingWrites(int nth, bool nothing_taken = false)
      : left_(nth), nothing_taken_(nothing_taken) {}
  int Write(int fd, const char* buf, std::size_t size, std::size_t* put) override {
    if (--left_ == 0) {
      *put = 0;
      return nothing_taken_ ? 0 : EIO;
    }
    return HostFileSystem::Write(fd, buf, size, put);
  }

 private:
  std::atomic<int> left_;
  bool nothing_taken_;
};

struct WrittenFile {
  TempDir dir;
  std::string path = dir.path() + "/out";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ~WrittenFile() { close(fd); }
};

// Pieces of every size from a byte to several blocks, each byte telling
// where it stands.
std::string Pieces(BackgroundWriter& writer) {
  std::string all;
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, BackgroundWriter::kBlock - 8,
                           std::size_t{9}, 3 * BackgroundWriter::kBlock + 5, std::size_t{0},
                           BackgroundWriter::kBlock, std::size_t{100}}) {
    std::string piece;
    for (std::size_t i = 0; i < size; ++i) piece += static_cast<char>('a' + (all.size() + i) % 23);
    writer.Give(piece);
    all += piece;
  }
  return all;
}

TEST(BackgroundWriter, WritesEveryPieceInOrder) {
  WrittenFile f;
  HostFileSystem host;
  BackgroundWriter writer;
  ASSERT_EQ(writer.Start(host, f.fd), 0);
  const std::string all = Pieces(writer);
  EXPECT_EQ(writer.Finish(), 0);
  const std::string got = ReadBytes(f.path);
  EXPECT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all);
}

// The first failure stops the writing and is what Finish() tells; what is
// given after it is dropped without waiting.
TEST(BackgroundWriter, TheFirstFailedWriteStopsIt) {
  for (bool nothing_taken : {false, true}) {
    SCOPED_TRACE(nothing_taken ? "nothing taken" : "EIO");
    WrittenFile f;
    FailingWrites disk(2, nothing_taken);
    BackgroundWriter writer;
    ASSERT_EQ(writer.Start(disk, f.fd), 0);
    Pieces(writer);
    Pieces(writer);
    EXPECT_EQ(writer.Finish(), nothing_taken ? ENOSPC : EIO);
    // The first block went out, then nothing.
    EXPECT_EQ(ReadBytes(f.path).size(), BackgroundWriter::kBlock);
  }
}

TEST(BackgroundWriter, AbandonedItLeavesTheFileEmptyAtItsStart) {
  WrittenFile f;
  HostFileSystem host;
  BackgroundWriter writer;
  ASSERT_EQ(writer.Start(host, f.fd), 0);
  Pieces(writer);
  EXPECT_EQ(writer.Abandon(), 0);
  EXPECT_EQ(ReadBytes(f.path), "");
  EXPECT_EQ(lseek(f.fd, 0, SEEK_CUR), 0);
  EXPECT_NE(writer.Finish(), 0);  // nothing was written whole
  writer.Give("late");            // dropped
  EXPECT_EQ(ReadBytes(f.path), "");
}

}  // namespace
}  // namespace vorlindex::dosfs
