#include "install/replacement.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "install/dos_errors.h"
#include "install/host_path.h"

namespace vorlindex::install {

namespace {

constexpr int kMaxLinkHops = 32;
// How much of the replaced file's name its temporary name repeats, so that
// the temporary name fits where the file's own name just fits.
constexpr std::size_t kTempNameKeep = 200;

}  // namespace

int16_t Replacement::Begin(const std::string& path) {
  RollBack();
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

  int fd;
  if (exists) {
    // A file the system would not let us open for writing is not replaced
    // either: renaming over it would get round that protection.
    int err = fs_.Open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0, &fd);
    if (err) return DosErrorFromErrno(err);
    fs_.Close(fd);
  }

  const std::string dir = DirName(target);
  static std::mt19937 rng{std::random_device{}()};
  std::string temp;
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(rng()));
    std::string name = ".";
    name += BaseName(target).substr(0, kTempNameKeep);
    name += suffix;
    name += ".new";
    temp = JoinPath(dir, name);
    err = fs_.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, exists ? 0600 : 0666,
                   &fd);
  }
  if (err) return err == ENOENT ? dos_error::kPathNotFound : DosErrorFromErrno(err);
  fd_ = fd;
  temp_ = temp;
  target_ = target;
  dir_ = dir;
  if (exists) {
    // Owner first: changing it may clear set-id bits that the mode restores.
    if (fs_.ChangeOwner(fd, st.uid, st.gid) != 0)
      fs_.ChangeOwner(fd, static_cast<uid_t>(-1), st.gid);
    if ((err = fs_.ChangeMode(fd, st.mode))) {
      RollBack();
      return DosErrorFromErrno(err);
    }
  }
  return 0;
}

int16_t Replacement::Commit() {
  if (!active()) return dos_error::kFileNotOpen;
  int err = fs_.Sync(fd_);
  int close_err = fs_.Close(fd_);
  fd_ = -1;
  if (!err) err = close_err;
  if (!err) err = fs_.Rename(temp_, target_);
  if (err) {
    RollBack();
    return DosErrorFromErrno(err);
  }
  temp_.clear();
  err = fs_.SyncDir(dir_);
  return err ? DosErrorFromErrno(err) : 0;
}

void Replacement::RollBack() {
  if (fd_ >= 0) fs_.Close(fd_);
  fd_ = -1;
  if (!temp_.empty()) fs_.Remove(temp_);
  temp_.clear();
}

}  // namespace vorlindex::install
