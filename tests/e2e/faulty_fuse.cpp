// A FUSE file system that mirrors a directory and stores some bytes wrongly,
// as a faulty driver does: in files whose path contains --file=PART, bytes
// [A, B) of what is written are stored as zeros (--zero=A:B), and nothing
// past N bytes is kept (--keep=N). With --hold=FIFO every call on such a
// path waits until the FIFO (outside the mount) has a writer: a test opens
// it to let them go, as a slow drive that answers at last. Everything else
// passes through.
//
//   faulty_fuse BACKING MOUNTPOINT [--file=PART] [--zero=A:B] [--keep=N] [--hold=FIFO]
//
// It returns once the file system is mounted and goes on in the background
// until it is unmounted.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string backing;
std::string file_part;
off_t zero_begin = 0, zero_end = 0;
off_t keep = -1;
std::string hold_fifo;

std::string Real(const char* path) {
  return backing + path;
}

int Err(int r) {
  return r < 0 ? -errno : 0;
}

bool Faulty(const char* path) {
  return !file_part.empty() && path != nullptr && std::strstr(path, file_part.c_str()) != nullptr;
}

// With --hold: a call on a faulty path waits for the FIFO's writer.
void Hold(const char* path) {
  if (hold_fifo.empty() || !Faulty(path)) return;
  int fd = open(hold_fifo.c_str(), O_RDONLY);
  if (fd >= 0) close(fd);
}

// What was just stored at [at, at + n) of fd, made wrong.
void StoreWrongly(const char* path, int fd, off_t at, size_t n) {
  if (!Faulty(path)) return;
  const off_t b = std::max(at, zero_begin), e = std::min(at + static_cast<off_t>(n), zero_end);
  if (b < e) {
    std::vector<char> zeros(static_cast<size_t>(e - b), 0);
    if (pwrite(fd, zeros.data(), zeros.size(), b) < 0) std::perror("pwrite");
  }
  struct stat st;
  if (keep >= 0 && fstat(fd, &st) == 0 && st.st_size > keep && ftruncate(fd, keep) != 0)
    std::perror("ftruncate");
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  Hold(path);
  return Err(lstat(Real(path).c_str(), st));
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  Hold(path);
  DIR* d = opendir(Real(path).c_str());
  if (d == nullptr) return -errno;
  while (dirent* e = readdir(d))
    fill(buf, e->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  closedir(d);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Hold(path);
  int fd = open(Real(path).c_str(), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  Hold(path);
  int fd = open(Real(path).c_str(), fi->flags & ~O_NOFOLLOW, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char* path, char* buf, size_t size, off_t at, fuse_file_info* fi) {
  Hold(path);
  ssize_t n = pread(static_cast<int>(fi->fh), buf, size, at);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char* path, const char* buf, size_t size, off_t at, fuse_file_info* fi) {
  Hold(path);
  const int fd = static_cast<int>(fi->fh);
  ssize_t n = pwrite(fd, buf, size, at);
  if (n < 0) return -errno;
  StoreWrongly(path, fd, at, static_cast<size_t>(n));
  return static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int Fsync(const char*, int, fuse_file_info* fi) {
  return Err(fsync(static_cast<int>(fi->fh)));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  return Err(fi != nullptr ? ftruncate(static_cast<int>(fi->fh), size)
                           : truncate(Real(path).c_str(), size));
}

int Unlink(const char* path) {
  Hold(path);
  return Err(unlink(Real(path).c_str()));
}

int MkDir(const char* path, mode_t mode) {
  Hold(path);
  return Err(mkdir(Real(path).c_str(), mode));
}

int RmDir(const char* path) {
  return Err(rmdir(Real(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Hold(from);
  if (flags != 0) return -EINVAL;
  return Err(rename(Real(from).c_str(), Real(to).c_str()));
}

int ChMod(const char* path, mode_t mode, fuse_file_info*) {
  return Err(chmod(Real(path).c_str(), mode));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  return Err(lchown(Real(path).c_str(), uid, gid));
}

int UTimeNs(const char* path, const timespec tv[2], fuse_file_info*) {
  return Err(utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char* path, struct statvfs* st) {
  return Err(statvfs(Real(path).c_str(), st));
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
  // Every open reads what is stored, not what the kernel kept.
  cfg->kernel_cache = 0;
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s BACKING MOUNTPOINT [--file=PART] [--zero=A:B] [--keep=N] "
                 "[--hold=FIFO]\n",
                 argv[0]);
    return 2;
  }
  backing = argv[1];
  std::vector<char*> args = {argv[0], argv[2], const_cast<char*>("-s")};
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a.starts_with("--file=")) {
      file_part = a.substr(7);
    } else if (a.starts_with("--zero=")) {
      zero_begin = std::atoll(a.c_str() + 7);
      zero_end = std::atoll(std::strchr(a.c_str(), ':') + 1);
    } else if (a.starts_with("--keep=")) {
      keep = std::atoll(a.c_str() + 7);
    } else if (a.starts_with("--hold=")) {
      hold_fifo = a.substr(7);
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  fuse_operations ops{};
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.truncate = Truncate;
  ops.unlink = Unlink;
  ops.mkdir = MkDir;
  ops.rmdir = RmDir;
  ops.rename = Rename;
  ops.chmod = ChMod;
  ops.chown = ChOwn;
  ops.utimens = UTimeNs;
  ops.statfs = StatFs;
  ops.init = Init;
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
