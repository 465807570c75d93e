// A file made exclusively under a fixed name and locked while it is open, in
// the manner of git's lock files: the run that made it has it alone. A file
// of the name whose lock nobody holds is left from a run that has ended: it
// is removed (while its lock is ours) and the file made anew, a new inode
// that no earlier reader can have open.
//
// Where the file system has no locks (flock fails with ENOLCK, EOPNOTSUPP or
// ENOSYS: NFS without a lock daemon, some FUSE file systems), the exclusive
// creation alone keeps other runs out; a file already there can then not be
// told from another run's and is never removed.
#pragma once

#include <sys/types.h>

#include <string>

#include "install/file_system.h"

namespace vorlindex::install {

// Whether a lock call failed because the file system has no locks.
bool NoLocksHere(int err);

struct LockFile {
  enum class Holder {
    kNone,     // nobody holds it
    kAnother,  // another run holds its lock now
    kUnknown,  // there is one, but without locks it cannot be told whose
  };

  int fd = -1;                  // the new file, open and locked; valid only after a success
  bool locked = false;          // the lock is held; false: the file system has none
  Holder held = Holder::kNone;  // after a failure: who has the name

  // Whether the file at `path` may be removed as left over by an ended run;
  // its status as lstat gives it. Anything else gives EACCES.
  using MayRemove = bool (*)(const FileStatus& st);

  // Makes the file at `path` with `access` (O_WRONLY or O_RDWR) and at most
  // the permission bits `mode`. Returns 0 or errno: EWOULDBLOCK while
  // another run has it (`held` says how sure that is), EACCES where
  // something that may not be removed has the name.
  int Take(FileSystem& fs, const std::string& path, int access, mode_t mode, MayRemove may_remove);

  // Whether another run holds the file at `path` now.
  static Holder HolderOf(FileSystem& fs, const std::string& path);

  // Whether `fd` is still the file of the name `path`.
  static bool StillNamed(FileSystem& fs, int fd, const std::string& path);
};

}  // namespace vorlindex::install
