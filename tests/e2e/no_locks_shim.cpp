// Loaded with LD_PRELOAD: a file system without locks, as NFS without a lock
// daemon is, where every flock(2) fails with ENOLCK.
#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
