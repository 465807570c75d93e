#include "dosfs/background_writer.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/quiet_thread.h"

namespace vorlindex::dosfs {

void BackgroundWriter::AlsoTo(FileSystem& fs, int fd, std::string prefix) {
  second_fs_ = &fs;
  second_fd_ = fd;
  second_prefix_ = std::move(prefix);
}

int BackgroundWriter::Start(FileSystem& fs, int fd) {
  fs_ = &fs;
  fd_ = fd;
  free_.resize(kPieces);
  int err = 0;
  try {
    thread_ = StartQuietThread([this] { Run(); });
  } catch (const std::system_error& e) {
    err = ThreadStartError(e);
  }
  if (err != 0) second_fd_ = -1;
  return err;
}

BackgroundWriter::~BackgroundWriter() {
  Stop();
}

void BackgroundWriter::Write(std::string_view bytes) {
  ++given_;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty() || failed_ || stop_; });
  if (failed_ || stop_) return;  // dropped: nothing more is written
  std::string piece = std::move(free_.back());
  free_.pop_back();
  piece.assign(bytes);
  queue_.push_back(std::move(piece));
  // The thread, asleep once it has written all there was, is woken for a
  // run of pieces: a wake-up costs more than a write.
  if (queue_.size() == kWakeAt) changed_.notify_all();
}

void BackgroundWriter::Drain() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.notify_all();
  changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || stop_; });
}

void BackgroundWriter::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int BackgroundWriter::EmptySecond() {
  if (!second_written_ || second_emptied_ || second_fs_ == nullptr) return 0;
  second_emptied_ = true;
  if (int err = second_fs_->Truncate(second_fd_, 0)) return err;
  return second_fs_->Seek(second_fd_, 0);
}

int BackgroundWriter::WriteAll(FileSystem& fs, int fd, std::string_view* rest,
                               bool* nothing_taken) {
  *nothing_taken = false;
  while (!rest->empty()) {
    std::size_t put = 0;
    if (int err = fs.Write(fd, rest->data(), rest->size(), &put)) return err;
    if (put == 0) {
      *nothing_taken = true;
      return ENOSPC;
    }
    rest->remove_prefix(put);
  }
  return 0;
}

void BackgroundWriter::Run() {
  bool nothing_taken = false;
  if (second_fd_ >= 0) {
    second_written_ = true;
    std::string_view prefix = second_prefix_;
    if (WriteAll(*second_fs_, second_fd_, &prefix, &nothing_taken) != 0) second_dropped_ = true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (std::size_t piece_number = 0;; ++piece_number) {
    changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
    if (stop_) return;
    std::string piece = std::move(queue_.front());
    queue_.erase(queue_.begin());
    writing_ = true;
    lock.unlock();
    std::string_view rest = piece;
    int err = WriteAll(*fs_, fd_, &rest, &nothing_taken);
    if ((err == ENOSPC || err == EDQUOT) && second_fd_ >= 0 && !second_emptied_) {
      // The second file may hold the room this one needs: it goes.
      second_dropped_ = true;
      EmptySecond();
      err = WriteAll(*fs_, fd_, &rest, &nothing_taken);
    }
    if (err == 0) {
      written_.store(piece_number + 1, std::memory_order_release);
      if (second_fd_ >= 0 && !second_dropped_) {
        bool second_nothing = false;
        std::string_view copy = piece;
        if (WriteAll(*second_fs_, second_fd_, &copy, &second_nothing) != 0) second_dropped_ = true;
      }
    }
    lock.lock();
    writing_ = false;
    piece.clear();
    free_.push_back(std::move(piece));
    if (err != 0) {
      failure_ = {err, nothing_taken, piece_number};
      failed_.store(true, std::memory_order_release);
      for (std::string& p : queue_) free_.push_back(std::move(p));
      queue_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace vorlindex::dosfs
