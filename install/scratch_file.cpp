#include "install/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "install/dos_errors.h"

namespace vorlindex::install {

namespace {

// Tries while other runs keep taking the name away.
constexpr int kAttempts = 8;

}  // namespace

bool ScratchFile::InUse(FileSystem& fs, const std::string& path) {
  FileStatus st;
  if (fs.LinkStatus(path, &st) != 0 || st.kind != FileStatus::Kind::kRegular) return false;
  int fd;
  if (fs.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, &fd) != 0) return false;
  bool held = fs.Lock(fd) == EWOULDBLOCK;
  fs.Close(fd);  // a lock taken here goes with it
  return held;
}

bool ScratchFile::StillNamed() {
  FileStatus by_fd, by_name;
  return fs_.Status(fd_, &by_fd) == 0 && fs_.LinkStatus(path_, &by_name) == 0 &&
         by_fd.SameFile(by_name);
}

int16_t ScratchFile::Open(const std::string& path, mode_t mode) {
  Close();
  held_by_another_ = false;
  path_ = path;
  mode &= 0666;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool made = true;
    int err = fs_.Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode, &fd_);
    if (err == EEXIST) {
      // Left from an earlier run, or another run's now. Nothing but a plain
      // file of ours is opened at all.
      made = false;
      FileStatus st;
      err = fs_.LinkStatus(path, &st);
      if (err == ENOENT) continue;
      if (err) return DosErrorFromErrno(err);
      if (st.kind != FileStatus::Kind::kRegular) return dos_error::kAccessDenied;
      err = fs_.Open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, &fd_);
      if (err == ENOENT) continue;
    }
    if (err) {
      fd_ = -1;
      return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err);
    }
    FileStatus st;
    err = fs_.Status(fd_, &st);
    if (!err && (st.kind != FileStatus::Kind::kRegular || st.links != 1 || st.uid != geteuid()))
      err = EACCES;
    if (!err) err = fs_.Lock(fd_);
    if (err == EWOULDBLOCK) {
      held_by_another_ = true;  // and it is theirs now, even if made here
      Close();
      return dos_error::kAccessDenied;
    }
    if (!err && !StillNamed()) {
      Close();  // removed meanwhile by the run that had it
      continue;
    }
    if (!err && !made) {
      // Never wider than asked, nor than it was.
      if ((st.mode & ~mode) != 0) err = fs_.ChangeMode(fd_, st.mode & mode & 0777);
      if (!err) err = fs_.Truncate(fd_, 0);
    }
    if (err) {
      if (made && StillNamed()) fs_.Remove(path);  // nothing of it was used
      Close();
      return DosErrorFromErrno(err);
    }
    return 0;
  }
  held_by_another_ = true;
  return dos_error::kAccessDenied;
}

int ScratchFile::Rewind() {
  return fd_ < 0 ? EBADF : fs_.Seek(fd_, 0);
}

int ScratchFile::Remove() {
  if (fd_ < 0) return EBADF;
  // The lock goes only after the name: no other run can take the file over
  // in between.
  int err = StillNamed() ? fs_.Remove(path_) : 0;
  Close();
  return err;
}

void ScratchFile::Close() {
  if (fd_ >= 0) fs_.Close(fd_);
  fd_ = -1;
}

}  // namespace vorlindex::install
