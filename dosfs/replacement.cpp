#include "dosfs/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dosfs/host_path.h"

namespace vorlindex::dosfs {

namespace {

constexpr int kMaxLinkHops = 32;
// How much of the replaced file's name the lock file's name repeats, so that
// it fits where the file's own name just fits.
constexpr std::size_t kLockNameKeep = 200;

// A call the file system does not have: skipped like a change of owner that
// is not allowed.
bool Unsupported(int err) {
  return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

// Name spaces of attributes that are the system's to set, not ours
// (security., trusted.): a copy without them is no more open to others.
bool NotOursToWrite(const std::string& name) {
  return name.starts_with("security.") || name.starts_with("trusted.");
}

}  // namespace

std::string Replacement::LockName(const std::string& name) {
  return name.substr(0, kLockNameKeep) + ".vor-lock";
}

int Replacement::Begin(const std::string& path, mode_t new_file_mode) {
  RollBack();
  failed_step_ = Step::kNone;
  // The file that is really replaced: the end of a chain of links.
  std::string target = path;
  FileStatus st;
  bool exists = false;
  for (int hops = 0;; ++hops) {
    int err = fs_.LinkStatus(target, &st);
    if (err == ENOENT) break;
    if (err) return Fail(Step::kChecking, err);
    if (st.kind != FileStatus::Kind::kSymlink) {
      exists = true;
      break;
    }
    if (hops == kMaxLinkHops) return Fail(Step::kChecking, ELOOP);
    std::string to;
    if ((err = fs_.ReadLink(target, &to))) return Fail(Step::kChecking, err);
    target = !to.empty() && to[0] == '/' ? to : JoinPath(DirName(target), to);
  }
  if (exists && st.kind != FileStatus::Kind::kRegular) return Fail(Step::kChecking, EACCES);
  if (exists) {
    if (int err = CheckWritable(target)) return Fail(Step::kChecking, err);
  }
  // Readable by nobody else until the old file's mode is copied onto it.
  return TakeLock(target, exists ? 0600 : new_file_mode);
}

int Replacement::BeginCopy(const std::string& path, int model_fd) {
  RollBack();
  failed_step_ = Step::kNone;
  // What the name holds is replaced as it is: a link, never followed, goes.
  FileStatus st;
  int err = fs_.LinkStatus(path, &st);
  if (err && err != ENOENT) return Fail(Step::kChecking, err);
  if (err == 0 && st.kind == FileStatus::Kind::kRegular) {
    if ((err = CheckWritable(path))) return Fail(Step::kChecking, err);
  } else if (err == 0 && st.kind != FileStatus::Kind::kSymlink) {
    return Fail(Step::kChecking, EACCES);
  }
  // Readable by nobody else until the model's mode is copied onto it.
  err = TakeLock(path, 0600);
  if (err == 0) model_fd_ = model_fd;
  return err;
}

int Replacement::CheckWritable(const std::string& path) {
  // A file the system would not let us open for writing is not replaced
  // either: renaming over it would get round that protection.
  int fd;
  int err = fs_.Open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0, &fd);
  if (err) return err;
  fs_.Close(fd);
  return 0;
}

int Replacement::TakeLock(const std::string& target, mode_t mode) {
  target_ = target;
  dir_ = DirName(target);
  // A lock file left by an ended run is removed only where it is plainly a
  // run's for this file: one name, and ours or the file's owner's.
  FileStatus replaced;
  const bool owned = fs_.LinkStatus(target, &replaced) == 0;
  const uid_t me = geteuid();
  int err = lock_.Take(
      JoinPath(dir_, LockName(BaseName(target))), O_RDWR, mode, [&](const FileStatus& st) {
        return st.links == 1 && (st.uid == me || (owned && st.uid == replaced.uid));
      });
  return err ? Fail(Step::kLocking, err) : 0;
}

int Replacement::CopyAttributes() {
  if (model_fd_ >= 0) {
    FileStatus model;
    int err = fs_.Status(model_fd_, &model);
    return err ? err : CopyAttributesFrom(model_fd_, model);
  }
  FileStatus old;
  int err = fs_.LinkStatus(target_, &old);
  if (err == ENOENT) return 0;  // a new file keeps the mode it was made with
  if (err) return err;
  if (old.kind != FileStatus::Kind::kRegular) return EACCES;
  // Its attributes are read through an open of its own: for reading or,
  // where only writing is allowed (Begin() found that it is), for writing.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int old_fd;
  err = fs_.Open(target_, O_RDONLY | kFlags, 0, &old_fd);
  if (err == EACCES || err == EPERM) err = fs_.Open(target_, O_WRONLY | kFlags, 0, &old_fd);
  if (err == ENOENT) return 0;  // gone meanwhile: the new file is a new one
  if (err) return err;
  err = fs_.Status(old_fd, &old);
  if (!err) err = CopyAttributesFrom(old_fd, old);
  fs_.Close(old_fd);
  return err;
}

int Replacement::CopyAttributesFrom(int from, const FileStatus& old) {
  const int fd = lock_.fd();
  // Owner and group first: a change of owner clears set-id bits and file
  // capabilities, which the attributes and the mode then bring back.
  if (fs_.ChangeOwner(fd, old.uid, old.gid) != 0)
    fs_.ChangeOwner(fd, static_cast<uid_t>(-1), old.gid);
  FileStatus now;
  bool uid_kept = false;
  bool gid_kept = false;
  if (fs_.Status(fd, &now) == 0) {
    uid_kept = now.uid == old.uid;
    gid_kept = now.gid == old.gid;
  }
  // Set-id bits on a file that changed hands would hand out the new owner's
  // rights: they go, as with cp -p.
  mode_t mode = old.mode;
  if (!uid_kept) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (!gid_kept) mode &= ~static_cast<mode_t>(S_ISGID);

  // Every attribute the old file has, the ACL among them, or the new file
  // is not made at all: without its ACL it could be open to more people.
  std::vector<std::string> names;
  int err = fs_.ListAttributes(from, &names);
  if (Unsupported(err)) {
    err = 0;
    names.clear();
  }
  if (err) return err;
  std::string value;
  for (const std::string& name : names) {
    err = fs_.GetAttribute(from, name, &value);
    if (err == ENODATA || Unsupported(err)) continue;  // gone meanwhile
    if (err) return err;
    err = fs_.SetAttribute(fd, name, value);
    if (Unsupported(err) || ((err == EPERM || err == EACCES) && NotOursToWrite(name))) continue;
    if (err) return err;
  }

  err = fs_.ChangeMode(fd, mode);
  return Unsupported(err) ? 0 : err;
}

int Replacement::Commit() {
  failed_step_ = Step::kNone;
  if (!active()) return EBADF;
  Step step = Step::kAttributes;
  int err = CopyAttributes();
  if (!err) {
    step = Step::kPlacing;
    err = fs_.Sync(lock_.fd());
  }
  if (!err) err = fs_.Rename(lock_.path(), target_);
  if (err) {
    RollBack();
    return Fail(step, err);
  }
  // The lock is held until the new file is in place.
  model_fd_ = -1;
  if ((err = lock_.Close())) Fail(Step::kClosing, err);
  int dir_err = fs_.SyncDir(dir_);
  if (!err && dir_err) err = Fail(Step::kSyncingDirectory, dir_err);
  return err;
}

void Replacement::RollBack() {
  model_fd_ = -1;
  // Removed only while the name is still the file made here.
  lock_.Remove();
}

}  // namespace vorlindex::dosfs
