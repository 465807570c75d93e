// A file system in memory for the fuzz targets: plain files and directories
// under absolute paths, open descriptors with their offsets, and locks as
// flock(2) gives them (held by one open file until it is closed). No links.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dosfs/file_system.h"

namespace vorlindex::fuzz {

class MemoryFileSystem : public dosfs::FileSystem {
 public:
  MemoryFileSystem();  // holds the root directory "/"

  void MakeDirectory(const std::string& path);
  void PutFile(const std::string& path, std::string bytes);
  // The content of the file at path; nullptr when there is none.
  const std::string* File(const std::string& path) const;
  // The names in dir, sorted.
  std::vector<std::string> Names(const std::string& dir) const;
  std::size_t OpenDescriptors() const { return open_.size(); }

  int ListDir(const std::string& dir, std::vector<std::string>* names) override;
  int PathStatus(const std::string& path, dosfs::FileStatus* st) override;
  int LinkStatus(const std::string& path, dosfs::FileStatus* st) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int Open(const std::string& path, int flags, mode_t mode, int* fd) override;
  int Status(int fd, dosfs::FileStatus* st) override;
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

 private:
  struct Node {
    bool directory = false;
    std::string data;
    mode_t mode = 0644;
    uid_t uid = 0;
    gid_t gid = 0;
    ino_t ino = 0;
    nlink_t links = 0;
    int locked_by = -1;  // the descriptor that holds the lock
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::size_t offset = 0;
    bool readable = false;
    bool writable = false;
  };

  std::shared_ptr<Node> NewNode(bool directory, mode_t mode);
  std::shared_ptr<Node> Find(const std::string& path) const;
  OpenFile* Descriptor(int fd);
  void Describe(const Node& node, dosfs::FileStatus* st) const;

  std::map<std::string, std::shared_ptr<Node>> entries_;
  std::map<int, OpenFile> open_;
  ino_t next_ino_ = 1;
  int next_fd_ = 3;
};

}  // namespace vorlindex::fuzz
