#include "fuzz/memory_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dosfs/host_path.h"

namespace vorlindex::fuzz {

using dosfs::DirName;
using dosfs::FileStatus;

MemoryFileSystem::MemoryFileSystem() {
  entries_["/"] = NewNode(true, 0755);
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewNode(bool directory, mode_t mode) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->mode = mode & 07777;
  node->uid = geteuid();
  node->gid = getegid();
  node->ino = next_ino_++;
  node->links = 1;
  return node;
}

void MemoryFileSystem::MakeDirectory(const std::string& path) {
  entries_[path] = NewNode(true, 0755);
}

void MemoryFileSystem::PutFile(const std::string& path, std::string bytes) {
  auto node = NewNode(false, 0644);
  node->data = std::move(bytes);
  entries_[path] = node;
}

const std::string* MemoryFileSystem::File(const std::string& path) const {
  auto node = Find(path);
  return node && !node->directory ? &node->data : nullptr;
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& dir) const {
  std::vector<std::string> names;
  for (const auto& [path, node] : entries_)
    if (path != "/" && DirName(path) == dir) names.push_back(dosfs::BaseName(path));
  return names;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Find(const std::string& path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : it->second;
}

MemoryFileSystem::OpenFile* MemoryFileSystem::Descriptor(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

void MemoryFileSystem::Describe(const Node& node, FileStatus* st) const {
  st->kind = node.directory ? FileStatus::Kind::kDirectory : FileStatus::Kind::kRegular;
  st->mode = node.mode;
  st->uid = node.uid;
  st->gid = node.gid;
  st->dev = 1;
  st->ino = node.ino;
  st->links = node.links;
}

int MemoryFileSystem::ListDir(const std::string& dir, std::vector<std::string>* names) {
  auto node = Find(dir);
  if (!node) return ENOENT;
  if (!node->directory) return ENOTDIR;
  *names = Names(dir);
  return 0;
}

int MemoryFileSystem::PathStatus(const std::string& path, FileStatus* st) {
  auto node = Find(path);
  if (!node) return ENOENT;
  Describe(*node, st);
  return 0;
}

int MemoryFileSystem::LinkStatus(const std::string& path, FileStatus* st) {
  return PathStatus(path, st);
}

int MemoryFileSystem::ReadLink(const std::string&, std::string*) {
  return EINVAL;  // there are no links
}

int MemoryFileSystem::Open(const std::string& path, int flags, mode_t mode, int* fd) {
  auto parent = Find(DirName(path));
  if (!parent) return ENOENT;
  if (!parent->directory) return ENOTDIR;
  auto node = Find(path);
  if (node && (flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
  if (!node) {
    if (!(flags & O_CREAT)) return ENOENT;
    node = NewNode(false, mode);
    entries_[path] = node;
  }
  int access = flags & O_ACCMODE;
  if (node->directory && access != O_RDONLY) return EISDIR;
  OpenFile file;
  file.node = node;
  file.readable = access == O_RDONLY || access == O_RDWR;
  file.writable = access == O_WRONLY || access == O_RDWR;
  if ((flags & O_TRUNC) && file.writable) node->data.clear();
  *fd = next_fd_++;
  open_[*fd] = file;
  return 0;
}

int MemoryFileSystem::Status(int fd, FileStatus* st) {
  OpenFile* file = Descriptor(fd);
  if (!file) return EBADF;
  Describe(*file->node, st);
  return 0;
}

int MemoryFileSystem::Read(int fd, char* buf, std::size_t size, std::size_t* got) {
  OpenFile* file = Descriptor(fd);
  if (!file || !file->readable) return EBADF;
  if (file->node->directory) return EISDIR;
  const std::string& data = file->node->data;
  std::size_t n = file->offset < data.size() ? std::min(size, data.size() - file->offset) : 0;
  data.copy(buf, n, file->offset);
  file->offset += n;
  *got = n;
  return 0;
}

int MemoryFileSystem::Write(int fd, const char* buf, std::size_t size, std::size_t* put) {
  OpenFile* file = Descriptor(fd);
  if (!file || !file->writable) return EBADF;
  std::string& data = file->node->data;
  if (data.size() < file->offset) data.resize(file->offset, '\0');
  data.replace(file->offset, std::min(size, data.size() - file->offset), buf, size);
  file->offset += size;
  *put = size;
  return 0;
}

int MemoryFileSystem::CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                                std::size_t* copied) {
  *copied = 0;
  OpenFile* in = Descriptor(from);
  OpenFile* out = Descriptor(to);
  if (!in || !in->readable || !out || !out->writable || from_at < 0 || to_at < 0) return EBADF;
  if (in->node->directory) return EISDIR;
  if (in->node == out->node) return EINVAL;  // overlapping copies are the kernel's to refuse
  const std::string& src = in->node->data;
  const auto at = static_cast<std::size_t>(from_at);
  const std::size_t n = at < src.size() ? std::min(size, src.size() - at) : 0;
  std::string& dst = out->node->data;
  const auto put = static_cast<std::size_t>(to_at);
  if (dst.size() < put + n) dst.resize(put + n, '\0');
  dst.replace(put, n, src, at, n);
  *copied = n;
  return 0;
}

int MemoryFileSystem::Seek(int fd, off_t offset) {
  OpenFile* file = Descriptor(fd);
  if (!file) return EBADF;
  if (offset < 0) return EINVAL;
  file->offset = static_cast<std::size_t>(offset);
  return 0;
}

int MemoryFileSystem::Truncate(int fd, off_t size) {
  OpenFile* file = Descriptor(fd);
  if (!file || !file->writable) return EBADF;
  if (size < 0) return EINVAL;
  file->node->data.resize(static_cast<std::size_t>(size), '\0');
  return 0;
}

int MemoryFileSystem::Sync(int fd) {
  return Descriptor(fd) ? 0 : EBADF;
}

int MemoryFileSystem::ChangeMode(int fd, mode_t mode) {
  OpenFile* file = Descriptor(fd);
  if (!file) return EBADF;
  file->node->mode = mode & 07777;
  return 0;
}

int MemoryFileSystem::ChangeOwner(int fd, uid_t uid, gid_t gid) {
  OpenFile* file = Descriptor(fd);
  if (!file) return EBADF;
  if (uid != static_cast<uid_t>(-1)) file->node->uid = uid;
  if (gid != static_cast<gid_t>(-1)) file->node->gid = gid;
  return 0;
}

int MemoryFileSystem::Lock(int fd) {
  OpenFile* file = Descriptor(fd);
  if (!file) return EBADF;
  Node& node = *file->node;
  if (node.locked_by >= 0 && node.locked_by != fd) return EWOULDBLOCK;
  node.locked_by = fd;
  return 0;
}

int MemoryFileSystem::WaitForLock(int fd) {
  // One thread: a lock held by another descriptor would never be let go.
  return Lock(fd);
}

int MemoryFileSystem::ListAttributes(int fd, std::vector<std::string>* names) {
  if (!Descriptor(fd)) return EBADF;
  names->clear();
  return 0;
}

int MemoryFileSystem::GetAttribute(int fd, const std::string&, std::string*) {
  return Descriptor(fd) ? ENODATA : EBADF;
}

int MemoryFileSystem::SetAttribute(int fd, const std::string&, const std::string&) {
  return Descriptor(fd) ? 0 : EBADF;
}

int MemoryFileSystem::Close(int fd) {
  OpenFile* file = Descriptor(fd);
  if (!file) return EBADF;
  if (file->node->locked_by == fd) file->node->locked_by = -1;
  open_.erase(fd);
  return 0;
}

int MemoryFileSystem::Remove(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return ENOENT;
  if (it->second->directory) return EISDIR;
  --it->second->links;
  entries_.erase(it);
  return 0;
}

int MemoryFileSystem::MakeDir(const std::string& path, mode_t mode) {
  if (Find(path)) return EEXIST;
  if (!Find(DirName(path))) return ENOENT;
  entries_[path] = NewNode(true, mode & 07777);
  return 0;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  auto it = entries_.find(from);
  if (it == entries_.end()) return ENOENT;
  if (!Find(DirName(to))) return ENOENT;
  auto node = it->second;
  entries_.erase(it);
  if (auto old = Find(to)) --old->links;
  entries_[to] = node;
  return 0;
}

int MemoryFileSystem::SyncDir(const std::string& dir) {
  return Find(dir) ? 0 : ENOENT;
}

}  // namespace vorlindex::fuzz
