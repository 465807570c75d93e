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

#include <string>

#include "dosfs/file_system.h"
#include "dosfs/lock_file.h"

namespace vorlindex::dosfs {

class Replacement {
 public:
  explicit Replacement(FileSystem& fs) : fs_(fs), lock_(fs) {}
  ~Replacement() { RollBack(); }

  // The name of the new file beside the file of name `name`.
  static std::string LockName(const std::string& name);

  // Where the latest Begin() or Commit() failed.
  enum class Step {
    kNone,
    kChecking,
    kLocking,
    kAttributes,
    kPlacing,
    kClosing,
    kSyncingDirectory
  };
  Step failed_step() const { return failed_step_; }

  // Starts the replacement of the file at host path `path` (which need not
  // exist yet; a new file gets the permission bits `new_file_mode`, less the
  // umask). Returns 0 or errno, after which nothing has changed: kChecking,
  // the file replaced was found wanting; kLocking, the new file could not
  // be made (ENOENT: its directory is missing; EWOULDBLOCK: another run
  // holds it, lock().holder() says how sure that is).
  int Begin(const std::string& path, mode_t new_file_mode = 0666);
  // Starts putting a copy of the open file `model_fd` at host path `path`:
  // the copy gets the model's owner, attributes and mode, never those of
  // what the name held. `model_fd` stays open until the commit or the
  // rollback. Returns as Begin() does.
  int BeginCopy(const std::string& path, int model_fd);
  // The new file: its descriptor (open for reading too, so that the new
  // content can be read back before it is put in place), where the new
  // content goes while the replacement is under way, its name and, after a
  // failed Begin(), who holds it.
  const LockFile& lock() const { return lock_; }
  int fd() const { return lock_.fd(); }
  bool active() const { return lock_.fd() >= 0; }

  // Gives the new file the old one's owner and group (where that is
  // allowed; if not, the set-user-id and set-group-id bits are not kept),
  // extended attributes and permission bits, makes it durable and puts it
  // in place. Returns 0 or errno; failed_step() then says where it failed.
  // A failure before the rename rolls back: the old file stays, also when
  // its mode or attributes could not be carried over (calls the file system
  // does not have are skipped). A failure after it (closing, syncing the
  // directory) is still reported, though the new file is then in place.
  int Commit();
  // Removes the new file, if it is still the one made here; the old one
  // stays as it was.
  void RollBack();

 private:
  // Refuses a file the system would not let us write.
  int CheckWritable(const std::string& path);
  // Creates and locks the lock file beside `target`, the file replaced;
  // removes a stale one first.
  int TakeLock(const std::string& target, mode_t mode);
  // Copies the owner, extended attributes and mode of the old file (or of
  // the model) onto the new one; errno, or 0.
  int CopyAttributes();
  // The same from the open file `from`, whose status is `old`.
  int CopyAttributesFrom(int from, const FileStatus& old);
  int Fail(Step step, int err) {
    failed_step_ = step;
    return err;
  }

  FileSystem& fs_;
  LockFile lock_;
  int model_fd_ = -1;  // the file copied, not ours to close
  Step failed_step_ = Step::kNone;
  std::string target_;  // the host path of the file it replaces
  std::string dir_;     // the directory holding both
};

}  // namespace vorlindex::dosfs
