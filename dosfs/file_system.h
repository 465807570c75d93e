// Disk access as the DOS file layer needs it. Every call returns 0 or the
// host errno value, so an implementation can stand in for the disk in tests
// and fail any call it likes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vorlindex::dosfs {

struct FileStatus {
  enum class Kind { kRegular, kDirectory, kSymlink, kOther };
  Kind kind = Kind::kOther;
  mode_t mode = 0;  // permission bits only
  uid_t uid = 0;
  gid_t gid = 0;
  // Which file it is, and under how many names.
  dev_t dev = 0;
  ino_t ino = 0;
  nlink_t links = 0;
  off_t size = 0;  // in bytes

  bool SameFile(const FileStatus& other) const { return dev == other.dev && ino == other.ino; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The names in dir, without "." and "..".
  virtual int ListDir(const std::string& dir, std::vector<std::string>* names) = 0;
  // Follows symbolic links.
  virtual int PathStatus(const std::string& path, FileStatus* st) = 0;
  // Does not follow a symbolic link at path.
  virtual int LinkStatus(const std::string& path, FileStatus* st) = 0;
  virtual int ReadLink(const std::string& path, std::string* target) = 0;

  // open(2) flags and creation mode; *fd is valid only on success.
  virtual int Open(const std::string& path, int flags, mode_t mode, int* fd) = 0;
  virtual int Status(int fd, FileStatus* st) = 0;
  // One read(2); *got == 0 at the end of the file.
  virtual int Read(int fd, char* buf, std::size_t size, std::size_t* got) = 0;
  // One write(2); *put may be less than size.
  virtual int Write(int fd, const char* buf, std::size_t size, std::size_t* put) = 0;
  // Copies up to `size` bytes from offset `from_at` of `from` to offset
  // `to_at` of `to` in the kernel (copy_file_range(2)), leaving both files'
  // own offsets where they are; *copied may be less than size, and 0 at the
  // end of `from` (or, on some file systems, anywhere: the caller reads on
  // to tell). ENOSYS, EXDEV, EINVAL or EOPNOTSUPP where the file systems
  // cannot copy so.
  virtual int CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                        std::size_t* copied) = 0;
  // Moves to `offset` from the start.
  virtual int Seek(int fd, off_t offset) = 0;
  // Cuts or extends the file to `size` bytes.
  virtual int Truncate(int fd, off_t size) = 0;
  virtual int Sync(int fd) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  // Either id may be -1 to keep it.
  virtual int ChangeOwner(int fd, uid_t uid, gid_t gid) = 0;
  // An exclusive lock on the open file, held until its last descriptor is
  // closed; never waits: EWOULDBLOCK while another open of the file holds
  // one.
  virtual int Lock(int fd) = 0;
  // The same lock, waiting while another open of the file holds it.
  virtual int WaitForLock(int fd) = 0;
  // Extended attributes (ACLs among them): their names, and each value as
  // bytes.
  virtual int ListAttributes(int fd, std::vector<std::string>* names) = 0;
  virtual int GetAttribute(int fd, const std::string& name, std::string* value) = 0;
  virtual int SetAttribute(int fd, const std::string& name, const std::string& value) = 0;
  virtual int Close(int fd) = 0;

  virtual int Remove(const std::string& path) = 0;
  // Makes one directory; EEXIST when something of that name is there.
  virtual int MakeDir(const std::string& path, mode_t mode) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Makes the directory's entries durable (after a rename into it).
  virtual int SyncDir(const std::string& dir) = 0;
  // The path through which the file of the open descriptor `fd` is opened
  // again (its entry in /proc), or nothing where a file system has none.
  virtual std::string ReopenPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
  // The file system through which another thread may read or write the
  // open descriptor `fd` while this one goes on making calls here on
  // descriptors of its own; nullptr where none may.
  virtual FileSystem* OnAnotherThread(int /*fd*/) { return nullptr; }
};

// Opens the file of the open descriptor `fd` again, for reading from its
// start, through the descriptor's own entry in /proc (the same file,
// whatever its name holds by now): a fresh open reads what the file system
// holds, where some give the descriptor that wrote stale bytes. *fresh is
// valid only on success; ENOENT without /proc (or without a ReopenPath()),
// EIO if what opened is another file.
int OpenAgain(FileSystem& fs, int fd, int* fresh);

// The real disk, through POSIX calls.
class HostFileSystem : public FileSystem {
 public:
  int ListDir(const std::string& dir, std::vector<std::string>* names) override;
  int PathStatus(const std::string& path, FileStatus* st) override;
  int LinkStatus(const std::string& path, FileStatus* st) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int Open(const std::string& path, int flags, mode_t mode, int* fd) override;
  int Status(int fd, FileStatus* st) override;
  int Read(int fd, char* buf, std::size_t size, std::size_t* got) override;
  int Write(int fd, const char* buf, std::size_t size, std::size_t* put) override;
  int CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                std::size_t* copied) override;
  int Seek(int fd, off_t offset) override;
  int Truncate(int fd, off_t size) override;
  int Sync(int fd) override;
  int ChangeMode(int fd, mode_t mode) override;
  int ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  int Lock(int fd) override;
  int WaitForLock(int fd) override;
  int ListAttributes(int fd, std::vector<std::string>* names) override;
  int GetAttribute(int fd, const std::string& name, std::string* value) override;
  int SetAttribute(int fd, const std::string& name, const std::string& value) override;
  int Close(int fd) override;
  int Remove(const std::string& path) override;
  int MakeDir(const std::string& path, mode_t mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDir(const std::string& dir) override;
  // Its calls keep no state: any thread may make them.
  FileSystem* OnAnotherThread(int /*fd*/) override { return this; }
};

}  // namespace vorlindex::dosfs
