#include "install/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "install/dos_errors.h"

namespace vorlindex::install {

namespace {

// A leftover is removed only when it is plainly ours: a file with one name,
// of this user.
bool OursAlone(const FileStatus& st) {
  return st.links == 1 && st.uid == geteuid();
}

}  // namespace

int16_t ScratchFile::Open(const std::string& path, mode_t mode) {
  Close();
  holder_ = LockFile::Holder::kNone;
  path_ = path;
  LockFile lock;
  int err = lock.Take(fs_, path, O_RDWR, mode & 0666, OursAlone);
  if (err == EWOULDBLOCK) {
    holder_ = lock.held;
    return dos_error::kAccessDenied;
  }
  if (err) return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err);
  fd_ = lock.fd;
  locked_ = lock.locked;
  return 0;
}

int ScratchFile::OpenForReading() {
  if (fd_ < 0) return EBADF;
  if (read_fd_ >= 0) {
    fs_.Close(read_fd_);
    read_fd_ = -1;
  }
  int fd;
  int err = fs_.Open("/proc/self/fd/" + std::to_string(fd_), O_RDONLY | O_NOCTTY, 0, &fd);
  if (err == ENOENT) return fs_.Seek(fd_, 0);  // no /proc here
  if (err) return err;
  FileStatus by_fd, fresh;
  err = fs_.Status(fd_, &by_fd);
  if (!err) err = fs_.Status(fd, &fresh);
  if (!err && !by_fd.SameFile(fresh)) err = EIO;
  if (err) {
    fs_.Close(fd);
    return err;
  }
  read_fd_ = fd;
  return 0;
}

int ScratchFile::Remove() {
  if (fd_ < 0) return EBADF;
  // The lock goes only after the name: no other run can take the file over
  // in between.
  int err = LockFile::StillNamed(fs_, fd_, path_) ? fs_.Remove(path_) : 0;
  Close();
  return err;
}

void ScratchFile::Close() {
  if (read_fd_ >= 0) fs_.Close(read_fd_);
  if (fd_ >= 0) fs_.Close(fd_);
  fd_ = read_fd_ = -1;
}

}  // namespace vorlindex::install
