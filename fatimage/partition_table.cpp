/*
 * Locates the volume to mount on a disk read sector by sector through a callback. FindVolume first
 * tries sector 0 as a FAT boot sector; failing that, it has ReadPartitions list the primary slots
 * and walk the logical chain, then picks from that list. Positions from the table are checked
 * against the disk size before they are followed or returned, and a broken table yields a message
 * instead of a volume.
 */
#include "fatimage/partition_table.h"

#include <set>

namespace vorlindex::fatimage {

namespace {

// Four entries of 16 bytes from 446 end at 510, where the signature that Signed checks begins.
constexpr std::size_t kTableAt = 446;
constexpr std::size_t kEntryBytes = 16;
constexpr int kMostLogical = 128;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool Signed(const uint8_t* sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

bool IsExtended(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

bool PowerOfTwo(unsigned v) {
  return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

bool IsFatType(uint8_t type) {
  // Clearing bit 0x10 folds a hidden type onto its plain one: 0x16 becomes 0x06, 0x1B becomes
  // 0x0B.
  switch (type & 0xEF) {  // 0x1x: the same type, hidden
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

// A jump opcode alone proves little, as MBR boot code may start with one too, so the parameter
// fields must also make sense. The 55 AA signature is not asked for here.
bool IsFatBootSector(const uint8_t* s) {
  if (s[0] != 0xEB && s[0] != 0xE9) return false;
  const unsigned bytes = Le16(s + 11);
  const unsigned per_cluster = s[13];
  const unsigned reserved = Le16(s + 14);
  const unsigned fats = s[16];
  // The 16-bit sector count is 0 when the volume needs the 32-bit one; the FAT size below works
  // likewise.
  const unsigned total = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
  const unsigned fat_size = Le16(s + 22) != 0 ? Le16(s + 22) : Le32(s + 36);
  return bytes == kSectorBytes && PowerOfTwo(per_cluster) && reserved != 0 &&
         (fats == 1 || fats == 2) && total != 0 && fat_size != 0 && s[21] >= 0xF0;
}

std::vector<Partition> ReadPartitions(const SectorReader& read, uint64_t disk_sectors,
                                      std::string* problem) {
  std::vector<Partition> out;
  uint8_t mbr[kSectorBytes];
  if (!read(0, mbr)) {
    *problem = "its first sector cannot be read";
    return out;
  }
  if (!Signed(mbr)) {
    *problem = "it has no partition table (and no FAT boot sector) in its first sector";
    return out;
  }
  // Sector 0 is ruled out because the table itself lies there. Comparing with what is left avoids
  // overflow: on 1000 sectors, a start of 900 allows a count of 100 but not 101.
  auto fits = [&](uint64_t first, uint64_t count) {
    return first != 0 && count != 0 && first < disk_sectors && count <= disk_sectors - first;
  };
  uint64_t extended = 0, extended_count = 0;
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t* e = mbr + kTableAt + slot * kEntryBytes;
    const uint8_t type = e[4];
    if (type == 0) continue;
    if (type == 0xEE) {
      *problem = "it has a GPT partition table, which DOS cannot read";
      return {};
    }
    // The number comes from the slot, so an empty slot leaves a gap and does not renumber those
    // after it.
    Partition p{slot + 1, type, Le32(e + 8), Le32(e + 12)};
    if (!fits(p.first, p.count)) {
      *problem = "partition " + std::to_string(p.number) + " lies outside the image";
      return out;
    }
    // Only the first extended partition has its chain followed; a further one is just listed.
    if (IsExtended(type) && extended == 0) {
      extended = p.first;
      extended_count = p.count;
    }
    out.push_back(p);
  }
  // The logical partitions: a chain of extended boot records, each with the
  // partition (from itself) and the link to the next (from the extended
  // partition's start).
  std::set<uint64_t> seen;
  uint64_t ebr = extended;
  for (int number = 5; ebr != 0; ++number) {
    // `seen` stops a chain that loops, even through records without a partition, which never raise
    // `number`. The limit stops a long one: 128 logical partitions take numbers 5 to 132, and a
    // further record at 133 is an error.
    if (number - 5 == kMostLogical || !seen.insert(ebr).second) {
      *problem = "its chain of logical partitions does not end";
      return out;
    }
    uint8_t sector[kSectorBytes];
    if (!read(ebr, sector) || !Signed(sector)) {
      *problem = "the extended boot record of partition " + std::to_string(number) +
                 " is unreadable or broken";
      return out;
    }
    const uint8_t* e = sector + kTableAt;
    const uint8_t* link = e + kEntryBytes;
    if (e[4] != 0) {
      // With the record at sector 6144 and a start field of 63, the partition begins at 6207.
      Partition p{number, e[4], ebr + Le32(e + 8), Le32(e + 12)};
      if (!fits(p.first, p.count) || p.first < extended ||
          p.first - extended + p.count > extended_count) {
        *problem = "partition " + std::to_string(number) + " lies outside its extended partition";
        return out;
      }
      out.push_back(p);
    } else {
      // Cancels the loop's increment, so that a record without a partition uses up no number.
      --number;
    }
    // Links count from the extended partition, not from this record: with that at 2048, a link of
    // 4096 leads to 6144. Another type in the second entry ends the chain.
    ebr = IsExtended(link[4]) ? extended + Le32(link + 8) : 0;
    if (ebr != 0 && !fits(ebr, 1)) {
      *problem = "its chain of logical partitions leads outside the image";
      return out;
    }
  }
  return out;
}

std::string FindVolume(const SectorReader& read, uint64_t disk_sectors, int wanted,
                       VolumePlace* out) {
  uint8_t first[kSectorBytes];
  if (disk_sectors == 0 || !read(0, first)) return "it is empty or its first sector is unreadable";
  if (IsFatBootSector(first)) {
    // Partition numbers mean nothing without a table, so asking for one is an error and not a
    // fallback to the whole disk.
    if (wanted != 0)
      return "it has no partition table: it holds one FAT file system, with no partition " +
             std::to_string(wanted);
    *out = {0, disk_sectors, 0};
    return {};
  }
  std::string problem;
  std::vector<Partition> parts = ReadPartitions(read, disk_sectors, &problem);
  // A fault anywhere in the table stops the search, even if the wanted partition was read before
  // it.
  if (!problem.empty()) return problem;
  for (const Partition& p : parts) {
    if (wanted != 0 && p.number != wanted) continue;
    if (IsExtended(p.type)) {
      if (wanted != 0)
        return "partition " + std::to_string(wanted) +
               " is an extended partition: its logical partitions are numbered from 5 on";
      continue;
    }
    // The type matters only when choosing automatically; a partition asked for by number is taken
    // whatever its type, unless it is extended.
    if (wanted == 0 && !IsFatType(p.type)) continue;
    *out = {p.first, p.count, p.number};
    return {};
  }
  if (wanted != 0) return "it has no partition " + std::to_string(wanted);
  return "none of its partitions is a FAT partition";
}

}  // namespace vorlindex::fatimage
