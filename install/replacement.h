// The replacement of a whole file, in the manner of a lock file: Begin()
// creates the new file beside the file to be replaced, under the fixed name
// LockName() gives, exclusively, and locks it; the new content goes to its
// descriptor; Commit() gives it the old file's owner, attributes and mode
// and puts it in place in one rename; RollBack() removes it again, leaving
// the old file as it was. A replacement neither committed nor rolled back is
// rolled back when it goes, on every way out.
//
// While one replacement holds the lock, a second one of the same file fails
// at once and touches nothing. A lock file whose run has ended (it is there,
// but nobody holds its lock: the run was killed) is removed and made anew.
//
// A symbolic link keeps pointing where it did: the file at the end of the
// chain is the one replaced.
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

  // The name of the new file beside the file of name `name`.
  static std::string LockName(const std::string& name);

  // Starts the replacement of the file at host path `path` (which need not
  // exist yet; a new file gets the permission bits `new_file_mode`, less the
  // umask). Returns 0, or the DOS error number of the failure, after which
  // nothing has changed.
  int16_t Begin(const std::string& path, mode_t new_file_mode = 0666);
  // After a failed Begin(): whether it failed because another run is
  // replacing the same file.
  bool held_by_another() const { return held_by_another_; }
  // Where the new content goes while the replacement is under way.
  int fd() const { return fd_; }
  bool active() const { return fd_ >= 0; }

  // Gives the new file the old one's owner and group (where that is
  // allowed; if not, the set-user-id and set-group-id bits are not kept),
  // extended attributes and permission bits, makes it durable and puts it
  // in place. Returns 0 or a DOS error number. A failure before the rename
  // rolls back; a failure after it (closing, syncing the directory) is still
  // reported, though the new file is then in place.
  int16_t Commit();
  // Removes the new file, if it is still the one made here; the old one
  // stays as it was.
  void RollBack();

 private:
  // Whether fd is still the file of the lock's name.
  bool StillNamed(int fd);
  // Creates and locks the lock file; removes a stale one first.
  int16_t TakeLock(mode_t mode);
  // Copies the old file's owner, extended attributes and mode onto the new
  // one; errno, or 0.
  int CopyAttributes();

  FileSystem& fs_;
  int fd_ = -1;
  bool held_by_another_ = false;
  std::string lock_;    // the new file's host path
  std::string target_;  // the host path of the file it replaces
  std::string dir_;     // the directory holding both
};

}  // namespace vorlindex::install
