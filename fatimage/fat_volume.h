// One FAT file system of a disk image, mounted with FatFs, and the way its
// changes reach the image.
//
// FatFs's writes are held in memory, sector by sector, and put onto the
// image only at Flush(), in an order that keeps every file named by its
// old or its new content at each single write, and no cluster in two
// chains:
//   1. sectors of clusters that are free on the image (new file content);
//   2. the FAT sectors with the clusters newly allocated, but nothing freed
//      yet (each FAT copy in turn);
//   3. the directory sectors, those that only drop references first;
//   4. the FAT sectors as they end, with the freed clusters free;
//   5. the FAT32 FSInfo sector.
// Between those writes, for the few microseconds of a flush, a FAT copy can
// differ from the other and clusters be allocated to no file: what
// fsck.fat would reclaim, never lose. Sectors the same as on the image are
// not written, so holes stay holes. After a FatFs failure (a corrupt file
// system) nothing more is written at all.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fatimage/image_file.h"
#include "fatimage/partition_table.h"
#include "ff.h"

namespace vorlindex::fatimage {

// The clock that dates new and changed files (local time, as DOS keeps it).
using Clock = time_t (*)();
void SetClock(Clock clock);

class FatVolume {
 public:
  // Mounts the FAT file system at `place` of `image`; nullptr and a message
  // when there is none to be had (the most volumes are FF_VOLUMES).
  static std::unique_ptr<FatVolume> Mount(std::unique_ptr<ImageFile> image, VolumePlace place,
                                          std::string* problem);
  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // The FatFs path of `rel`, a path from the root with '/' separators.
  std::string FatPath(std::string_view rel) const;
  FATFS* fs() { return &fs_; }
  const ImageFile& image() const { return *image_; }
  const VolumePlace& place() const { return place_; }

  // Before the first change: refuses an image that cannot be written, or
  // that another process has in use (*why then names it), and locks it
  // against others for as long as it stays open. errno, or 0.
  int PrepareWriting(std::string* why);
  // Puts the changes held onto the image and makes them durable; errno, or
  // 0.
  int Flush();
  // A FatFs failure: the changes held are dropped and nothing more is
  // written.
  void Fail();
  bool failed() const { return failed_; }

  // The sectors FatFs reads and writes, from the volume's first; false on
  // a failure.
  bool ReadSectors(uint64_t sector, unsigned count, uint8_t* buf);
  bool WriteSectors(uint64_t sector, unsigned count, const uint8_t* buf);
  bool writable() const { return image_->write_error() == 0; }

 private:
  using Sector = std::array<uint8_t, kSectorBytes>;
  FatVolume(std::unique_ptr<ImageFile> image, VolumePlace place, int drive)
      : image_(std::move(image)), place_(place), drive_(drive) {}

  int ReadImage(uint64_t sector, Sector* out) const;
  int WriteImage(uint64_t sector, const Sector& data);
  // The sector as the image holds it (cached for the flush), or with the
  // changes held.
  const Sector& OnImage(uint64_t sector);
  const Sector& Changed(uint64_t sector);
  uint32_t Entry(uint64_t fat_first, uint32_t cluster, bool changed);
  // FAT sector k of the copy starting at fat_first, with the clusters newly
  // allocated in it and those freed still allocated.
  Sector Union(uint64_t fat_first, uint64_t k);
  int FlushChanges();

  std::unique_ptr<ImageFile> image_;
  VolumePlace place_;
  int drive_;
  FATFS fs_ = {};
  bool prepared_ = false;
  bool failed_ = false;
  std::map<uint64_t, Sector> held_;
  std::map<uint64_t, Sector> image_cache_;  // during a flush
};

}  // namespace vorlindex::fatimage
