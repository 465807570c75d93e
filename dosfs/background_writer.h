// Writes a file's output on a thread of its own, so that the thread that
// makes the bytes goes on meanwhile: the update's vor-temp.tmp is written
// so while the lines for it are filtered, and the new AUTOEXEC.BAT beside
// it. Each piece given is one write of the file's, made in order as the
// file would have made it; at most kPieces wait, and Write() waits while
// they are all taken.
//
// The first file: its first failed piece stops the writing (what is given
// after it is dropped) and is kept, to be met by the file's next write or
// its close, as a failure there would have been met at once.
//
// The second file (AlsoTo()), if any, gets a prefix and then every piece
// the first took whole. Its trouble is its own: it is written no more
// (second_whole() then says false), and EmptySecond() cuts it back. A
// piece that finds no room on the first file (ENOSPC, EDQUOT, nothing
// taken) first empties the second, whose room it may need, and is tried
// again once.
//
// Each file is written through the file system FileSystem::
// OnAnotherThread() gives for its descriptor, which is the writer's
// own until Drain() or Stop() returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dosfs/file_system.h"

namespace vorlindex::dosfs {

class BackgroundWriter {
 public:
  static constexpr std::size_t kPieces = 8;
  static constexpr std::size_t kWakeAt = kPieces / 2;

  // The first piece that failed.
  struct Failure {
    int err = 0;                 // errno; ENOSPC where nothing was taken
    bool nothing_taken = false;  // a write that took no byte and told no error
    std::size_t piece = 0;       // its number, from 0
  };

  BackgroundWriter() = default;
  ~BackgroundWriter();  // as Stop()
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Before Start(): the second file, and what it gets before the pieces.
  void AlsoTo(FileSystem& fs, int fd, std::string prefix);
  // Starts the thread; 0 or errno (then nothing is written here).
  int Start(FileSystem& fs, int fd);

  // One piece: copied, and written after those given before.
  void Write(std::string_view bytes);
  std::size_t given() const { return given_; }
  // How many pieces the first file took whole, in order, so far.
  std::size_t written() const { return written_.load(std::memory_order_acquire); }
  // The first failure met so far, or nullptr.
  const Failure* failure() const {
    return failed_.load(std::memory_order_acquire) ? &failure_ : nullptr;
  }
  // Waits until every piece given is written, or one failed.
  void Drain();
  // After Drain() or Stop(): whether the second file holds the prefix and
  // every piece.
  bool second_whole() const { return second_fd_ >= 0 && !second_dropped_; }
  // After Stop(): cuts the second file back to nothing, its offset at 0,
  // where anything was written to it; errno of that, or 0.
  int EmptySecond();
  // Stops the thread; what is still to go is dropped.
  void Stop();

 private:
  void Run();
  // Writes `rest` whole, taking off what went; errno, or ENOSPC with
  // *nothing_taken for a write that took no byte.
  static int WriteAll(FileSystem& fs, int fd, std::string_view* rest, bool* nothing_taken);

  FileSystem* fs_ = nullptr;
  int fd_ = -1;
  FileSystem* second_fs_ = nullptr;
  int second_fd_ = -1;
  std::string second_prefix_;
  bool second_dropped_ = false;  // the thread's until it ends
  bool second_written_ = false;
  bool second_emptied_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> free_;   // empty pieces, their storage kept
  std::vector<std::string> queue_;  // pieces to write, the oldest first
  bool writing_ = false;            // the thread has a piece out of the queue
  bool stop_ = false;
  std::size_t given_ = 0;
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> failed_{false};
  Failure failure_;
  std::thread thread_;
};

}  // namespace vorlindex::dosfs
