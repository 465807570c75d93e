#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dosfs/file_system.h"

namespace vorlindex::dosfs {

namespace {

FileStatus FromStat(const struct stat& s) {
  FileStatus st;
  if (S_ISREG(s.st_mode))
    st.kind = FileStatus::Kind::kRegular;
  else if (S_ISDIR(s.st_mode))
    st.kind = FileStatus::Kind::kDirectory;
  else if (S_ISLNK(s.st_mode))
    st.kind = FileStatus::Kind::kSymlink;
  else
    st.kind = FileStatus::Kind::kOther;
  st.mode = s.st_mode & 07777;
  st.uid = s.st_uid;
  st.gid = s.st_gid;
  st.dev = s.st_dev;
  st.ino = s.st_ino;
  st.links = s.st_nlink;
  st.size = s.st_size;
  return st;
}

// Makes the call again while a signal interrupts it; 0 or errno. `call`
// returns what the system call does: negative on a failure, errno set.
template <typename Call>
int Retried(Call call) {
  for (;;) {
    if (call() >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int HostFileSystem::ListDir(const std::string& dir, std::vector<std::string>* names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return errno;
  names->clear();
  errno = 0;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names->emplace_back(e->d_name);
    errno = 0;
  }
  int err = errno;
  closedir(d);
  return err;
}

int HostFileSystem::PathStatus(const std::string& path, FileStatus* st) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0) return errno;
  *st = FromStat(s);
  return 0;
}

int HostFileSystem::LinkStatus(const std::string& path, FileStatus* st) {
  struct stat s;
  if (lstat(path.c_str(), &s) != 0) return errno;
  *st = FromStat(s);
  return 0;
}

int HostFileSystem::ReadLink(const std::string& path, std::string* target) {
  std::string buf(4096, '\0');
  ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) == buf.size()) return ENAMETOOLONG;
  buf.resize(static_cast<std::size_t>(n));
  *target = std::move(buf);
  return 0;
}

int HostFileSystem::Open(const std::string& path, int flags, mode_t mode, int* fd) {
  return Retried([&] {
    int r = open(path.c_str(), flags | O_CLOEXEC, mode);
    if (r >= 0) *fd = r;
    return r;
  });
}

int HostFileSystem::Status(int fd, FileStatus* st) {
  struct stat s;
  if (fstat(fd, &s) != 0) return errno;
  *st = FromStat(s);
  return 0;
}

int HostFileSystem::Read(int fd, char* buf, std::size_t size, std::size_t* got) {
  return Retried([&] {
    ssize_t n = read(fd, buf, size);
    *got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
  });
}

int HostFileSystem::Write(int fd, const char* buf, std::size_t size, std::size_t* put) {
  return Retried([&] {
    ssize_t n = write(fd, buf, size);
    *put = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
  });
}

int HostFileSystem::CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                              std::size_t* copied) {
  return Retried([&] {
    loff_t in = from_at, out = to_at;
    ssize_t n = copy_file_range(from, &in, to, &out, size, 0);
    *copied = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
  });
}

int HostFileSystem::Seek(int fd, off_t offset) {
  return lseek(fd, offset, SEEK_SET) >= 0 ? 0 : errno;
}

int HostFileSystem::Truncate(int fd, off_t size) {
  return Retried([&] { return ftruncate(fd, size); });
}

int HostFileSystem::Sync(int fd) {
  return Retried([&] { return fsync(fd); });
}

int HostFileSystem::ChangeMode(int fd, mode_t mode) {
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

int HostFileSystem::ChangeOwner(int fd, uid_t uid, gid_t gid) {
  return fchown(fd, uid, gid) == 0 ? 0 : errno;
}

int HostFileSystem::Lock(int fd) {
  return Retried([&] { return flock(fd, LOCK_EX | LOCK_NB); });
}

int HostFileSystem::WaitForLock(int fd) {
  return Retried([&] { return flock(fd, LOCK_EX); });
}

int HostFileSystem::ListAttributes(int fd, std::vector<std::string>* names) {
  names->clear();
  std::string buf;
  for (;;) {
    ssize_t n = flistxattr(fd, nullptr, 0);
    if (n < 0) return errno;
    buf.resize(static_cast<std::size_t>(n));
    n = flistxattr(fd, buf.data(), buf.size());
    if (n < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (n < 0) return errno;
    buf.resize(static_cast<std::size_t>(n));
    break;
  }
  for (std::size_t at = 0; at < buf.size();) {
    std::size_t end = buf.find('\0', at);
    if (end == std::string::npos) end = buf.size();
    if (end > at) names->push_back(buf.substr(at, end - at));
    at = end + 1;
  }
  return 0;
}

int HostFileSystem::GetAttribute(int fd, const std::string& name, std::string* value) {
  for (;;) {
    ssize_t n = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (n < 0) return errno;
    value->resize(static_cast<std::size_t>(n));
    n = fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return errno;
    value->resize(static_cast<std::size_t>(n));
    return 0;
  }
}

int HostFileSystem::SetAttribute(int fd, const std::string& name, const std::string& value) {
  return fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int HostFileSystem::Close(int fd) {
  // Linux releases the descriptor even when close reports an error.
  return close(fd) == 0 ? 0 : errno;
}

int HostFileSystem::Remove(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

int HostFileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int HostFileSystem::MakeDir(const std::string& path, mode_t mode) {
  return mkdir(path.c_str(), mode) == 0 ? 0 : errno;
}

int HostFileSystem::SyncDir(const std::string& dir) {
  int fd;
  if (int err = Open(dir, O_RDONLY | O_DIRECTORY, 0, &fd)) return err;
  int err = Sync(fd);
  close(fd);
  // Some file systems cannot sync a directory; the rename stands anyway.
  return err == EINVAL ? 0 : err;
}

}  // namespace vorlindex::dosfs
