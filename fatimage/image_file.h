// A disk image file as an emulator keeps it: a raw image, or a fixed VHD
// (a raw image with a 512-byte footer). Other containers (dynamic or
// differencing VHD, VHDX, qcow2, VDI, VMDK) are told apart and refused with
// the command that converts them.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlindex::fatimage {

inline constexpr std::size_t kVhdFooterBytes = 512;

struct ImageFormat {
  enum class Kind { kRaw, kFixedVhd, kRefused };
  Kind kind = Kind::kRaw;
  uint64_t disk_bytes = 0;  // the disk's bytes, from offset 0
  std::string refusal;      // kRefused: why, and how to convert
};

// The format of an image of `size` bytes whose first bytes are `head` (up
// to 512) and last 512 bytes `tail` (fewer for a smaller file). `name` is
// the image as the user named it, for the message.
ImageFormat DetectFormat(std::string_view head, std::string_view tail, uint64_t size,
                         const std::string& name);

// An image file open for reading, and for writing where that is allowed.
class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // Opens the regular file at `path`; a message for the user, or empty.
  std::string Open(const std::string& path);

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const ImageFormat& format() const { return format_; }
  // 0, or why the image cannot be written (EACCES, EPERM, EROFS).
  int write_error() const { return write_error_; }
  dev_t dev() const { return dev_; }
  ino_t ino() const { return ino_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Reads or writes `size` bytes at `offset` of the disk, whole; errno, or
  // 0 (EIO for the end of the file).
  int ReadAt(uint64_t offset, void* buf, std::size_t size) const;
  int WriteAt(uint64_t offset, const void* buf, std::size_t size);
  // Makes sure the host has room for `size` bytes at `offset` before they
  // are written (where the file system can say); errno, or 0.
  int Reserve(uint64_t offset, std::size_t size);
  // Makes what was written durable, and gives the file back the access and
  // modification times it had when opened.
  int Sync();
  void KeepTimes();

 private:
  int fd_ = -1;
  std::string path_;
  ImageFormat format_;
  int write_error_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  timespec times_[2] = {};
};

}  // namespace vorlindex::fatimage
