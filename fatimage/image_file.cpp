/*
 * Opens a disk image, works out its container format and gives bounded, whole-buffer access to the
 * disk inside. Open must succeed first: it fills in the descriptor, the identity, the original
 * times and, through DetectFormat, the disk size that ReadAt and WriteAt check against. A file
 * that may only be read still opens, and the stored errno then answers each write or reservation.
 * Sync puts the original times back before flushing.
 */
#include "fatimage/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlindex::fatimage {

namespace {

// Big-endian, as a VHD footer stores its numbers. The cast stops a byte of 0x80 or more from
// sign-extending over the higher ones. The caller makes sure that four bytes exist at `at`.
uint32_t Be32(std::string_view s, std::size_t at) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

std::string Convert(const std::string& name, std::string_view what) {
  return name + " is " + std::string(what) +
         ", which is not read here: convert it to a raw image first, e.g. qemu-img convert -O "
         "raw " +
         name + " disk.img, and use that image";
}

// A VHD footer ("conectix" cookie) whose checksum holds: its disk type.
int VhdType(std::string_view footer) {
  if (footer.size() < kVhdFooterBytes || footer.substr(0, 8) != "conectix") return 0;
  // The stored checksum is the one's complement of the byte sum, leaving out its own field at 64
  // to 67: a sum of 0x1000 is stored as 0xFFFFEFFF.
  uint32_t sum = 0;
  for (std::size_t i = 0; i < kVhdFooterBytes; ++i)
    if (i < 64 || i >= 68) sum += static_cast<uint8_t>(footer[i]);
  if (~sum != Be32(footer, 64)) return 0;
  return static_cast<int>(Be32(footer, 60));
}

}  // namespace

ImageFormat DetectFormat(std::string_view head, std::string_view tail, uint64_t size,
                         const std::string& name) {
  ImageFormat f;
  f.disk_bytes = size;
  auto refuse = [&](std::string_view what) {
    f.kind = ImageFormat::Kind::kRefused;
    f.refusal = Convert(name, what);
    return f;
  };
  if (head.substr(0, 4) == std::string_view("QFI\xfb", 4)) return refuse("a qcow image");
  if (head.substr(0, 8) == "vhdxfile") return refuse("a VHDX image");
  if (head.substr(0, 4) == "KDMV" || head.substr(0, 21) == "# Disk DescriptorFile")
    return refuse("a VMDK image");
  // The size test has to come first, since substr throws when its start lies past the end.
  if (head.size() >= 68 && head.substr(64, 4) == std::string_view("\x7f\x10\xda\xbe", 4))
    return refuse("a VirtualBox VDI image");
  // Dynamic and differencing VHDs keep a copy of the footer at the start, so they are recognised
  // here whatever the tail holds.
  if (int type = VhdType(head); type == 3 || type == 4)
    return refuse(type == 3 ? "a dynamic VHD image" : "a differencing VHD image");
  if (int type = VhdType(tail); type != 0) {
    if (type != 2) return refuse(type == 3 ? "a dynamic VHD image" : "a VHD image of an odd kind");
    f.kind = ImageFormat::Kind::kFixedVhd;
    // Leaving the footer out of the disk size puts it beyond the reach of ReadAt and WriteAt: a
    // file of 10,486,272 bytes holds a disk of 10,485,760.
    f.disk_bytes = size - kVhdFooterBytes;
  }
  return f;
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) close(fd_);
}

// Call it once per object, as fd_ is overwritten without being closed. After a failure the
// descriptor may still be open; the destructor closes it.
std::string ImageFile::Open(const std::string& path) {
  path_ = path;
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from becoming
  // the controlling one; fstat below then turns such files away.
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    write_error_ = errno;
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  if (fd_ < 0) return path + ": " + std::strerror(errno);
  struct stat st;
  if (fstat(fd_, &st) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return path + ": neither a directory nor a disk image file";
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  times_[0] = st.st_atim;
  times_[1] = st.st_mtim;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::string head(kVhdFooterBytes, '\0'), tail(kVhdFooterBytes, '\0');
  const std::size_t head_size = size < kVhdFooterBytes ? size : kVhdFooterBytes;
  if (pread(fd_, head.data(), head_size, 0) != static_cast<ssize_t>(head_size))
    return path + ": cannot be read";
  head.resize(head_size);
  if (size >= kVhdFooterBytes &&
      pread(fd_, tail.data(), kVhdFooterBytes, static_cast<off_t>(size - kVhdFooterBytes)) !=
          static_cast<ssize_t>(kVhdFooterBytes))
    return path + ": cannot be read";
  // A file this small has no room for a footer; the tail buffer still holds only its zero fill.
  if (size < kVhdFooterBytes) tail.clear();
  format_ = DetectFormat(head, tail, size, path);
  if (format_.kind == ImageFormat::Kind::kRefused) return format_.refusal;
  return {};
}

int ImageFile::ReadAt(uint64_t offset, void* buf, std::size_t size) const {
  // Subtracting avoids the wraparound that offset + size could have. On a 1024-byte disk, 513
  // bytes at offset 512 fail, as only 512 are left.
  if (offset > format_.disk_bytes || size > format_.disk_bytes - offset) return EIO;
  auto* p = static_cast<char*>(buf);
  while (size > 0) {
    ssize_t n = pread(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // The range was within the size seen at opening, so an end of file here means the file has
    // shrunk since.
    if (n == 0) return EIO;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int ImageFile::WriteAt(uint64_t offset, const void* buf, std::size_t size) {
  if (write_error_) return write_error_;
  if (offset > format_.disk_bytes || size > format_.disk_bytes - offset) return EIO;
  const auto* p = static_cast<const char*>(buf);
  while (size > 0) {
    ssize_t n = pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int ImageFile::Reserve(uint64_t offset, std::size_t size) {
  if (write_error_) return write_error_;
  if (fallocate(fd_, 0, static_cast<off_t>(offset), static_cast<off_t>(size)) == 0) return 0;
  // A host that cannot allocate ahead counts as success; a lack of room then shows up only in
  // WriteAt.
  return errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ? 0 : errno;
}

void ImageFile::KeepTimes() {
  futimens(fd_, times_);
}

int ImageFile::Sync() {
  // The times go back before fsync, so that the same flush covers them.
  KeepTimes();
  for (;;) {
    if (fsync(fd_) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace vorlindex::fatimage
