// The host's file system with FAT disk images mounted in it: a path at or
// below a mounted image's root (a path no host file can have: see
// ImageRoot()) is a file of that image, anything else the host's. Through
// this one FileSystem the DOS file layer reads and replaces files on image
// drives as on directories, unchanged.
//
// On an image: names are DOS 8.3 names, matched as FatFs does (in capitals);
// a name that is not one (the ".vor-lock" name of a file's replacement)
// stands for an alias of the same letters made unique by a hash. There are
// no links, owners or extended attributes; a file whose FAT read-only
// attribute is set has no write permission bits, and ChangeMode() sets and
// clears that attribute. Lock() is an exclusive lock among the descriptors
// of this process: the image itself is locked against other processes from
// its first change on. A rename over an existing file keeps that file's
// directory entry (its name, creation date, hidden and system attributes)
// and gives it the new content in one sector's write (see FatVolume).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/file_system.h"
#include "fatimage/fat_volume.h"

namespace vorlindex::fatimage {

// The root a mounted image goes under: its path, the partition if it has
// one ("@1"), and a colon: "/home/me/dos622.img@1:".
std::string ImageRoot(const std::string& image_path, int partition);

// The 8.3 name a FAT directory holds for `name`: the name itself when it
// is one, else an alias.
std::string ShortName(std::string_view name);

class ImageFileSystem : public dosfs::FileSystem {
 public:
  explicit ImageFileSystem(dosfs::FileSystem& host);
  ~ImageFileSystem() override;

  // Mounts `volume` at `root`.
  void Mount(const std::string& root, std::unique_ptr<FatVolume> volume);
  // Whether the image file of device `dev` and inode `ino` is mounted
  // already (one drive per image: two would each hold the other's lock).
  bool HasImage(dev_t dev, ino_t ino) const;
  // Before a run that may write: a line for each image that another
  // process has in use.
  std::vector<std::string> ImagesInUse();
  // What the user should know of images that were not written: each a line
  // for standard error, without the program's name.
  const std::vector<std::string>& problems() const { return problems_; }

  int ListDir(const std::string& dir, std::vector<std::string>* names) override;
  int PathStatus(const std::string& path, dosfs::FileStatus* st) override;
  int LinkStatus(const std::string& path, dosfs::FileStatus* st) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int Open(const std::string& path, int flags, mode_t mode, int* fd) override;
  int Status(int fd, dosfs::FileStatus* st) override;
  int Read(int fd, char* buf, std::size_t size, std::size_t* got) override;
  int Write(int fd, const char* buf, std::size_t size, std::size_t* put) override;
  // A host file's descriptor, through the host's file system: an image
  // file is written here alone.
  dosfs::FileSystem* OnAnotherThread(int fd) override;
  int CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                std::size_t* copied) override;
  int Seek(int fd, off_t offset) override;
  int Truncate(int fd, off_t size) override;
  int Sync(int fd) override;
  int ChangeMode(int fd, mode_t mode) override;
  int ChangeOwner(int fd, uid_t uid, gid_t gid) override;
  int Lock(int fd) override;
  // Inside an image only this process takes locks (the whole image is
  // locked against others), so there is nothing to wait for: as Lock().
  int WaitForLock(int fd) override;
  int ListAttributes(int fd, std::vector<std::string>* names) override;
  int GetAttribute(int fd, const std::string& name, std::string* value) override;
  int SetAttribute(int fd, const std::string& name, const std::string& value) override;
  int Close(int fd) override;
  int Remove(const std::string& path) override;
  int MakeDir(const std::string& path, mode_t mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncDir(const std::string& dir) override;
  // A file inside an image has no entry in /proc: it is read back through
  // its own handle.
  std::string ReopenPath(int fd) override;

 private:
  struct Mounted {
    std::string root;
    std::unique_ptr<FatVolume> volume;
    uint64_t dev;
  };
  struct Handle;
  // The image and the path within it (short names, '/' separators, "" for
  // the root) of a host-style path, or nullptr for a host path.
  Mounted* Find(const std::string& path, std::string* rel);
  Handle* HandleOf(int fd);
  int Stat(Mounted& m, const std::string& rel, dosfs::FileStatus* st);
  // The FatFs result as errno; a failure that says the file system is
  // broken stops all writing to the image.
  int Errno(Mounted& m, FRESULT r);
  int Prepare(Mounted& m);
  // The changes to the image put onto it, the directory entries of the
  // files open for writing brought up to date first.
  int FlushMount(Mounted& m);
  // The handle's FatFs file open again after a rename or removal closed it.
  int Reopen(Handle& h);
  // Closes the FatFs files of the handles open on `rel`, so that their
  // directory entries can change under them.
  int Detach(Mounted& m, const std::string& rel, const std::string& renamed_to);
  int RenameOver(Mounted& m, const std::string& from, const std::string& to);

  dosfs::FileSystem& host_;
  std::vector<Mounted> mounted_;
  std::map<int, std::unique_ptr<Handle>> handles_;
  std::vector<std::string> problems_;
};

}  // namespace vorlindex::fatimage
