#include "dosfs/background_reader.h"

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "base/quiet_thread.h"

namespace vorlindex::dosfs {

int BackgroundReader::Start(FileSystem& fs, int fd, std::size_t block, std::size_t headroom) {
  fs_ = &fs;
  fd_ = fd;
  block_ = block;
  headroom_ = headroom;
  free_.resize(kBlocks);
  int err = 0;
  try {
    thread_ = StartQuietThread([this] { Run(); });
  } catch (const std::system_error& e) {
    err = ThreadStartError(e);
  }
  return err;
}

BackgroundReader::~BackgroundReader() {
  Stop();
}

BackgroundReader::Block BackgroundReader::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (ready_.empty()) {
    // Nothing read yet: the reader, asleep until half its buffers are
    // back, is woken now.
    changed_.notify_all();
    changed_.wait(lock, [this] { return !ready_.empty(); });
  }
  Block b = std::move(ready_.front());
  ready_.pop_front();
  return b;
}

void BackgroundReader::Return(ByteBuffer buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(std::move(buffer));
  // Woken only when there is a run of reads to make: a wake-up costs more
  // than a read.
  if (free_.size() == kBlocks / 2) changed_.notify_all();
}

std::deque<BackgroundReader::Block> BackgroundReader::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  return std::exchange(ready_, {});
}

void BackgroundReader::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ended_) {
    if (free_.empty() || ready_.size() >= kBlocks) {
      changed_.wait(lock, [this] {
        return (free_.size() >= kBlocks / 2 && ready_.size() < kBlocks) || stop_ ||
               (ready_.empty() && !free_.empty());
      });
    }
    if (stop_) return;
    Block b;
    b.buffer = std::move(free_.back());
    free_.pop_back();
    lock.unlock();
    try {
      b.buffer.Reserve(headroom_ + block_);
      b.err = fs_->Read(fd_, b.buffer.data() + headroom_, block_, &b.got);
    } catch (const std::bad_alloc&) {
      b.err = ENOMEM;
      b.got = 0;
    }
    lock.lock();
    if (b.err != 0 || b.got == 0) ended_ = true;
    ready_.push_back(std::move(b));
    changed_.notify_all();
  }
}

}  // namespace vorlindex::dosfs
