#include "dosfs/file_system.h"

#include <fcntl.h>

#include <string>

namespace vorlindex::dosfs {

int OpenAgain(FileSystem& fs, int fd, int* fresh) {
  int opened;
  int err = fs.Open("/proc/self/fd/" + std::to_string(fd), O_RDONLY | O_NOCTTY, 0, &opened);
  if (err) return err;
  FileStatus by_fd, again;
  err = fs.Status(fd, &by_fd);
  if (!err) err = fs.Status(opened, &again);
  if (!err && !by_fd.SameFile(again)) err = EIO;
  if (err) {
    fs.Close(opened);
    return err;
  }
  *fresh = opened;
  return 0;
}

}  // namespace vorlindex::dosfs
