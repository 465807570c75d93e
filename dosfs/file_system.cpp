#include "dosfs/file_system.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace vorlindex::dosfs {

int OpenAgain(FileSystem& fs, int fd, int* fresh) {
  const std::string path = fs.ReopenPath(fd);
  if (path.empty()) return ENOENT;
  int opened;
  int err = fs.Open(path, O_RDONLY | O_NOCTTY, 0, &opened);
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
