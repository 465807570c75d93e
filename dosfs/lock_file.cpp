#include "dosfs/lock_file.h"

#include <fcntl.h>

#include <cerrno>

namespace vorlindex::dosfs {

namespace {

// Tries while other runs keep taking the name away.
constexpr int kAttempts = 8;

}  // namespace

bool NoLocksHere(int err) {
  return err == ENOLCK || err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS;
}

bool LockFile::StillNamed(FileSystem& fs, int fd, const std::string& path) {
  FileStatus by_fd, by_name;
  return fs.Status(fd, &by_fd) == 0 && fs.LinkStatus(path, &by_name) == 0 &&
         by_fd.SameFile(by_name);
}

bool LockFile::StillNamed() const {
  return fd_ >= 0 && StillNamed(fs_, fd_, path_);
}

int LockFile::Remove() {
  if (fd_ < 0) return EBADF;
  int err = StillNamed() ? fs_.Remove(path_) : 0;
  Close();
  return err;
}

int LockFile::Close() {
  if (fd_ < 0) return 0;
  int err = fs_.Close(fd_);
  fd_ = -1;
  return err;
}

LockFile::Holder LockFile::HolderOf(FileSystem& fs, const std::string& path) {
  FileStatus st;
  if (fs.LinkStatus(path, &st) != 0 || st.kind != FileStatus::Kind::kRegular) return Holder::kNone;
  int fd;
  if (fs.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, &fd) != 0)
    return Holder::kNone;
  int err = fs.Lock(fd);
  fs.Close(fd);  // a lock taken here goes with it
  if (err == EWOULDBLOCK) return Holder::kAnother;
  return NoLocksHere(err) ? Holder::kUnknown : Holder::kNone;
}

int LockFile::Take(const std::string& path, int access, mode_t mode, const MayRemove& may_remove) {
  Close();
  locked_ = false;
  holder_ = Holder::kNone;
  path_ = path;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int made;
    int err = fs_.Open(path, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode, &made);
    if (err == 0) {
      err = fs_.Lock(made);
      const bool no_locks = NoLocksHere(err);
      if (no_locks) err = 0;  // made exclusively: that has to do
      if (err == 0 && StillNamed(fs_, made, path)) {
        fd_ = made;
        locked_ = !no_locks;
        return 0;
      }
      // Not left to us: another run took the new file for a stale one.
      // Whatever the name holds now is not ours to remove.
      if (err == EWOULDBLOCK) {
        fs_.Close(made);
        holder_ = Holder::kAnother;
        return err;
      }
      if (err && StillNamed(fs_, made, path)) fs_.Remove(path);  // no lock to be had here
      fs_.Close(made);
      if (err) return err;
      continue;
    }
    if (err != EEXIST) return err;

    // The name is taken. A file whose lock nobody holds is left from a run
    // that has ended: it goes, and the file is made anew. Nothing but a
    // regular file is opened at all.
    FileStatus st;
    err = fs_.LinkStatus(path, &st);
    if (err == ENOENT) continue;
    if (err) return err;
    if (st.kind != FileStatus::Kind::kRegular) return EACCES;
    int old;
    err = fs_.Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, &old);
    if (err == ENOENT) continue;
    if (err) return err;
    err = fs_.Status(old, &st);
    if (!err && (st.kind != FileStatus::Kind::kRegular || !may_remove(st))) err = EACCES;
    if (!err) err = fs_.Lock(old);
    if (NoLocksHere(err)) {
      fs_.Close(old);
      holder_ = Holder::kUnknown;
      return EWOULDBLOCK;
    }
    if (err == 0 && StillNamed(fs_, old, path)) err = fs_.Remove(path);  // while its lock is ours
    fs_.Close(old);
    if (err == EWOULDBLOCK) {
      holder_ = Holder::kAnother;
      return err;
    }
    if (err && err != ENOENT) return err;
  }
  holder_ = Holder::kAnother;
  return EWOULDBLOCK;
}

}  // namespace vorlindex::dosfs
