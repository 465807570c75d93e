// Reads a file ahead on a thread of its own, a block at a time, so that the
// thread that takes its lines finds the next block read when it gets there:
// the update's AUTOEXEC.BAT is read so while its lines are filtered. Each
// block is read into a buffer of its own, behind `headroom` free bytes, so
// that the reading thread can put the bytes it still holds in front of it
// and take the buffer as its own, without copying the block. At most
// kBlocks wait.
//
// Every read is one read(2) of the descriptor from where the last one
// ended: the blocks come in order, each with what the read gave (a byte
// count, 0 at the end, or an error), and the reading stops after the end or
// the first error. The descriptor's offset is the reader's until Stop().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/byte_buffer.h"
#include "dosfs/file_system.h"

namespace vorlindex::dosfs {

class BackgroundReader {
 public:
  static constexpr std::size_t kBlocks = 4;

  struct Block {
    ByteBuffer buffer;  // the bytes from buffer.data() + headroom on
    std::size_t got = 0;
    int err = 0;
  };

  BackgroundReader() = default;
  ~BackgroundReader();  // as Stop()
  BackgroundReader(const BackgroundReader&) = delete;
  BackgroundReader& operator=(const BackgroundReader&) = delete;

  // Starts the thread reading `fd` in blocks of `block` bytes; 0 or errno
  // (then nothing is read here).
  int Start(FileSystem& fs, int fd, std::size_t block, std::size_t headroom);
  // The next block, waited for.
  Block Take();
  // A buffer back, to read into again.
  void Return(ByteBuffer buffer);
  // Stops the thread: the blocks read and not yet taken, in order.
  std::deque<Block> Stop();

 private:
  void Run();

  FileSystem* fs_ = nullptr;
  int fd_ = -1;
  std::size_t block_ = 0, headroom_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ByteBuffer> free_;
  std::deque<Block> ready_;
  bool ended_ = false;  // the end, or a failure, was read
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace vorlindex::dosfs
