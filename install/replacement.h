// The replacement of a whole file, in the manner of a lock file: Begin()
// creates a new file beside the file to be replaced, the new content goes to
// its descriptor, Commit() puts it in place in one rename, and RollBack()
// removes it again, leaving the old file as it was. A replacement neither
// committed nor rolled back is rolled back when it goes, on every way out.
//
// A symbolic link keeps pointing where it did: the file at the end of the
// chain is the one replaced, and the new file gets its permission bits,
// owner and group.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "install/file_system.h"

namespace vorlindex::install {

class Replacement {
 public:
  explicit Replacement(FileSystem& fs) : fs_(fs) {}
  ~Replacement() { RollBack(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Starts the replacement of the file at host path `path` (which need not
  // exist yet). Returns 0, or the DOS error number of the failure, after
  // which nothing has changed.
  int16_t Begin(const std::string& path);
  // Where the new content goes while the replacement is under way.
  int fd() const { return fd_; }
  bool active() const { return !temp_.empty(); }

  // Makes the new content durable and puts it in place. Returns 0 or a DOS
  // error number. A failure before the rename rolls back; a failed sync of
  // the directory after it is still reported, though the new file is then
  // in place.
  int16_t Commit();
  // Removes the new file; the old one stays as it was.
  void RollBack();

 private:
  FileSystem& fs_;
  int fd_ = -1;
  std::string temp_;    // the new file's host path
  std::string target_;  // the host path of the file it replaces
  std::string dir_;     // the directory holding both
};

}  // namespace vorlindex::install
