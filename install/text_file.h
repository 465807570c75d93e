// A DOS text file variable: the name it was given and, while open, the host
// descriptor with its read buffer, or the replacement its output goes to.
// A replacement taken in advance (its lock held) and a scratch file stay
// with the name while the file is closed and opened again.
// DosFiles opens, reads, writes and closes it; the pending I/O result lives
// there.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "install/file_system.h"
#include "install/replacement.h"
#include "install/scratch_file.h"

namespace vorlindex::install {

// Whether a symbolic link at the file's name may be opened through.
enum class Links { kFollow, kRefuse };

class TextFile {
 public:
  static constexpr std::size_t kReadChunk = 4096;

  enum class Mode { kClosed, kInput, kOutput };

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Releases the descriptor; a replacement not yet committed is rolled back.
  ~TextFile() { Drop(); }

  void SetName(std::string_view dos_name, Links links) {
    Drop();
    name_ = std::string(dos_name);
    links_ = links;
  }
  const std::string& name() const { return name_; }
  Links links() const { return links_; }

  Mode mode() const { return mode_; }
  bool IsOpen() const { return mode_ != Mode::kClosed; }

  // Open for reading on fd. With fd < 0 nothing was opened on the host
  // (the name is not a regular file) and every read is refused.
  void OpenInput(FileSystem& fs, int fd) {
    Release();
    fs_ = &fs;
    fd_ = fd;
    mode_ = Mode::kInput;
  }
  bool refused() const { return mode_ == Mode::kInput && input_fd() < 0; }
  // Open for writing on fd, or into a replacement under way.
  void OpenOutput(FileSystem& fs, int fd) {
    Release();
    fs_ = &fs;
    fd_ = fd;
    mode_ = Mode::kOutput;
  }
  void OpenReplacement(std::unique_ptr<Replacement> replacement) {
    Release();
    replacement_ = std::move(replacement);
    mode_ = Mode::kOutput;
  }
  // A replacement begun ahead of its output, its lock held meanwhile.
  void Reserve(std::unique_ptr<Replacement> replacement) { reserved_ = std::move(replacement); }
  std::unique_ptr<Replacement> TakeReservation() { return std::move(reserved_); }
  // The scratch file of the name, kept while the file is closed.
  void AttachScratch(FileSystem& fs, std::unique_ptr<ScratchFile> scratch) {
    Drop();
    fs_ = &fs;
    scratch_ = std::move(scratch);
    mode_ = Mode::kOutput;
  }
  ScratchFile* scratch() { return scratch_.get(); }
  // The scratch file opened again, for reading from where it stands.
  void OpenScratchInput() {
    Release();
    mode_ = Mode::kInput;
  }
  // The scratch file gone with the name: closed, and left on the disk.
  void DropScratch() {
    Release();
    scratch_.reset();
  }
  // Where output goes.
  int output_fd() const {
    return replacement_ ? replacement_->fd() : scratch_ ? scratch_->fd() : fd_;
  }
  int input_fd() const { return scratch_ ? scratch_->fd() : fd_; }
  // The replacement under way, if the file is one.
  Replacement* replacement() { return replacement_.get(); }

  // Input: makes the next byte available. Returns 0 when Peek() has it,
  // kEnd at the physical end, or the host errno value of a failed read.
  static constexpr int kEnd = -1;
  int Fill() {
    if (pos_ < buf_.size()) return 0;
    if (at_end_) return kEnd;
    buf_.resize(kReadChunk);
    pos_ = 0;
    std::size_t got = 0;
    int err = fs_->Read(input_fd(), buf_.data(), buf_.size(), &got);
    buf_.resize(err ? 0 : got);
    if (err) return err;
    if (got == 0) {
      at_end_ = true;
      return kEnd;
    }
    return 0;
  }
  char Peek() const { return buf_[pos_]; }
  void Advance() { ++pos_; }

  // Closed again; returns the plain descriptor (or -1) for the caller to
  // close with its error reported. A replacement not committed is rolled
  // back.
  int Detach() {
    int fd = fd_;
    fd_ = -1;
    Release();
    return fd;
  }
  // Closed again without a report. A reservation and a scratch file stay.
  void Release() {
    if (fs_ != nullptr && fd_ >= 0) fs_->Close(fd_);
    fd_ = -1;
    replacement_.reset();
    mode_ = Mode::kClosed;
    buf_.clear();
    pos_ = 0;
    at_end_ = false;
  }
  // Closed, and what stays with the name let go: a reservation is rolled
  // back, a scratch file closed.
  void Drop() {
    Release();
    reserved_.reset();
    scratch_.reset();
  }

 private:
  std::string name_;  // the DOS name
  Links links_ = Links::kFollow;

  Mode mode_ = Mode::kClosed;
  FileSystem* fs_ = nullptr;
  int fd_ = -1;
  std::unique_ptr<Replacement> replacement_;
  std::unique_ptr<Replacement> reserved_;
  std::unique_ptr<ScratchFile> scratch_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool at_end_ = false;  // the host reported the physical end
};

}  // namespace vorlindex::install
