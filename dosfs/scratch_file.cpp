#include "dosfs/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vorlindex::dosfs {

namespace {

// A leftover is removed only when it is plainly ours: a file with one name,
// of this user.
bool OursAlone(const FileStatus& st) {
  return st.links == 1 && st.uid == geteuid();
}

}  // namespace

int ScratchFile::Open(const std::string& path, mode_t mode) {
  Close();
  return lock_.Take(path, O_RDWR, mode & 0666, OursAlone);
}

int ScratchFile::OpenForReading() {
  if (lock_.fd() < 0) return EBADF;
  CloseReading();
  int err = OpenAgain(fs_, lock_.fd(), &read_fd_);
  return err == ENOENT ? fs_.Seek(lock_.fd(), 0) : err;  // no /proc here
}

int ScratchFile::Remove() {
  CloseReading();
  return lock_.Remove();
}

void ScratchFile::CloseReading() {
  if (read_fd_ >= 0) fs_.Close(read_fd_);
  read_fd_ = -1;
}

void ScratchFile::Close() {
  CloseReading();
  lock_.Close();
}

}  // namespace vorlindex::dosfs
