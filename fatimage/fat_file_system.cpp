/*
 * Serves file operations on paths inside mounted FAT images through FatFs and hands the rest to
 * the host's file system. Find decides by path whether an image is meant and turns the remainder
 * into short names; HandleOf decides by descriptor. FatFs results pass through Errno, which also
 * stops changes to a volume after a serious failure. Changes made by path call Prepare first and
 * end in FlushMount, while writes through a handle rely on the Prepare done in Open and reach the
 * image at Sync, Close or another flush. A Handle remembers its path and position, so that Detach
 * can close the FatFs file before its directory entry changes and Reopen can pick it up again.
 */
#include "fatimage/fat_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fatimage/in_use.h"

namespace vorlindex::fatimage {

namespace {

using dosfs::FileStatus;

constexpr std::string_view kProcFd = "/proc/self/fd/";
// The device number the files of the n-th image mounted show: none a
// host's is likely to have.
constexpr uint64_t kDevBase = 0xFA7F5ull << 32;
// The size of a FAT directory entry; 16 of them fill a 512-byte sector, which is where the factor
// 16 in Stat's file numbers comes from.
constexpr std::size_t kEntryBytes = 32;

// Bytes from 0x80 up pass whatever character they stand for. The dot is not accepted, and
// IsShortName relies on that to refuse a second one.
bool ShortNameChar(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Splits at the first dot, so in A.B.C the extension is "B.C", and its dot fails the character
// test. A leading dot leaves the body empty and a trailing dot leaves the extension empty; both
// are refused, which covers "." and ".." too.
bool IsShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  std::string_view body = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (body.empty() || body.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : body)
    if (!ShortNameChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!ShortNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// The limit counts the characters kept, not those read: unusable ones are dropped without using up
// room. Letters are raised by ASCII range, independent of the locale, and bytes from 0x80 up stay
// as they are.
std::string Capitals(std::string_view s, std::size_t most) {
  std::string out;
  for (char c : s) {
    if (out.size() == most) break;
    if (!ShortNameChar(static_cast<unsigned char>(c))) continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

// The prefix that Find looks for: disk.img with partition 2 gives "disk.img@2:", and with
// partition 0 "disk.img:".
std::string ImageRoot(const std::string& image_path, int partition) {
  return image_path + (partition != 0 ? "@" + std::to_string(partition) : std::string()) + ":";
}

// A name that already fits 8.3 comes back unchanged, case included. The result for others depends
// on the name alone, so the same long name leads to the same file on each call. The names "." and
// ".." do not fit and become ordinary names beginning with X~, so a path cannot climb with them.
std::string ShortName(std::string_view name) {
  if (IsShortName(name)) return std::string(name);
  // The letters of the name before its last dot, a tilde and two characters
  // of its hash, and the first three of its last extension:
  // AUTOEXEC.BAT.vor-lock is AUTOE~xx.VOR.
  const std::size_t dot = name.rfind('.');
  // Five characters, the tilde and two hash digits make the eight that a FAT name body can hold.
  // Without a dot the whole name supplies the stem.
  std::string stem = Capitals(name.substr(0, dot), 5);
  if (stem.empty()) stem = "X";
  uint32_t hash = 2166136261u;
  // The hash runs over the name as given, before capitals and dropped characters, so names that
  // share a stem can still differ in the two digits.
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // 32 digits, so that five bits of the hash pick one and the index stays in range.
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string out = stem + "~" + kDigits[hash & 31] + kDigits[(hash >> 5) & 31];
  if (dot != std::string_view::npos) {
    std::string ext = Capitals(name.substr(dot + 1), 3);
    if (!ext.empty()) out += "." + ext;
  }
  return out;
}

// One open file of an image. While open is false, fil must not be used, and rel and at hold what
// Reopen needs to continue; once gone is set there is nothing to reopen.
struct ImageFileSystem::Handle {
  Mounted* m = nullptr;
  std::string rel;
  // Holds the read and write bits but no creation bits, so reopening cannot create or empty the
  // file a second time.
  BYTE mode = FA_READ;
  FIL fil = {};
  bool open = false;  // fil is open; else closed by a rename or removal
  bool gone = false;  // its file was removed
  FSIZE_t at = 0;     // the position while not open
  bool locked = false;
};

ImageFileSystem::ImageFileSystem(dosfs::FileSystem& host) : host_(host) {}

// Open FatFs files are closed while their volumes still exist: the members, mounted_ among them,
// are destroyed after this body. Errors are dropped here, so a caller that needs to know of them
// must use Close.
ImageFileSystem::~ImageFileSystem() {
  for (auto& [fd, h] : handles_) {
    if (h->open) f_close(&h->fil);
    close(fd);
  }
}

void ImageFileSystem::Mount(const std::string& root, std::unique_ptr<FatVolume> volume) {
  // Growing past this capacity would move the elements and leave each Handle's m dangling, so no
  // more than FF_VOLUMES images may be mounted.
  mounted_.reserve(FF_VOLUMES);  // Handles point into it
  mounted_.push_back({root, std::move(volume), kDevBase + mounted_.size()});
}

// Compares device and inode rather than paths, so that an image reached through a link or a
// different spelling is still recognised.
bool ImageFileSystem::HasImage(dev_t dev, ino_t ino) const {
  for (const Mounted& m : mounted_)
    if (m.volume->image().dev() == dev && m.volume->image().ino() == ino) return true;
  return false;
}

std::vector<std::string> ImageFileSystem::ImagesInUse() {
  std::vector<std::string> out;
  for (Mounted& m : mounted_) {
    const ImageFile& image = m.volume->image();
    // An image with a write error already recorded is left out of the report.
    if (image.write_error() != 0) continue;
    std::string who = OtherUserOf(image.fd(), image.dev(), image.ino());
    if (!who.empty())
      out.push_back(image.path() + " is in use by " + who +
                    ": an image is not written while an emulator has it; quit the emulator, "
                    "then run again");
  }
  return out;
}

ImageFileSystem::Mounted* ImageFileSystem::Find(const std::string& path, std::string* rel) {
  for (Mounted& m : mounted_) {
    if (path.compare(0, m.root.size(), m.root) != 0) continue;
    // The root must end the path or be followed by a slash; "d.img:x" is not inside "d.img:".
    if (path.size() != m.root.size() && path[m.root.size()] != '/') continue;
    rel->clear();
    std::size_t at = m.root.size();
    while (at < path.size()) {
      const std::size_t next = path.find('/', at + 1);
      std::string_view part = std::string_view(path).substr(
          at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      if (!part.empty()) *rel += "/" + ShortName(part);
      at = next == std::string::npos ? path.size() : next;
    }
    return &m;
  }
  return nullptr;
}

// Null means that the descriptor is the host's, and the callers then pass the call on.
ImageFileSystem::Handle* ImageFileSystem::HandleOf(int fd) {
  auto it = handles_.find(fd);
  return it == handles_.end() ? nullptr : it->second.get();
}

// Turns a FatFs result into an errno value, with 0 for success. It is more than a table: the
// default case changes the volume's state, so it should be given real results of FatFs calls on m.
int ImageFileSystem::Errno(Mounted& m, FRESULT r) {
  switch (r) {
    case FR_OK:
      return 0;
    case FR_NO_FILE:
    case FR_NO_PATH:
    // A name FAT cannot hold cannot belong to an existing file, so it reads as not found.
    case FR_INVALID_NAME:
      return ENOENT;
    case FR_DENIED:
      return EACCES;
    case FR_EXIST:
      return EEXIST;
    case FR_INVALID_OBJECT:
      return EBADF;
    case FR_WRITE_PROTECTED: {
      // The recorded error says more than a plain read-only refusal, so it takes precedence.
      const int err = m.volume->image().write_error();
      return err ? err : EROFS;
    }
    case FR_NOT_READY:
    case FR_INVALID_DRIVE:
    case FR_NOT_ENABLED:
      return ENXIO;
    case FR_LOCKED:
      return EBUSY;
    case FR_NOT_ENOUGH_CORE:
      return ENOMEM;
    case FR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case FR_INVALID_PARAMETER:
      return EINVAL;
    default:
      // A disk error, a broken file system: no more changes reach it.
      m.volume->Fail();
      return EIO;
  }
}

// To be called before a change to the image; a nonzero result means the change must not be made.
int ImageFileSystem::Prepare(Mounted& m) {
  std::string why;
  const int err = m.volume->PrepareWriting(&why);
  // A reason equal to the last one recorded is not added again, so repeated attempts do not fill
  // the list.
  if (!why.empty() && (problems_.empty() || problems_.back() != why)) problems_.push_back(why);
  return err;
}

// Builds a host-like status from what FAT keeps. FAT has no owners or links, so the image file's
// owner and a link count of 1 stand in.
int ImageFileSystem::Stat(Mounted& m, const std::string& rel, FileStatus* st) {
  *st = FileStatus{};
  st->uid = m.volume->image().uid();
  st->gid = m.volume->image().gid();
  st->dev = static_cast<dev_t>(m.dev);
  st->links = 1;
  // The root has no directory entry for f_stat to find, so it is answered here, with number 1,
  // which files cannot have since theirs start at 2.
  if (rel.empty()) {
    st->kind = FileStatus::Kind::kDirectory;
    st->mode = 0777;
    st->ino = 1;
    return 0;
  }
  const std::string path = m.volume->FatPath(rel);
  FILINFO info;
  if (int err = Errno(m, f_stat(path.c_str(), &info))) return err;
  if (info.fattrib & AM_DIR) {
    DIR dir;
    if (int err = Errno(m, f_opendir(&dir, path.c_str()))) return err;
    st->kind = FileStatus::Kind::kDirectory;
    st->mode = 0777;
    // A directory is numbered by its first cluster, which FILINFO does not carry, hence the
    // f_opendir. The high bit sets these numbers apart from files'.
    st->ino = static_cast<ino_t>((1ull << 40) | dir.obj.sclust);
    f_closedir(&dir);
    return 0;
  }
  // A file is its directory entry: the sector and the place in it.
  FIL f;
  if (int err = Errno(m, f_open(&f, path.c_str(), FA_READ))) return err;
  // For an entry 64 bytes into sector 100 this gives 100 * 16 + 64 / 32 + 2 = 1604. The number
  // belongs to the entry, so a file gets another one if its entry moves.
  st->ino = static_cast<ino_t>(
      f.dir_sect * 16 + static_cast<uint64_t>(f.dir_ptr - m.volume->fs()->win) / kEntryBytes + 2);
  f_close(&f);
  st->kind = FileStatus::Kind::kRegular;
  st->mode = info.fattrib & AM_RDO ? 0444 : 0666;
  return 0;
}

int ImageFileSystem::ListDir(const std::string& dir, std::vector<std::string>* names) {
  std::string rel;
  Mounted* m = Find(dir, &rel);
  if (m == nullptr) return host_.ListDir(dir, names);
  DIR d;
  const std::string path = m->volume->FatPath(rel);
  // f_opendir gives the same result for a path that is missing and one that is a file, so both
  // come out as ENOTDIR.
  if (int err = Errno(*m, f_opendir(&d, path.c_str()))) return err == ENOENT ? ENOTDIR : err;
  names->clear();
  for (;;) {
    FILINFO info;
    info.fname[0] = '\0';  // left as it is at the end of the directory
    FRESULT r = f_readdir(&d, &info);
    if (r != FR_OK) {
      f_closedir(&d);
      return Errno(*m, r);
    }
    if (info.fname[0] == '\0') break;
    names->emplace_back(info.fname);
  }
  f_closedir(&d);
  return 0;
}

int ImageFileSystem::PathStatus(const std::string& path, FileStatus* st) {
  std::string rel;
  Mounted* m = Find(path, &rel);
  return m == nullptr ? host_.PathStatus(path, st) : Stat(*m, rel, st);
}

// FAT has no symbolic links, so this is the same answer as PathStatus.
int ImageFileSystem::LinkStatus(const std::string& path, FileStatus* st) {
  std::string rel;
  Mounted* m = Find(path, &rel);
  return m == nullptr ? host_.LinkStatus(path, st) : Stat(*m, rel, st);
}

// EINVAL is what readlink gives for something that is not a link; the path is not checked for
// existence.
int ImageFileSystem::ReadLink(const std::string& path, std::string* target) {
  std::string rel;
  return Find(path, &rel) == nullptr ? host_.ReadLink(path, target) : EINVAL;
}

int ImageFileSystem::Open(const std::string& path, int flags, mode_t mode, int* fd) {
  std::string rel;
  Mounted* m = Find(path, &rel);
  BYTE fat_mode = 0;
  bool changes = false;
  if (m == nullptr && path.starts_with(kProcFd)) {
    // A fresh open of a descriptor's own file, for reading from its start.
    const Handle* of = HandleOf(std::atoi(path.c_str() + kProcFd.size()));
    if (of != nullptr) {
      // A removed file cannot be opened anew by path, and its old name may by now belong to
      // another file.
      if (of->gone) return ENOENT;
      m = of->m;
      rel = of->rel;
      fat_mode = FA_READ;
    }
  }
  if (m == nullptr) return host_.Open(path, flags, mode, fd);
  if (rel.empty()) return EISDIR;
  const std::string fat_path = m->volume->FatPath(rel);
  // Zero means that the mode is still to be worked out from flags; the descriptor case above has
  // already set it and skips all of this.
  if (fat_mode == 0) {
    FILINFO info;
    const FRESULT found = f_stat(fat_path.c_str(), &info);
    // A missing parent directory gives a result other than FR_NO_FILE and is returned here, so
    // O_CREAT does not go on to attempt the file.
    if (found != FR_OK && found != FR_NO_FILE) return Errno(*m, found);
    const bool exists = found == FR_OK;
    if (exists && (info.fattrib & AM_DIR)) return EISDIR;
    if (exists && (flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
    if (!exists && !(flags & O_CREAT)) return ENOENT;
    const int access = flags & O_ACCMODE;
    fat_mode = access == O_RDONLY ? FA_READ : access == O_WRONLY ? FA_WRITE : FA_READ | FA_WRITE;
    if (!exists) {
      // Creating needs write access in FatFs, so a new file's handle is writable even when
      // O_RDONLY was asked for.
      fat_mode |= FA_WRITE | FA_CREATE_NEW;
      changes = true;
    } else if ((flags & O_TRUNC) && access != O_RDONLY) {
      fat_mode |= FA_CREATE_ALWAYS;
      changes = true;
    }
    if (fat_mode & FA_WRITE) {
      // This has to come before f_open, which itself changes the image when it creates or empties
      // a file.
      if (int err = Prepare(*m)) return err;
    }
  }
  auto h = std::make_unique<Handle>();
  h->m = m;
  h->rel = rel;
  h->mode = fat_mode & (FA_READ | FA_WRITE);
  if (int err = Errno(*m, f_open(&h->fil, fat_path.c_str(), fat_mode))) return err;
  h->open = true;
  if (changes) {
    // The handle is not in handles_ yet, so FlushMount would miss it; its entry is synced here
    // first. The new or emptied file is thus flushed before the caller gets a descriptor.
    int err = Errno(*m, f_sync(&h->fil));
    if (!err) err = FlushMount(*m);
    if (err) {
      f_close(&h->fil);
      return err;
    }
  }
  // The number: one the host gave a descriptor of its own, so that no host
  // file has it while this one is open.
  const int number = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (number < 0) {
    const int err = errno;
    f_close(&h->fil);
    return err;
  }
  handles_[number] = std::move(h);
  *fd = number;
  return 0;
}

// Ends a change to the image. The files are synced before the volume is flushed, as entries
// updated afterwards would miss that flush. It covers all writable open files of the image, not
// just the one the caller worked on.
int ImageFileSystem::FlushMount(Mounted& m) {
  // Each file's directory entry as its clusters are, before they go out.
  for (auto& [fd, h] : handles_)
    if (h->m == &m && h->open && (h->mode & FA_WRITE)) {
      if (int err = Errno(m, f_sync(&h->fil))) return err;
    }
  return m.volume->Flush();
}

// Called before FatFs uses fil, since Detach may have closed it. It opens by the current rel,
// which after a rename is the new name, and goes back to the saved position.
int ImageFileSystem::Reopen(Handle& h) {
  if (h.open) return 0;
  if (h.gone) return ENOENT;
  const std::string path = h.m->volume->FatPath(h.rel);
  if (int err = Errno(*h.m, f_open(&h.fil, path.c_str(), h.mode))) return err;
  h.open = true;
  return Errno(*h.m, f_lseek(&h.fil, h.at));
}

// Closes FatFs's hold on a file before its directory entry is renamed, removed or rewritten;
// otherwise an open FIL would later write back to an entry that is no longer its own. An empty
// renamed_to means removal. Handles that are already closed are still marked or given the new
// name.
int ImageFileSystem::Detach(Mounted& m, const std::string& rel, const std::string& renamed_to) {
  for (auto& [fd, h] : handles_) {
    if (h->m != &m || h->rel != rel || h->gone) continue;
    if (h->open) {
      // The position must be taken before f_close, which invalidates fil.
      h->at = f_tell(&h->fil);
      if (int err = Errno(m, f_close(&h->fil))) return err;
      h->open = false;
    }
    if (renamed_to.empty())
      h->gone = true;
    else
      h->rel = renamed_to;
  }
  return 0;
}

// Goes by path, so it works while the handle is detached and does not reopen it.
int ImageFileSystem::Status(int fd, FileStatus* st) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.Status(fd, st);
  return h->gone ? ENOENT : Stat(*h->m, h->rel, st);
}

// At the end of the file it returns 0 with *got at 0.
int ImageFileSystem::Read(int fd, char* buf, std::size_t size, std::size_t* got) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.Read(fd, buf, size, got);
  *got = 0;
  if (!(h->mode & FA_READ)) return EBADF;
  if (int err = Reopen(*h)) return err;
  UINT n = 0;
  if (int err = Errno(*h->m, f_read(&h->fil, buf, static_cast<UINT>(size), &n))) return err;
  *got = n;
  return 0;
}

dosfs::FileSystem* ImageFileSystem::OnAnotherThread(int fd) {
  return HandleOf(fd) == nullptr ? host_.OnAnotherThread(fd) : nullptr;
}

// No Prepare is needed, as Open called it before giving out a writable handle. On a full volume
// FatFs reports success with a smaller count, so the caller must compare *put with size.
int ImageFileSystem::Write(int fd, const char* buf, std::size_t size, std::size_t* put) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.Write(fd, buf, size, put);
  *put = 0;
  if (!(h->mode & FA_WRITE)) return EBADF;
  if (int err = Reopen(*h)) return err;
  UINT n = 0;
  if (int err = Errno(*h->m, f_write(&h->fil, buf, static_cast<UINT>(size), &n))) return err;
  *put = n;
  return 0;
}

// Even two files in one image give EXDEV, which tells the caller to copy by reading and writing
// instead.
int ImageFileSystem::CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                               std::size_t* copied) {
  if (HandleOf(from) == nullptr && HandleOf(to) == nullptr)
    return host_.CopyRange(from, from_at, to, to_at, size, copied);
  *copied = 0;
  return EXDEV;
}

int ImageFileSystem::Seek(int fd, off_t offset) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.Seek(fd, offset);
  if (int err = Reopen(*h)) return err;
  // FatFs would grow a file open for writing: only within it.
  if (offset < 0 || static_cast<FSIZE_t>(offset) > f_size(&h->fil)) return EINVAL;
  return Errno(*h->m, f_lseek(&h->fil, static_cast<FSIZE_t>(offset)));
}

// Can shorten a file or leave its size, but not extend it. f_truncate cuts at the current
// position, so the position is moved to size and then put back, no further than the new end: in a
// file of 1000 bytes cut to 300, position 800 becomes 300 and position 100 stays.
int ImageFileSystem::Truncate(int fd, off_t size) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.Truncate(fd, size);
  if (!(h->mode & FA_WRITE)) return EINVAL;
  if (int err = Reopen(*h)) return err;
  if (size < 0 || static_cast<FSIZE_t>(size) > f_size(&h->fil)) return EINVAL;
  const FSIZE_t at = f_tell(&h->fil);
  int err = Errno(*h->m, f_lseek(&h->fil, static_cast<FSIZE_t>(size)));
  if (!err) err = Errno(*h->m, f_truncate(&h->fil));
  if (!err) err = Errno(*h->m, f_lseek(&h->fil, std::min(at, static_cast<FSIZE_t>(size))));
  if (!err) err = Sync(fd);
  return err;
}

// A detached handle has nothing to sync itself, as Detach's f_close did that, but the volume is
// still flushed.
int ImageFileSystem::Sync(int fd) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.Sync(fd);
  if (h->open && (h->mode & FA_WRITE)) {
    if (int err = Errno(*h->m, f_sync(&h->fil))) return err;
  }
  return FlushMount(*h->m);
}

// FAT keeps just a read-only attribute: 0444 sets it, and a mode with any write bit, such as 0644,
// clears it. The mask leaves the other attributes alone. Prepare is needed because the handle may
// have been opened for reading.
int ImageFileSystem::ChangeMode(int fd, mode_t mode) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.ChangeMode(fd, mode);
  if (h->gone) return ENOENT;
  if (int err = Prepare(*h->m)) return err;
  const std::string path = h->m->volume->FatPath(h->rel);
  const BYTE attr = (mode & 0222) != 0 ? 0 : AM_RDO;
  if (int err = Errno(*h->m, f_chmod(path.c_str(), attr, AM_RDO))) return err;
  return Sync(fd);
}

// Succeeds when nothing would change, since files show the image's owner and FAT cannot store
// another. As with fchown, -1 leaves that id as it is.
int ImageFileSystem::ChangeOwner(int fd, uid_t uid, gid_t gid) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.ChangeOwner(fd, uid, gid);
  const ImageFile& image = h->m->volume->image();
  const bool same = (uid == static_cast<uid_t>(-1) || uid == image.uid()) &&
                    (gid == static_cast<gid_t>(-1) || gid == image.gid());
  return same ? 0 : EPERM;
}

// The lock is a flag among this object's own handles, not a lock on the host. It conflicts when
// another handle on the same file has it, does not wait, and ends when Close destroys the handle.
int ImageFileSystem::Lock(int fd) {
  Handle* h = HandleOf(fd);
  if (h == nullptr) return host_.Lock(fd);
  FileStatus mine;
  if (int err = Status(fd, &mine)) return err;
  for (auto& [other_fd, other] : handles_) {
    if (other_fd == fd || !other->locked || other->m != h->m || other->gone) continue;
    FileStatus theirs;
    if (Stat(*other->m, other->rel, &theirs) == 0 && theirs.SameFile(mine)) return EWOULDBLOCK;
  }
  h->locked = true;
  return 0;
}

// Empty for an image's file: on the host its descriptor is /dev/null, so a host path made from it
// would not lead to the file.
std::string ImageFileSystem::ReopenPath(int fd) {
  if (HandleOf(fd) != nullptr) return {};
  return host_.ReopenPath(fd);
}

// Does not wait for an image's file: the holder is another handle of this same object, so
// EWOULDBLOCK can come back here too.
int ImageFileSystem::WaitForLock(int fd) {
  if (HandleOf(fd) == nullptr) return host_.WaitForLock(fd);
  return Lock(fd);
}

int ImageFileSystem::ListAttributes(int fd, std::vector<std::string>* names) {
  if (HandleOf(fd) == nullptr) return host_.ListAttributes(fd, names);
  names->clear();
  return ENOTSUP;
}

int ImageFileSystem::GetAttribute(int fd, const std::string& name, std::string* value) {
  return HandleOf(fd) == nullptr ? host_.GetAttribute(fd, name, value) : ENOTSUP;
}

int ImageFileSystem::SetAttribute(int fd, const std::string& name, const std::string& value) {
  return HandleOf(fd) == nullptr ? host_.SetAttribute(fd, name, value) : ENOTSUP;
}

// The handle is taken out of the map first, so FlushMount no longer sees it; f_close writes its
// entry instead. The descriptor is released even if an error is returned and must not be closed
// again.
int ImageFileSystem::Close(int fd) {
  auto it = handles_.find(fd);
  if (it == handles_.end()) return host_.Close(fd);
  std::unique_ptr<Handle> h = std::move(it->second);
  handles_.erase(it);
  close(fd);
  int err = 0;
  if (h->open) err = Errno(*h->m, f_close(&h->fil));
  if (!err && (h->mode & FA_WRITE)) err = FlushMount(*h->m);
  return err;
}

// A directory, the root included, gives EISDIR. Detach must precede f_unlink, which would
// otherwise free clusters that an open file still uses.
int ImageFileSystem::Remove(const std::string& path) {
  std::string rel;
  Mounted* m = Find(path, &rel);
  if (m == nullptr) return host_.Remove(path);
  FileStatus st;
  if (int err = Stat(*m, rel, &st)) return err;
  if (st.kind == FileStatus::Kind::kDirectory) return EISDIR;
  if (int err = Prepare(*m)) return err;
  if (int err = Detach(*m, rel, "")) return err;
  if (int err = Errno(*m, f_unlink(m->volume->FatPath(rel).c_str()))) return err;
  return FlushMount(*m);
}

// The mode is not used for an image, where directories show as 0777. An existing name is refused
// by f_mkdir and comes back as EEXIST.
int ImageFileSystem::MakeDir(const std::string& path, mode_t mode) {
  std::string rel;
  Mounted* m = Find(path, &rel);
  if (m == nullptr) return host_.MakeDir(path, mode);
  if (rel.empty()) return EEXIST;
  if (int err = Prepare(*m)) return err;
  if (int err = Errno(*m, f_mkdir(m->volume->FatPath(rel).c_str()))) return err;
  return FlushMount(*m);
}

// Between two images, or an image and the host, the answer is EXDEV and the caller must copy.
// f_rename refuses a target that exists, so replacing a file goes to RenameOver.
int ImageFileSystem::Rename(const std::string& from, const std::string& to) {
  std::string from_rel, to_rel;
  Mounted* m = Find(from, &from_rel);
  Mounted* n = Find(to, &to_rel);
  if (m == nullptr && n == nullptr) return host_.Rename(from, to);
  if (m != n) return EXDEV;
  if (from_rel.empty() || to_rel.empty()) return EBUSY;
  FileStatus from_st, to_st;
  if (int err = Stat(*m, from_rel, &from_st)) return err;
  const int there = Stat(*m, to_rel, &to_st);
  if (there != 0 && there != ENOENT) return there;
  if (int err = Prepare(*m)) return err;
  if (there == 0) {
    // Both names can lead to one entry, as FAT ignores case: renaming FOO to foo succeeds and
    // changes nothing.
    if (to_st.SameFile(from_st)) return 0;
    if (to_st.kind == FileStatus::Kind::kDirectory) return EISDIR;
    if (from_st.kind == FileStatus::Kind::kDirectory) return ENOTDIR;
    return RenameOver(*m, from_rel, to_rel);
  }
  if (int err = Detach(*m, from_rel, to_rel)) return err;
  const std::string a = m->volume->FatPath(from_rel), b = m->volume->FatPath(to_rel);
  if (int err = Errno(*m, f_rename(a.c_str(), b.c_str()))) return err;
  return FlushMount(*m);
}

// Replaces to by exchanging the contents of the two directory entries and then removing from. If
// NEW.TMP has cluster 50 and OLD.TXT cluster 20, afterwards OLD.TXT has 50, NEW.TMP has 20, and
// unlinking NEW.TMP frees the chain at 20. The target's name stays in place throughout.
int ImageFileSystem::RenameOver(Mounted& m, const std::string& from, const std::string& to) {
  // The directory entries change under the FatFs files open on them.
  if (int err = Detach(m, to, "")) return err;
  if (int err = Detach(m, from, to)) return err;
  // Every other file open for writing brought up to date and on the image
  // first, so that FatFs holds no change of its own in hand.
  if (int err = FlushMount(m)) return err;
  FATFS* fs = m.volume->fs();
  // Where each entry is: its sector, and its place there.
  struct Place {
    LBA_t sector = 0;
    std::size_t at = 0;
  };
  auto place_of = [&](const std::string& rel, Place* p) {
    FIL f;
    if (int err = Errno(m, f_open(&f, m.volume->FatPath(rel).c_str(), FA_READ))) return err;
    p->sector = f.dir_sect;
    p->at = static_cast<std::size_t>(f.dir_ptr - fs->win);
    return Errno(m, f_close(&f));
  };
  Place pf, pt;
  if (int err = place_of(from, &pf)) return err;
  if (int err = place_of(to, &pt)) return err;
  if (fs->wflag != 0) return EIO;  // FatFs has a change of its own in hand
  // FatFs counts dir_sect from the start of the drive and the volume's sector calls count from its
  // own start: with volbase 63, sector 163 is read as 100.
  const uint64_t base = fs->volbase;
  uint8_t sf[kSectorBytes], st[kSectorBytes];
  if (!m.volume->ReadSectors(pf.sector - base, 1, sf) ||
      !m.volume->ReadSectors(pt.sector - base, 1, st))
    return EIO;
  // Entries in one sector must be edited in one buffer; with two, the second write would undo the
  // first.
  uint8_t* same = pf.sector == pt.sector ? sf : st;
  uint8_t* ef = sf + pf.at;
  uint8_t* et = same + pt.at;
  uint8_t new_entry[kEntryBytes], old_entry[kEntryBytes];
  // Both entries are copied before either is changed, since each is overwritten from the other.
  std::memcpy(new_entry, ef, kEntryBytes);
  std::memcpy(old_entry, et, kEntryBytes);
  // The old file's entry takes the new content: its first cluster, size and
  // the date and time it was written (with the access date); it keeps its
  // name, creation date and hidden and system attributes, and is marked
  // changed. The new file's entry takes the old content, which goes with
  // it below.
  auto take = [](uint8_t* into, const uint8_t* from_entry) {
    std::memcpy(into + 18, from_entry + 18, 14);  // access date, clusters, time, date, size
  };
  take(et, new_entry);
  // Byte 11 holds the attributes: hidden and system come from the replaced file, read-only from
  // the new one.
  et[11] =
      static_cast<uint8_t>((old_entry[11] & (AM_HID | AM_SYS)) | (new_entry[11] & AM_RDO) | AM_ARC);
  take(ef, old_entry);
  // f_unlink refuses a read-only file.
  ef[11] = static_cast<uint8_t>(ef[11] & ~AM_RDO);  // so that it can go
  if (!m.volume->WriteSectors(pf.sector - base, 1, sf)) return EIO;
  if (same != sf && !m.volume->WriteSectors(pt.sector - base, 1, st)) return EIO;
  // The window may still hold a sector as it was before the exchange. From that, f_unlink could
  // take the old first cluster of from and free the new content.
  fs->winsect = static_cast<LBA_t>(0) - 1;  // FatFs reads the entries anew
  // The old content, now the new file's, goes.
  if (int err = Errno(m, f_unlink(m.volume->FatPath(from).c_str()))) return err;
  return FlushMount(m);
}

// Flushes the whole image; the directory itself is not looked up.
int ImageFileSystem::SyncDir(const std::string& dir) {
  std::string rel;
  Mounted* m = Find(dir, &rel);
  return m == nullptr ? host_.SyncDir(dir) : FlushMount(*m);
}

}  // namespace vorlindex::fatimage
