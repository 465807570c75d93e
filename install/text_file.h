// A DOS text file variable: the name it was given and, while open, the host
// descriptor with its read buffer or its pending replacement.
#pragma once

#include <cstddef>
#include <string>

#include "install/file_system.h"

namespace vorlindex::install {

// Whether a symbolic link at the file's name may be opened through.
enum class Links { kFollow, kRefuse };

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Releases the descriptor; a replacement not yet completed is removed, so
  // the file it was to replace stays as it was.
  ~TextFile() { Abandon(); }

  bool IsOpen() const { return mode_ != Mode::kClosed; }

 private:
  friend class DosFiles;
  enum class Mode { kClosed, kInput, kOutput };

  void Abandon() {
    if (fs_ != nullptr) {
      if (fd_ >= 0) fs_->Close(fd_);
      if (!temp_.empty()) fs_->Remove(temp_);
    }
    mode_ = Mode::kClosed;
    fd_ = -1;
    refused_ = false;
    buf_.clear();
    pos_ = 0;
    at_end_ = false;
    temp_.clear();
    target_.clear();
    target_dir_.clear();
  }

  FileSystem* fs_ = nullptr;
  std::string name_;  // the DOS name
  Links links_ = Links::kFollow;

  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  // Open for input on something that is not a regular file: nothing was
  // opened on the host, and every read fails with access denied.
  bool refused_ = false;
  std::string buf_;
  std::size_t pos_ = 0;
  bool at_end_ = false;  // the host reported the physical end
  // A replacement: output goes to temp_, which the close renames over
  // target_ in target_dir_.
  std::string temp_, target_, target_dir_;
};

}  // namespace vorlindex::install
