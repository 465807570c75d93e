#include "install/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "install/dos_errors.h"
#include "install/host_path.h"

namespace vorlindex::install {

namespace {

constexpr int kMaxLinkHops = 32;
// How much of the replaced file's name the lock file's name repeats, so that
// it fits where the file's own name just fits.
constexpr std::size_t kLockNameKeep = 200;
// Tries at the lock while other runs keep taking it away.
constexpr int kLockAttempts = 8;

// A call the file system does not have: skipped like a change of owner that
// is not allowed.
bool Unsupported(int err) {
  return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

}  // namespace

std::string Replacement::LockName(const std::string& name) {
  return name.substr(0, kLockNameKeep) + ".vor-lock";
}

int16_t Replacement::Begin(const std::string& path, mode_t new_file_mode) {
  RollBack();
  held_by_another_ = false;
  // The file that is really replaced: the end of a chain of links.
  std::string target = path;
  FileStatus st;
  bool exists = false;
  for (int hops = 0;; ++hops) {
    int err = fs_.LinkStatus(target, &st);
    if (err == ENOENT) break;
    if (err) return DosErrorFromErrno(err);
    if (st.kind != FileStatus::Kind::kSymlink) {
      exists = true;
      break;
    }
    if (hops == kMaxLinkHops) return DosErrorFromErrno(ELOOP);
    std::string to;
    if ((err = fs_.ReadLink(target, &to))) return DosErrorFromErrno(err);
    target = !to.empty() && to[0] == '/' ? to : JoinPath(DirName(target), to);
  }
  if (exists && st.kind != FileStatus::Kind::kRegular) return dos_error::kAccessDenied;

  if (exists) {
    // A file the system would not let us open for writing is not replaced
    // either: renaming over it would get round that protection.
    int fd;
    int err = fs_.Open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0, &fd);
    if (err) return DosErrorFromErrno(err);
    fs_.Close(fd);
  }

  target_ = target;
  dir_ = DirName(target);
  lock_ = JoinPath(dir_, LockName(BaseName(target)));
  // Readable by nobody else until the old file's mode is copied onto it.
  int16_t err = TakeLock(exists ? 0600 : new_file_mode);
  if (err) lock_.clear();
  return err;
}

bool Replacement::StillNamed(int fd) {
  FileStatus by_fd, by_name;
  return fs_.Status(fd, &by_fd) == 0 && fs_.LinkStatus(lock_, &by_name) == 0 &&
         by_fd.SameFile(by_name);
}

int16_t Replacement::TakeLock(mode_t mode) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    int fd;
    int err = fs_.Open(lock_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode, &fd);
    if (err == 0) {
      err = fs_.Lock(fd);
      if (err == 0 && StillNamed(fd)) {
        fd_ = fd;
        return 0;
      }
      // Not left to us: another run took the new file for a stale one.
      // Whatever the name holds now is not ours to remove.
      if (err == EWOULDBLOCK) {
        fs_.Close(fd);
        break;
      }
      if (err && StillNamed(fd)) fs_.Remove(lock_);  // no lock to be had here
      fs_.Close(fd);
      if (err) return DosErrorFromErrno(err);
      continue;
    }
    if (err != EEXIST) return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err);

    // The name is taken. A regular file whose lock nobody holds is left
    // from a run that has ended: it goes, and the lock is made anew.
    FileStatus st;
    err = fs_.LinkStatus(lock_, &st);
    if (err == ENOENT) continue;
    if (err) return DosErrorFromErrno(err);
    if (st.kind != FileStatus::Kind::kRegular) return dos_error::kAccessDenied;
    err = fs_.Open(lock_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, &fd);
    if (err == ENOENT) continue;
    if (err) return DosErrorFromErrno(err);
    err = fs_.Lock(fd);
    if (err == 0 && StillNamed(fd)) err = fs_.Remove(lock_);  // while its lock is ours
    fs_.Close(fd);
    if (err == EWOULDBLOCK) break;
    if (err && err != ENOENT) return DosErrorFromErrno(err);
  }
  held_by_another_ = true;
  return dos_error::kAccessDenied;
}

int Replacement::CopyAttributes() {
  FileStatus old;
  int err = fs_.LinkStatus(target_, &old);
  if (err == ENOENT) return 0;  // a new file keeps the mode it was made with
  if (err) return err;
  if (old.kind != FileStatus::Kind::kRegular) return EACCES;

  // Owner and group first: a change of owner clears set-id bits and file
  // capabilities, which the attributes and the mode then bring back.
  if (fs_.ChangeOwner(fd_, old.uid, old.gid) != 0)
    fs_.ChangeOwner(fd_, static_cast<uid_t>(-1), old.gid);
  FileStatus now;
  bool uid_kept = false;
  bool gid_kept = false;
  if (fs_.Status(fd_, &now) == 0) {
    uid_kept = now.uid == old.uid;
    gid_kept = now.gid == old.gid;
  }
  // Set-id bits on a file that changed hands would hand out the new owner's
  // rights: they go, as with cp -p.
  mode_t mode = old.mode;
  if (!uid_kept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (!gid_kept) mode &= ~static_cast<mode_t>(S_ISGID);

  int old_fd;
  if (fs_.Open(target_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, &old_fd) == 0) {
    std::vector<std::string> names;
    err = fs_.ListAttributes(old_fd, &names);
    if (Unsupported(err)) err = 0;
    std::string value;
    for (const std::string& name : names) {
      if (err) break;
      err = fs_.GetAttribute(old_fd, name, &value);
      if (err == ENODATA || Unsupported(err)) {
        err = 0;  // gone meanwhile
        continue;
      }
      if (err) break;
      err = fs_.SetAttribute(fd_, name, value);
      // Name spaces that are not ours to write (security., trusted.).
      if (Unsupported(err) || err == EPERM || err == EACCES) err = 0;
    }
    fs_.Close(old_fd);
    if (err) return err;
  }

  err = fs_.ChangeMode(fd_, mode);
  return Unsupported(err) ? 0 : err;
}

int16_t Replacement::Commit() {
  if (!active()) return dos_error::kFileNotOpen;
  int err = CopyAttributes();
  if (!err) err = fs_.Sync(fd_);
  if (!err) err = fs_.Rename(lock_, target_);
  if (err) {
    RollBack();
    return DosErrorFromErrno(err);
  }
  // The lock is held until the new file is in place.
  err = fs_.Close(fd_);
  fd_ = -1;
  lock_.clear();
  int dir_err = fs_.SyncDir(dir_);
  if (!err) err = dir_err;
  return err ? DosErrorFromErrno(err) : 0;
}

void Replacement::RollBack() {
  if (fd_ < 0) return;
  // Removed only while the name is still the file made here.
  if (StillNamed(fd_)) fs_.Remove(lock_);
  fs_.Close(fd_);
  fd_ = -1;
  lock_.clear();
}

}  // namespace vorlindex::install
