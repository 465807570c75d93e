// A file made exclusively under a fixed name and locked while it is open, in
// the manner of git's lock files: the run that made it has it alone. A file
// of the name whose lock nobody holds is left from a run that has ended: it
// is removed (while its lock is ours) and the file made anew, a new inode
// that no earlier reader can have open. The replacement of a whole file and
// the scratch file are both made this way.
//
// Where the file system has no locks (flock fails with ENOLCK, EOPNOTSUPP or
// ENOSYS: NFS without a lock daemon, some FUSE file systems), the exclusive
// creation alone keeps other runs out; a file already there can then not be
// told from another run's and is never removed.
//
// Every call returns 0 or the host errno value.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "dosfs/file_system.h"

namespace vorlindex::dosfs {

// Whether a lock call failed because the file system has no locks.
bool NoLocksHere(int err);

class LockFile {
 public:
  enum class Holder {
    kNone,     // nobody holds it
    kAnother,  // another run holds its lock now
    kUnknown,  // there is one, but without locks it cannot be told whose
  };

  explicit LockFile(FileSystem& fs) : fs_(fs) {}
  // Closes the file; it stays on the disk.
  ~LockFile() { Close(); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Whether the file at `path` may be removed as left over by an ended run;
  // its status as lstat gives it. Anything else gives EACCES.
  using MayRemove = std::function<bool(const FileStatus& st)>;

  // Makes the file at `path` with `access` (O_WRONLY or O_RDWR) and at most
  // the permission bits `mode`. EWOULDBLOCK while another run has it
  // (holder() says how sure that is), EACCES where something that may not
  // be removed has the name, ENOENT where its directory is missing.
  int Take(const std::string& path, int access, mode_t mode, const MayRemove& may_remove);
  // After a failed Take(): who has the name.
  Holder holder() const { return holder_; }
  // After a successful Take(): whether the lock is held (false: the file
  // system has none).
  bool locked() const { return locked_; }
  // The file, open and locked; -1 before a success and after the close.
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Whether the file is still the one of its name.
  bool StillNamed() const;
  // Removes the name if it is still this file (the lock goes only after it:
  // no other run can take the file over in between), then closes it.
  int Remove();
  // Closes the file, which stays; the close's own errno.
  int Close();

  // Whether another run holds the file at `path` now.
  static Holder HolderOf(FileSystem& fs, const std::string& path);

 private:
  // Whether `fd` is still the file of the name `path`.
  static bool StillNamed(FileSystem& fs, int fd, const std::string& path);

  FileSystem& fs_;
  int fd_ = -1;
  bool locked_ = false;
  Holder holder_ = Holder::kNone;
  std::string path_;
};

}  // namespace vorlindex::dosfs
