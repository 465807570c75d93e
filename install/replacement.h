// The replacement of a whole file, in the manner of a lock file: Begin()
// creates the new file beside the file to be replaced, under the fixed name
// LockName() gives, exclusively, and locks it (see LockFile); the new
// content goes to its descriptor; Commit() gives it the old file's owner,
// attributes and mode and puts it in place in one rename; RollBack()
// removes it again, leaving the old file as it was. A replacement neither
// committed nor rolled back is rolled back when it goes, on every way out.
//
// While one replacement holds the lock, a second one of the same file fails
// at once and touches nothing. A lock file whose run has ended (it is there,
// but nobody holds its lock: the run was killed) is removed and made anew.
//
// Begin() follows a symbolic link: the file at the end of the chain is the
// one replaced, and the link keeps pointing to it. BeginCopy() makes a copy
// of another file under a name: whatever the name holds, a link among
// others, is replaced by the copy, and a link's target is never touched.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "install/file_system.h"
#include "install/lock_file.h"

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
  // Starts putting a copy of the open file `model_fd` at host path `path`:
  // the copy gets the model's owner, attributes and mode, never those of
  // what the name held. `model_fd` stays open until the commit or the
  // rollback. Returns as Begin() does.
  int16_t BeginCopy(const std::string& path, int model_fd);
  // After a failed Begin(): who holds the lock, when that is why it failed.
  LockFile::Holder holder() const { return holder_; }
  bool held_by_another() const { return holder_ != LockFile::Holder::kNone; }
  // After a successful Begin(): whether the new file is locked (false
  // where the file system has no locks: its exclusive creation alone keeps
  // other runs out).
  bool locked() const { return locked_; }
  // The host path of the file replaced.
  const std::string& target() const { return target_; }
  // Where the new content goes while the replacement is under way.
  int fd() const { return fd_; }
  bool active() const { return fd_ >= 0; }

  // Gives the new file the old one's owner and group (where that is
  // allowed; if not, the set-user-id and set-group-id bits are not kept),
  // extended attributes and permission bits, makes it durable and puts it
  // in place. Returns 0 or a DOS error number; failed_step() then says
  // where it failed. A failure before the rename rolls back: the old file
  // stays, also when its mode or attributes could not be carried over
  // (calls the file system does not have are skipped). A failure after it
  // (closing, syncing the directory) is still reported, though the new file
  // is then in place.
  enum class Step { kNone, kAttributes, kPlacing, kClosing, kSyncingDirectory };
  int16_t Commit();
  Step failed_step() const { return failed_step_; }
  // Removes the new file, if it is still the one made here; the old one
  // stays as it was.
  void RollBack();

 private:
  // Refuses a file the system would not let us write.
  int16_t CheckWritable(const std::string& path);
  // Creates and locks the lock file beside `target`, the file replaced;
  // removes a stale one first.
  int16_t TakeLock(const std::string& target, mode_t mode);
  // Copies the owner, extended attributes and mode of the old file (or of
  // the model) onto the new one; errno, or 0.
  int CopyAttributes();
  // The same from the open file `from`, whose status is `old`.
  int CopyAttributesFrom(int from, const FileStatus& old);

  FileSystem& fs_;
  int fd_ = -1;
  int model_fd_ = -1;  // the file copied, not ours to close
  bool locked_ = false;
  LockFile::Holder holder_ = LockFile::Holder::kNone;
  Step failed_step_ = Step::kNone;
  std::string lock_;    // the new file's host path
  std::string target_;  // the host path of the file it replaces
  std::string dir_;     // the directory holding both
};

}  // namespace vorlindex::install
