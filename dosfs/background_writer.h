// Writes what it is given into an open file on a thread of its own, so that
// the thread that makes the bytes goes on meanwhile: the update's new
// AUTOEXEC.BAT is written so while the lines for it are filtered. The bytes
// go out in order, from the descriptor's offset on, in blocks of kBlock; a
// few blocks wait at most, and Give() waits while they are all full.
//
// The first failed write stops the writing: the rest of what is given is
// dropped, and Finish() tells the failure. Abandon() stops it at once and
// empties the file again, so that the space it took is free (the writer's
// file and another file being written may share a disk that fills up).
//
// Through the file system FileSystem::WriterOnAnotherThread() gives for the
// descriptor, which is the writer's own until Finish() or Abandon()
// returns.
#pragma once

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
  static constexpr std::size_t kBlock = 256 * 1024;
  static constexpr std::size_t kBlocks = 4;

  // Starts the thread; 0 or errno (no thread could be started: nothing
  // is written).
  int Start(FileSystem& fs, int fd);
  ~BackgroundWriter();  // stops the writing, as Abandon() without emptying

  bool started() const { return thread_.joinable() || finished_; }
  // Adds bytes behind those given before; copies them.
  void Give(std::string_view bytes);
  // Waits until all that was given is written: 0, or the errno of the
  // first failure (ENOSPC for a write that took nothing).
  int Finish();
  // Stops the writing without waiting for what is still to go and cuts
  // the file back to nothing, its offset at 0: errno of that, or 0.
  int Abandon();

 private:
  void Run();
  void Hand(std::unique_lock<std::mutex>& lock);
  void Stop();

  FileSystem* fs_ = nullptr;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> free_;   // empty blocks, their storage kept
  std::vector<std::string> queue_;  // full blocks in order, the oldest first
  std::string filling_;             // the block being filled
  bool writing_ = false;            // the thread has a block out of the queue
  bool stop_ = false;
  int error_ = 0;
  bool finished_ = false;
  bool abandoned_ = false;
  std::thread thread_;
};

}  // namespace vorlindex::dosfs
