// A scratch file that is this run's alone: always made afresh, exclusively
// (a file of its name left from a run that has ended is removed first, so
// that no reader of the old one sees this run's lines); locked while it is
// open, so that no other run writes it meanwhile; never a link, a file with
// a second name or anything but a regular file, and never another user's.
// Written through one descriptor and read back through a fresh open of the
// same file. It stays on the disk when it goes, unless Remove() took it
// away.
#pragma once

#include <sys/types.h>

#include <string>

#include "dosfs/file_system.h"
#include "dosfs/lock_file.h"

namespace vorlindex::dosfs {

class ScratchFile {
 public:
  explicit ScratchFile(FileSystem& fs) : fs_(fs), lock_(fs) {}
  ~ScratchFile() { Close(); }

  // Makes the file at `path` anew, with at most the permission bits in
  // `mode`. Returns 0 or errno as LockFile::Take() does; nothing has
  // changed then.
  int Open(const std::string& path, mode_t mode);
  // The file: its descriptor, written through, and after a failed Open()
  // who holds it.
  const LockFile& lock() const { return lock_; }
  int fd() const { return lock_.fd(); }

  // Opens the file again for reading from its start (see OpenAgain(): the
  // same file, whatever its name holds by now): a fresh open reads what is
  // on the disk, where some file systems give the writing descriptor stale
  // bytes. Without /proc, the writing descriptor is rewound instead. errno,
  // or 0.
  int OpenForReading();
  // Where reads go: the fresh open, or the writing descriptor.
  int read_fd() const { return read_fd_ >= 0 ? read_fd_ : lock_.fd(); }

  // Deletes the file if its name is still this file, then closes it;
  // errno, or 0.
  int Remove();
  // Closes it; the file stays.
  void Close();

 private:
  void CloseReading();

  FileSystem& fs_;
  LockFile lock_;
  int read_fd_ = -1;
};

}  // namespace vorlindex::dosfs
