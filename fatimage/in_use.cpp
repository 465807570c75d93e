/*
 * Finds out who else has an image in use, and locks it for this process. OtherUserOf asks the
 * kernel for a conflicting lock, then searches /proc for an open descriptor, and names the best
 * match it gets. The answer is a snapshot; only LockImage holds others off, and only those that
 * use locks themselves.
 */
#include "fatimage/in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vorlindex::fatimage {

namespace {

std::string ProcessName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  if (name.empty()) name = "a process";
  return name + " (process " + std::to_string(pid) + ")";
}

bool IsNumber(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// A process of those we may look into that has the file open.
pid_t ProcessWithFileOpen(dev_t dev, ino_t ino) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  const pid_t self = getpid();
  pid_t found = 0;
  while (found == 0) {
    dirent* e = readdir(proc);
    if (e == nullptr) break;
    if (!IsNumber(e->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    // Our own descriptor on the image would match too.
    if (pid == self) continue;
    const std::string dir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = opendir(dir.c_str());
    if (fds == nullptr) continue;  // another user's, or gone
    while (dirent* f = readdir(fds)) {
      if (!IsNumber(f->d_name)) continue;
      struct stat st;
      // Flags of 0 follow the /proc link to the open file itself, so the match holds even if its
      // path was renamed.
      if (fstatat(dirfd(fds), f->d_name, &st, 0) == 0 && st.st_dev == dev && st.st_ino == ino) {
        found = pid;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

// A length of 0 reaches to the end of the file, however large it grows. The zeroed l_pid is
// required by the F_OFD commands.
struct flock WholeFile(short type) {
  struct flock lk = {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;
  return lk;
}

}  // namespace

std::string OtherUserOf(int fd, dev_t dev, ino_t ino) {
  // Asking about a write lock reports read locks as well, since both conflict with it.
  struct flock lk = WholeFile(F_WRLCK);
  const bool locked = fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
  // An OFD lock has no owning process and reports l_pid as -1; its holder has to be found through
  // /proc.
  if (locked && lk.l_pid > 0) return ProcessName(lk.l_pid);
  if (pid_t pid = ProcessWithFileOpen(dev, ino)) return ProcessName(pid);
  if (locked) return "another process (it holds a lock on the image)";
  return {};
}

int LockImage(int fd) {
  struct flock lk = WholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &lk) == 0) return 0;
  // Either errno may mean a conflicting lock, so callers need to test only for EAGAIN.
  return errno == EACCES ? EAGAIN : errno;
}

}  // namespace vorlindex::fatimage
