// A file system that passes every call on to another one, except the calls a
// test tells it to fail, to read wrongly, to store wrongly or to copy short;
// it can also tell a test about each call as it comes, and it notes the size
// of every read and write asked for. A descriptor is known by the path it
// was opened by; one opened again through /proc/self/fd/N by the path of N.
// What it stores wrongly it puts right on the disk through the descriptors
// themselves: the file system below must be the host's.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/file_system.h"

namespace vorlindex::testing {

class FaultyFileSystem : public dosfs::FileSystem {
 public:
  enum class Op {
    kListDir,
    kOpen,
    kStatus,
    kRead,
    kWrite,
    kCopyRange,
    kSeek,
    kTruncate,
    kSync,
    kChangeMode,
    kChangeOwner,
    kLock,
    kListAttributes,
    kGetAttribute,
    kSetAttribute,
    kClose,
    kRemove,
    kRename,
    kMakeDir,
    kSyncDir
  };

  // Every nth matching call from now on.
  static constexpr int kEvery = 0;

  explicit FaultyFileSystem(dosfs::FileSystem& real) : real_(real) {}

  // The nth call (from 1; kEvery: each one) of op on a path containing
  // name_part fails with err. For calls on a descriptor, the path it was
  // opened by counts. For kOpen, `open_flags` are flags the open must have
  // and `absent_flags` flags it must not have.
  void FailOn(Op op, std::string name_part, int err, int nth = 1, int open_flags = 0,
              int absent_flags = 0) {
    faults_.push_back(
        {op, std::move(name_part), err, nth, nth == kEvery, open_flags, absent_flags});
  }
  // Reads through descriptors opened on a path containing name_part, with
  // all of `open_flags`, give zeros in place of the bytes, as a faulty
  // driver does.
  void ZeroReadsOn(std::string name_part, int open_flags = 0) {
    zeroed_.push_back({std::move(name_part), open_flags});
  }
  // Files opened on a path containing name_part store zeros at their bytes
  // [begin, end), however the bytes come (written or copied in the kernel),
  // as a faulty drive does.
  void StoreZerosOn(std::string name_part, off_t begin, off_t end) {
    stored_.push_back({std::move(name_part), begin, end, -1});
  }
  // Files opened on a path containing name_part keep no more than their
  // first `size` bytes, as a drive that drops what goes past.
  void StoreAtMostOn(std::string name_part, off_t size) {
    stored_.push_back({std::move(name_part), 0, 0, size});
  }
  // Copies in the kernel into a file opened on a path containing name_part
  // move at most `most` bytes a call, and after `calls` calls (-1: never)
  // nothing; a call that moves nothing says it copied nothing, as some file
  // systems do before the end.
  void ShortCopiesOn(std::string name_part, std::size_t most, int calls = -1) {
    short_copies_.push_back({std::move(name_part), most, calls});
  }
  // Told of every call before it is made (or failed), with its path (for
  // an open, the path as given).
  std::function<void(Op, const std::string&)> observer;

  int ListDir(const std::string& dir, std::vector<std::string>* names) override {
    if (int e = Hit(Op::kListDir, dir)) return e;
    return real_.ListDir(dir, names);
  }
  int PathStatus(const std::string& path, dosfs::FileStatus* st) override {
    return real_.PathStatus(path, st);
  }
  int LinkStatus(const std::string& path, dosfs::FileStatus* st) override {
    return real_.LinkStatus(path, st);
  }
  int ReadLink(const std::string& path, std::string* target) override {
    return real_.ReadLink(path, target);
  }
  int Open(const std::string& path, int flags, mode_t mode, int* fd) override {
    std::string name = path;
    constexpr std::string_view kProcFd = "/proc/self/fd/";
    if (path.starts_with(kProcFd)) {
      auto it = paths_.find(std::atoi(path.c_str() + kProcFd.size()));
      if (it != paths_.end()) name = it->second;
    }
    if (observer) observer(Op::kOpen, path);
    if (int e = Hit(Op::kOpen, name, flags, false)) return e;
    int r = real_.Open(path, flags, mode, fd);
    if (r == 0) {
      paths_[*fd] = name;
      zero_fds_.erase(*fd);
      for (const Zeroed& z : zeroed_)
        if (name.find(z.name_part) != std::string::npos && (flags & z.open_flags) == z.open_flags)
          zero_fds_.insert(*fd);
    }
    return r;
  }
  int Status(int fd, dosfs::FileStatus* st) override {
    if (int e = Hit(Op::kStatus, paths_[fd])) return e;
    return real_.Status(fd, st);
  }
  int Read(int fd, char* buf, std::size_t size, std::size_t* got) override {
    sizes_.push_back({Op::kRead, paths_[fd], size});
    if (int e = Hit(Op::kRead, paths_[fd])) return e;
    int r = real_.Read(fd, buf, size, got);
    if (r == 0 && zero_fds_.count(fd)) std::memset(buf, 0, *got);
    return r;
  }
  int Write(int fd, const char* buf, std::size_t size, std::size_t* put) override {
    sizes_.push_back({Op::kWrite, paths_[fd], size});
    if (int e = Hit(Op::kWrite, paths_[fd])) return e;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    int r = real_.Write(fd, buf, size, put);
    if (r == 0) StoreWrongly(fd, at, *put);
    return r;
  }
  int CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                std::size_t* copied) override {
    if (int e = Hit(Op::kCopyRange, paths_[from] + "\n" + paths_[to])) {
      *copied = 0;
      return e;
    }
    for (ShortCopy& c : short_copies_) {
      if (paths_[to].find(c.name_part) == std::string::npos) continue;
      size = c.calls == 0 ? 0 : std::min(size, c.most);
      if (c.calls > 0) --c.calls;
    }
    if (size == 0) {
      *copied = 0;
      return 0;
    }
    int r = real_.CopyRange(from, from_at, to, to_at, size, copied);
    if (r == 0) StoreWrongly(to, to_at, *copied);
    return r;
  }
  int Seek(int fd, off_t offset) override {
    if (int e = Hit(Op::kSeek, paths_[fd])) return e;
    return real_.Seek(fd, offset);
  }
  int Truncate(int fd, off_t size) override {
    if (int e = Hit(Op::kTruncate, paths_[fd])) return e;
    return real_.Truncate(fd, size);
  }
  int Sync(int fd) override {
    if (int e = Hit(Op::kSync, paths_[fd])) return e;
    return real_.Sync(fd);
  }
  int ChangeMode(int fd, mode_t mode) override {
    if (int e = Hit(Op::kChangeMode, paths_[fd])) return e;
    return real_.ChangeMode(fd, mode);
  }
  int ChangeOwner(int fd, uid_t uid, gid_t gid) override {
    if (int e = Hit(Op::kChangeOwner, paths_[fd])) return e;
    return real_.ChangeOwner(fd, uid, gid);
  }
  int Lock(int fd) override {
    if (int e = Hit(Op::kLock, paths_[fd])) return e;
    return real_.Lock(fd);
  }
  int WaitForLock(int fd) override {
    if (int e = Hit(Op::kLock, paths_[fd])) return e;
    return real_.WaitForLock(fd);
  }
  int ListAttributes(int fd, std::vector<std::string>* names) override {
    if (int e = Hit(Op::kListAttributes, paths_[fd])) return e;
    return real_.ListAttributes(fd, names);
  }
  int GetAttribute(int fd, const std::string& name, std::string* value) override {
    if (int e = Hit(Op::kGetAttribute, paths_[fd])) return e;
    return real_.GetAttribute(fd, name, value);
  }
  int SetAttribute(int fd, const std::string& name, const std::string& value) override {
    if (int e = Hit(Op::kSetAttribute, paths_[fd])) return e;
    return real_.SetAttribute(fd, name, value);
  }
  int Close(int fd) override {
    // The descriptor is released even when the close is made to fail.
    int r = real_.Close(fd);
    if (int e = Hit(Op::kClose, paths_[fd])) r = e;
    paths_.erase(fd);
    zero_fds_.erase(fd);
    return r;
  }
  int Remove(const std::string& path) override {
    if (int e = Hit(Op::kRemove, path)) return e;
    return real_.Remove(path);
  }
  int MakeDir(const std::string& path, mode_t mode) override {
    if (int e = Hit(Op::kMakeDir, path)) return e;
    return real_.MakeDir(path, mode);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (int e = Hit(Op::kRename, from + "\n" + to)) return e;
    return real_.Rename(from, to);
  }
  int SyncDir(const std::string& dir) override {
    if (int e = Hit(Op::kSyncDir, dir)) return e;
    return real_.SyncDir(dir);
  }

  // The sizes asked for by the reads or writes (op) on paths containing
  // name_part (and not `but_not`, if given), in order.
  std::vector<std::size_t> Sizes(Op op, const std::string& name_part,
                                 const std::string& but_not = {}) const {
    std::vector<std::size_t> out;
    for (const Call& c : sizes_)
      if (c.op == op && c.path.find(name_part) != std::string::npos &&
          (but_not.empty() || c.path.find(but_not) == std::string::npos))
        out.push_back(c.size);
    return out;
  }

 private:
  struct Call {
    Op op;
    std::string path;
    std::size_t size;
  };
  struct Fault {
    Op op;
    std::string name_part;
    int err;
    int left;  // matching calls until it strikes
    bool every;
    int open_flags;
    int absent_flags;
  };

  struct Zeroed {
    std::string name_part;
    int open_flags;
  };
  struct Stored {
    std::string name_part;
    off_t zero_begin, zero_end;
    off_t most;  // -1: no limit
  };
  struct ShortCopy {
    std::string name_part;
    std::size_t most;
    int calls;  // left until it copies nothing; -1: never
  };

  // The bytes [at, at + n) just stored through fd, made wrong as the
  // faults for its path say.
  void StoreWrongly(int fd, off_t at, std::size_t n) {
    if (at < 0) return;
    const off_t end = at + static_cast<off_t>(n);
    for (const Stored& st : stored_) {
      if (paths_[fd].find(st.name_part) == std::string::npos) continue;
      const off_t b = std::max(at, st.zero_begin), e = std::min(end, st.zero_end);
      if (b < e) {
        const std::string zeros(static_cast<std::size_t>(e - b), '\0');
        EXPECT_EQ(pwrite(fd, zeros.data(), zeros.size(), b), static_cast<ssize_t>(zeros.size()));
      }
      struct stat now;
      if (st.most >= 0 && fstat(fd, &now) == 0 && now.st_size > st.most) {
        EXPECT_EQ(ftruncate(fd, st.most), 0);
      }
    }
  }

  int Hit(Op op, const std::string& path, int flags = 0, bool observe = true) {
    if (observe && observer) observer(op, path);
    for (Fault& f : faults_) {
      if (f.op != op || path.find(f.name_part) == std::string::npos) continue;
      if ((flags & f.open_flags) != f.open_flags || (flags & f.absent_flags) != 0) continue;
      if (f.every) return f.err;
      if (f.left > 0 && --f.left == 0) return f.err;
    }
    return 0;
  }

  dosfs::FileSystem& real_;
  std::vector<Fault> faults_;
  std::map<int, std::string> paths_;
  std::vector<Zeroed> zeroed_;
  std::set<int> zero_fds_;
  std::vector<Stored> stored_;
  std::vector<ShortCopy> short_copies_;
  std::vector<Call> sizes_;
};

}  // namespace vorlindex::testing
