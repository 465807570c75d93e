#include "dosfs/background_writer.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vorlindex::dosfs {

int BackgroundWriter::Start(FileSystem& fs, int fd) {
  fs_ = &fs;
  fd_ = fd;
  free_.resize(kBlocks - 1);
  filling_.reserve(kBlock);
  // The thread takes no signal meant for the program's own thread (a
  // break, a resize, a suspend, a file grown past its limit): they all go
  // there. A fault of its own still reaches it.
  sigset_t all, before;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  int err = 0;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    err = e.code().value() != 0 ? e.code().value() : EAGAIN;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return err;
}

BackgroundWriter::~BackgroundWriter() {
  Stop();
}

void BackgroundWriter::Give(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t room = kBlock - filling_.size();
    const std::size_t n = bytes.size() < room ? bytes.size() : room;
    filling_.append(bytes.data(), n);
    bytes.remove_prefix(n);
    if (filling_.size() == kBlock) {
      std::unique_lock<std::mutex> lock(mutex_);
      Hand(lock);
    }
  }
}

// The block filled goes to the queue; the next one is an empty block
// back from the thread, waited for while there is none. After a failure
// nothing more is written, and what is given is dropped.
void BackgroundWriter::Hand(std::unique_lock<std::mutex>& lock) {
  if (error_ != 0 || stop_) {
    filling_.clear();
    return;
  }
  queue_.push_back(std::move(filling_));
  changed_.notify_all();
  changed_.wait(lock, [this] { return !free_.empty() || error_ != 0 || stop_; });
  if (!free_.empty()) {
    filling_ = std::move(free_.back());
    free_.pop_back();
  }
  filling_.clear();
  if (filling_.capacity() < kBlock) filling_.reserve(kBlock);
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
    if (stop_) return;
    std::string block = std::move(queue_.front());
    queue_.erase(queue_.begin());
    writing_ = true;
    lock.unlock();
    int err = 0;
    std::string_view rest = block;
    while (!rest.empty()) {
      std::size_t put = 0;
      if ((err = fs_->Write(fd_, rest.data(), rest.size(), &put)) != 0) break;
      if (put == 0) {
        err = ENOSPC;
        break;
      }
      rest.remove_prefix(put);
    }
    lock.lock();
    writing_ = false;
    block.clear();
    free_.push_back(std::move(block));
    if (err != 0 && error_ == 0) {
      error_ = err;
      for (std::string& b : queue_) free_.push_back(std::move(b));
      queue_.clear();
    }
    changed_.notify_all();
  }
}

int BackgroundWriter::Finish() {
  if (!thread_.joinable()) return finished_ ? error_ : EBADF;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!filling_.empty() && error_ == 0) {
      queue_.push_back(std::move(filling_));
      filling_.clear();
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || error_ != 0; });
  }
  Stop();
  finished_ = true;
  return error_;
}

int BackgroundWriter::Abandon() {
  if (fs_ == nullptr || abandoned_) return 0;
  abandoned_ = true;
  Stop();
  finished_ = true;
  if (error_ == 0) error_ = ECANCELED;
  if (int err = fs_->Truncate(fd_, 0)) return err;
  return fs_->Seek(fd_, 0);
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

}  // namespace vorlindex::dosfs
