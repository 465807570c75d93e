#include "install/dos_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "compose/ucase.h"
#include "install/dos_errors.h"

namespace vorlindex::install {

namespace {

using dos_error::kAccessDenied;
using dos_error::kDiskFull;
using dos_error::kFileNotOpen;
using dos_error::kNotOpenForInput;
using dos_error::kNotOpenForOutput;
using dos_error::kPathNotFound;

constexpr char kCtrlZ = 26;
constexpr std::size_t kReadChunk = 4096;
constexpr int kMaxLinkHops = 32;
// How much of the replaced file's name its temporary name repeats.
constexpr std::size_t kTempNameKeep = 200;

std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string DirName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegular(const FileStatus& st) {
  return st.kind == FileStatus::Kind::kRegular;
}

}  // namespace

int16_t DosFiles::IOResult() {
  int16_t r = *inoutres_;
  *inoutres_ = 0;
  return r;
}

void DosFiles::FailErrno(int err) {
  Fail(DosErrorFromErrno(err));
}

void DosFiles::Assign(TextFile& f, std::string_view name, Links links) {
  f.Abandon();
  f.fs_ = &fs_;
  f.name_ = std::string(name);
  f.links_ = links;
}

int16_t DosFiles::Match(const std::string& dir, const std::string& name, std::string* found) {
  std::vector<std::string> names;
  if (int err = fs_.ListDir(dir, &names)) {
    return err == ENOENT || err == ENOTDIR ? kPathNotFound : DosErrorFromErrno(err);
  }
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    *found = name;
    return 0;
  }
  std::sort(names.begin(), names.end());  // the same choice on every run
  const std::string want = Upper(name);
  for (const std::string& n : names) {
    if (Upper(n) == want) {
      *found = n;
      return 0;
    }
  }
  *found = name;  // a new file gets the name as given
  return 0;
}

DosFiles::Location DosFiles::Locate(std::string_view dos_name) {
  Location loc;
  std::string dir = current_dir_;
  std::string_view rest = dos_name;
  if (rest.size() >= 2 && rest[1] == ':') {
    std::optional<std::string> root = drives_.Root(rest[0]);
    if (!root) {
      loc.error = kPathNotFound;  // no such drive
      return loc;
    }
    dir = *root;
    rest.remove_prefix(2);
    if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
  }
  for (;;) {
    std::size_t sep = rest.find('\\');
    std::string part(rest.substr(0, sep));
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      loc.error = kPathNotFound;
      return loc;
    }
    std::string found;
    if (int16_t err = Match(dir, part, &found)) {
      loc.error = err;
      return loc;
    }
    if (sep == std::string_view::npos) {
      loc.dir = dir;
      loc.path = Join(dir, found);
      return loc;
    }
    dir = Join(dir, found);
    rest.remove_prefix(sep + 1);
  }
}

void DosFiles::Prepare(TextFile& f) {
  if (f.fs_ == nullptr) f.fs_ = &fs_;
  f.Abandon();  // an open file is closed first, without a report
}

void DosFiles::Reset(TextFile& f) {
  Prepare(f);
  Location loc = Locate(f.name_);
  if (loc.error) return Fail(loc.error);
  const bool follow = f.links_ == Links::kFollow;
  // Something that is not a regular file is never opened: reading it would
  // block or have effects of its own. It stays "open" and refuses every read,
  // as a directory does.
  FileStatus st;
  int err = follow ? fs_.PathStatus(loc.path, &st) : fs_.LinkStatus(loc.path, &st);
  if (err == 0 && !IsRegular(st)) {
    if (st.kind == FileStatus::Kind::kSymlink) return Fail(kAccessDenied);  // not to be followed
    f.mode_ = TextFile::Mode::kInput;
    f.refused_ = true;
    return;
  }
  int fd;
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  if ((err = fs_.Open(loc.path, flags, 0, &fd))) return FailErrno(err);
  if ((err = fs_.Status(fd, &st)) || !IsRegular(st)) {
    fs_.Close(fd);
    if (err) return FailErrno(err);
    f.mode_ = TextFile::Mode::kInput;
    f.refused_ = true;
    return;
  }
  f.fd_ = fd;
  f.mode_ = TextFile::Mode::kInput;
}

void DosFiles::Create(TextFile& f, bool exclusive) {
  Prepare(f);
  Location loc = Locate(f.name_);
  if (loc.error) return Fail(loc.error);
  const bool follow = f.links_ == Links::kFollow && !exclusive;
  FileStatus st;
  int err = follow ? fs_.PathStatus(loc.path, &st) : fs_.LinkStatus(loc.path, &st);
  if (err == 0 && !IsRegular(st)) return Fail(kAccessDenied);
  int fd;
  int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW) |
              (exclusive ? O_EXCL : O_TRUNC);
  if ((err = fs_.Open(loc.path, flags, 0666, &fd)))
    return err == ENOENT ? Fail(kPathNotFound) : FailErrno(err);
  if ((err = fs_.Status(fd, &st)) || !IsRegular(st)) {
    fs_.Close(fd);
    return err ? FailErrno(err) : Fail(kAccessDenied);
  }
  f.fd_ = fd;
  f.mode_ = TextFile::Mode::kOutput;
}

void DosFiles::Replace(TextFile& f) {
  Prepare(f);
  Location loc = Locate(f.name_);
  if (loc.error) return Fail(loc.error);

  // The file that is really replaced: the end of a chain of links.
  std::string target = loc.path;
  FileStatus st;
  bool exists = false;
  for (int hops = 0;; ++hops) {
    int err = fs_.LinkStatus(target, &st);
    if (err == ENOENT) break;
    if (err) return FailErrno(err);
    if (st.kind != FileStatus::Kind::kSymlink) {
      exists = true;
      break;
    }
    if (hops == kMaxLinkHops) return FailErrno(ELOOP);
    std::string to;
    if ((err = fs_.ReadLink(target, &to))) return FailErrno(err);
    target = !to.empty() && to[0] == '/' ? to : Join(DirName(target), to);
  }
  if (exists && !IsRegular(st)) return Fail(kAccessDenied);

  int fd;
  if (exists) {
    // A file the system would not let us open for writing is not replaced
    // either: renaming over it would get round that protection.
    int err = fs_.Open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0, &fd);
    if (err) return FailErrno(err);
    fs_.Close(fd);
  }

  const std::string dir = DirName(target);
  static std::mt19937 rng{std::random_device{}()};
  std::string temp;
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(rng()));
    // The name is cut so that the temporary name fits where the file's own
    // name just fits.
    std::string name = ".";
    name += BaseName(target).substr(0, kTempNameKeep);
    name += suffix;
    name += ".new";
    temp = Join(dir, name);
    err = fs_.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, exists ? 0600 : 0666,
                   &fd);
  }
  if (err) return err == ENOENT ? Fail(kPathNotFound) : FailErrno(err);
  f.fd_ = fd;
  f.temp_ = temp;
  if (exists) {
    // Owner first: changing it may clear set-id bits that the mode restores.
    if (fs_.ChangeOwner(fd, st.uid, st.gid) != 0)
      fs_.ChangeOwner(fd, static_cast<uid_t>(-1), st.gid);
    if ((err = fs_.ChangeMode(fd, st.mode))) {
      f.Abandon();
      return FailErrno(err);
    }
  }
  f.target_ = target;
  f.target_dir_ = dir;
  f.mode_ = TextFile::Mode::kOutput;
}

int DosFiles::Fill(TextFile& f) {
  if (f.pos_ < f.buf_.size()) return 0;
  if (f.at_end_) return 1;
  f.buf_.resize(kReadChunk);
  f.pos_ = 0;
  std::size_t got = 0;
  int err = fs_.Read(f.fd_, f.buf_.data(), f.buf_.size(), &got);
  f.buf_.resize(err ? 0 : got);
  if (err) {
    FailErrno(err);
    return -1;
  }
  if (got == 0) {
    f.at_end_ = true;
    return 1;
  }
  return 0;
}

void DosFiles::ReadLn(TextFile& f, std::string& line) {
  if (Pending()) return;
  if (f.mode_ != TextFile::Mode::kInput)
    return Fail(f.mode_ == TextFile::Mode::kClosed ? kFileNotOpen : kNotOpenForInput);
  if (f.refused_) return Fail(kAccessDenied);
  line.clear();
  while (Fill(f) == 0) {
    char c = f.buf_[f.pos_];
    if (c == kCtrlZ) return;  // stays: the file ends here
    ++f.pos_;
    if (c == '\n') return;
    if (c == '\r') {
      if (Fill(f) == 0 && f.buf_[f.pos_] == '\n') ++f.pos_;
      return;
    }
    line.push_back(c);
  }
}

bool DosFiles::Eof(TextFile& f) {
  if (Pending()) return false;
  if (f.mode_ != TextFile::Mode::kInput) {
    Fail(f.mode_ == TextFile::Mode::kClosed ? kFileNotOpen : kNotOpenForInput);
    return true;
  }
  if (f.refused_) {
    Fail(kAccessDenied);
    return true;
  }
  int r = Fill(f);
  return r != 0 || f.buf_[f.pos_] == kCtrlZ;
}

void DosFiles::Write(TextFile& f, std::string_view text) {
  if (Pending()) return;
  if (f.mode_ != TextFile::Mode::kOutput)
    return Fail(f.mode_ == TextFile::Mode::kClosed ? kFileNotOpen : kNotOpenForOutput);
  while (!text.empty()) {
    std::size_t put = 0;
    if (int err = fs_.Write(f.fd_, text.data(), text.size(), &put)) return FailErrno(err);
    if (put == 0) return Fail(kDiskFull);
    text.remove_prefix(put);
  }
}

void DosFiles::WriteLn(TextFile& f) {
  Write(f, "\r\n");
}

void DosFiles::Close(TextFile& f) {
  if (f.mode_ == TextFile::Mode::kClosed) return Fail(kFileNotOpen);
  if (f.temp_.empty()) {
    int fd = f.fd_;
    f.fd_ = -1;
    f.Abandon();
    if (fd >= 0)
      if (int err = fs_.Close(fd)) FailErrno(err);
    return;
  }
  // A replacement. Output that a pending result held back is incomplete: it
  // must not take the old file's place.
  if (Pending()) return f.Abandon();
  int err = fs_.Sync(f.fd_);
  int close_err = fs_.Close(f.fd_);
  f.fd_ = -1;
  if (!err) err = close_err;
  if (!err) err = fs_.Rename(f.temp_, f.target_);
  if (err) {
    f.Abandon();  // removes the new file
    return FailErrno(err);
  }
  f.temp_.clear();
  const std::string dir = f.target_dir_;
  f.Abandon();
  if ((err = fs_.SyncDir(dir))) FailErrno(err);
}

void DosFiles::Erase(TextFile& f) {
  Location loc = Locate(f.name_);
  if (loc.error) return Fail(loc.error);
  FileStatus st;
  int err = fs_.LinkStatus(loc.path, &st);
  if (err == 0 && st.kind == FileStatus::Kind::kDirectory) return Fail(kAccessDenied);
  if (!err) err = fs_.Remove(loc.path);
  if (err) FailErrno(err);
}

}  // namespace vorlindex::install
