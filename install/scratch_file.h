// A scratch file that is this run's alone, written and then read back
// through one descriptor: created exclusively or, when a file of its name is
// left from a run that has ended, taken over and emptied; locked while it is
// open, so that no other run writes it meanwhile; never a link, a file with
// a second name or anything but a regular file, and never another user's.
// It stays on the disk when it goes, unless Remove() took it away.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "install/file_system.h"

namespace vorlindex::install {

class ScratchFile {
 public:
  explicit ScratchFile(FileSystem& fs) : fs_(fs) {}
  ~ScratchFile() { Close(); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Whether another run holds the scratch file at host path `path` now.
  static bool InUse(FileSystem& fs, const std::string& path);

  // Creates or empties the file at `path`, with at most the permission bits
  // in `mode`. Returns 0 or a DOS error number; nothing has changed then.
  int16_t Open(const std::string& path, mode_t mode);
  // After a failed Open(): whether another run holds the file.
  bool held_by_another() const { return held_by_another_; }
  int fd() const { return fd_; }

  // Back to the start, for reading what was written; errno, or 0.
  int Rewind();
  // Deletes the file if its name is still this file, then closes it;
  // errno, or 0.
  int Remove();
  // Closes it; the file stays.
  void Close();

 private:
  bool StillNamed();

  FileSystem& fs_;
  int fd_ = -1;
  bool held_by_another_ = false;
  std::string path_;
};

}  // namespace vorlindex::install
