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

// Pieces of every size from a byte to a megabyte, each byte telling where
// it stands.
std::string Pieces(BackgroundWriter& writer) {
  std::string all;
  for (std::size_t size : {1, 7, 65536, 9, 1 << 20, 0, 65535, 100, 3, 5, 11, 65536}) {
    std::string piece;
    for (std::size_t i = 0; i < size; ++i) piece += static_cast<char>('a' + (all.size() + i) % 23);
    writer.Write(piece);
    all += piece;
  }
  return all;
}

// Each piece goes to the first file in order, and to the second behind its
// prefix.
TEST(BackgroundWriter, WritesEveryPieceInOrderToBothFiles) {
  WrittenFile first, second;
  HostFileSystem host;
  BackgroundWriter writer;
  writer.AlsoTo(host, second.fd, "prefix\r\n");
  ASSERT_EQ(writer.Start(host, first.fd), 0);
  const std::string all = Pieces(writer);
  writer.Drain();
  EXPECT_EQ(writer.failure(), nullptr);
  EXPECT_EQ(writer.written(), writer.given());
  EXPECT_TRUE(writer.second_whole());
  writer.Stop();
  EXPECT_TRUE(ReadBytes(first.path) == all);
  EXPECT_TRUE(ReadBytes(second.path) == "prefix\r\n" + all);
}

// The first file's first failure stops the writing, and is kept with the
// piece it met; what is given after it is dropped without waiting.
TEST(BackgroundWriter, TheFirstFailedPieceStopsIt) {
  for (bool nothing_taken : {false, true}) {
    SCOPED_TRACE(nothing_taken ? "nothing taken" : "EIO");
    WrittenFile f;
    FailingWrites disk(3, nothing_taken);
    BackgroundWriter writer;
    ASSERT_EQ(writer.Start(disk, f.fd), 0);
    Pieces(writer);
    Pieces(writer);
    writer.Drain();
    const BackgroundWriter::Failure* failure = writer.failure();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->err, nothing_taken ? ENOSPC : EIO);
    EXPECT_EQ(failure->nothing_taken, nothing_taken);
    EXPECT_EQ(failure->piece, 2u);
    EXPECT_EQ(writer.written(), 2u);
    writer.Stop();
    EXPECT_EQ(ReadBytes(f.path).size(), 8u);  // the first two pieces
  }
}

// The second file's trouble is its own: the first is written whole, the
// second is left to be emptied.
TEST(BackgroundWriter, ASecondFileThatFailsIsLeftAndEmptied) {
  WrittenFile first, second;
  HostFileSystem host;
  FailingWrites second_disk(3);
  BackgroundWriter writer;
  writer.AlsoTo(second_disk, second.fd, "prefix");
  ASSERT_EQ(writer.Start(host, first.fd), 0);
  const std::string all = Pieces(writer);
  writer.Drain();
  EXPECT_EQ(writer.failure(), nullptr);
  EXPECT_FALSE(writer.second_whole());
  writer.Stop();
  EXPECT_TRUE(ReadBytes(first.path) == all);
  EXPECT_EQ(writer.EmptySecond(), 0);
  EXPECT_EQ(ReadBytes(second.path), "");
  EXPECT_EQ(lseek(second.fd, 0, SEEK_CUR), 0);
}

}  // namespace
}  // namespace vorlindex::dosfs
