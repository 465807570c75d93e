// Where on a disk the FAT file system to use lies: a partition of an MBR
// partition table (primary ones numbered 1 to 4 by their slot, logical ones
// in an extended partition 5 on, in the order of their chain), or the whole
// disk when its first sector is a FAT boot sector (a floppy-style image).
// Every number read from the disk is checked against the disk's size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlindex::fatimage {

inline constexpr std::size_t kSectorBytes = 512;

// Reads the 512-byte sector `lba` of the disk into `out`; false if it
// cannot.
using SectorReader = std::function<bool(uint64_t lba, uint8_t* out)>;

struct Partition {
  int number = 0;  // 1-4 primary, 5 on logical
  uint8_t type = 0;
  uint64_t first = 0;  // in sectors from the disk's start
  uint64_t count = 0;
};

// Whether the partition type is one of FAT12, FAT16 or FAT32 (hidden ones
// too).
bool IsFatType(uint8_t type);
// Whether a sector is a FAT boot sector with a usable BIOS parameter block.
bool IsFatBootSector(const uint8_t* sector);

// The partitions of an MBR in sector 0, empty slots left out; a message in
// *problem (and what was read so far) when the table or a chain of
// extended boot records is broken.
std::vector<Partition> ReadPartitions(const SectorReader& read, uint64_t disk_sectors,
                                      std::string* problem);

struct VolumePlace {
  uint64_t first = 0, count = 0;  // in sectors
  int partition = 0;              // 0: the whole disk, no partition table
};

// The volume to use: partition `wanted` (0: the first FAT partition, or
// the whole disk when sector 0 is a FAT boot sector). A message for the
// user, or empty.
std::string FindVolume(const SectorReader& read, uint64_t disk_sectors, int wanted,
                       VolumePlace* out);

}  // namespace vorlindex::fatimage
