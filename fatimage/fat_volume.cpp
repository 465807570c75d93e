/*
 * Puts FAT volumes under FatFs: the disk functions at the end look up the volume by drive number
 * in a shared table and pass sector reads and writes to it. Written sectors stay in memory, and
 * reads lay them over the image, so FatFs sees its own changes at once. Flushing sorts the held
 * sectors into FAT, directory and file data by comparing them with the image, then writes them in
 * stages. A volume takes writes only after PrepareWriting() has succeeded, and a failure ends both
 * its reading and its writing.
 */
#include "fatimage/fat_volume.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "diskio.h"
#include "fatimage/in_use.h"

namespace vorlindex::fatimage {

namespace {

// The volumes FatFs's drive numbers stand for.
FatVolume* g_volumes[FF_VOLUMES] = {};
Clock g_clock = [] { return std::time(nullptr); };

constexpr std::size_t kEntryBytes = 32;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The start clusters that the live entries of a directory sector name.
std::set<uint32_t> StartClusters(const uint8_t* sector) {
  // Skips never used entries (first byte 0), deleted ones (0xE5) and long-name pieces (attribute
  // 0x0F). The cluster number is split: high half at byte 20, low half at byte 26, so 1 and 2
  // there give 65538. Cluster 0 means an empty file, which owns no chain.
  std::set<uint32_t> out;
  for (std::size_t at = 0; at < kSectorBytes; at += kEntryBytes) {
    const uint8_t* e = sector + at;
    if (e[0] == 0 || e[0] == 0xE5 || e[11] == 0x0F) continue;
    const uint32_t c = static_cast<uint32_t>(Le16(e + 20)) << 16 | Le16(e + 26);
    if (c != 0) out.insert(c);
  }
  return out;
}

}  // namespace

// One clock serves all volumes. It must not be null, since get_fattime() calls it unchecked.
void SetClock(Clock clock) {
  g_clock = clock;
}

std::unique_ptr<FatVolume> FatVolume::Mount(std::unique_ptr<ImageFile> image, VolumePlace place,
                                            std::string* problem) {
  int drive = 0;
  while (drive < FF_VOLUMES && g_volumes[drive] != nullptr) ++drive;
  if (drive == FF_VOLUMES) {
    *problem = "at most " + std::to_string(FF_VOLUMES) + " disk images can be drives at once";
    return nullptr;
  }
  std::unique_ptr<FatVolume> v(new FatVolume(std::move(image), place, drive));
  // Registered before f_mount(), whose last argument 1 makes it read the volume at once:
  // disk_read() has to find the volume in the table by then.
  g_volumes[drive] = v.get();
  const std::string root = std::to_string(drive) + ":";
  FRESULT r = f_mount(&v->fs_, root.c_str(), 1);
  // The first test keeps the subtraction in the second from wrapping below zero. n_fatent counts
  // two entries that stand for no cluster: 2849 entries of one sector each are 2847 sectors, which
  // after a data start of 33 just fit a place of 2880.
  if (r == FR_OK &&
      (v->fs_.database > place.count ||
       static_cast<uint64_t>(v->fs_.n_fatent - 2) * v->fs_.csize > place.count - v->fs_.database))
    r = FR_NO_FILESYSTEM;  // a file system larger than its partition
  if (r != FR_OK) {
    *problem = r == FR_DISK_ERR ? "it cannot be read" : "it holds no FAT file system FatFs can use";
    if (place.partition != 0)
      *problem = "partition " + std::to_string(place.partition) + ": " + *problem;
    return nullptr;  // the destructor unregisters
  }
  return v;
}

// Does not flush: changes still held go with the object, so Flush() has to come first. FatFs lets
// go of fs_ before the drive number is free for another volume.
FatVolume::~FatVolume() {
  const std::string root = std::to_string(drive_) + ":";
  f_mount(nullptr, root.c_str(), 0);
  g_volumes[drive_] = nullptr;
}

std::string FatVolume::FatPath(std::string_view rel) const {
  std::string out = std::to_string(drive_) + ":";
  out += rel.empty() ? std::string_view("/") : rel;
  return out;
}

// Sets *why only with EBUSY; the other errors come back as a bare errno. A refusal leaves
// prepared_ false, so the next call looks again, while after a success the search and the lock are
// not repeated.
int FatVolume::PrepareWriting(std::string* why) {
  if (failed_) return EIO;
  if (int err = image_->write_error()) return err;
  if (prepared_) return 0;
  std::string user = OtherUserOf(image_->fd(), image_->dev(), image_->ino());
  if (user.empty() && LockImage(image_->fd()) != 0)
    user = "another process (it holds a lock on the image)";
  if (!user.empty()) {
    *why = image_->path() + " is in use by " + user +
           ": it was not written; quit the emulator, then run again";
    return EBUSY;
  }
  prepared_ = true;
  return 0;
}

void FatVolume::Fail() {
  failed_ = true;
  held_.clear();
}

int FatVolume::ReadImage(uint64_t sector, Sector* out) const {
  if (sector >= place_.count) return EIO;
  return image_->ReadAt((place_.first + sector) * kSectorBytes, out->data(), kSectorBytes);
}

int FatVolume::WriteImage(uint64_t sector, const Sector& data) {
  if (sector >= place_.count) return EIO;
  int err = image_->WriteAt((place_.first + sector) * kSectorBytes, data.data(), kSectorBytes);
  // Keeps the cache equal to the image, so that a later stage of the same flush compares against
  // what an earlier one wrote.
  if (err == 0) image_cache_[sector] = data;
  return err;
}

bool FatVolume::ReadSectors(uint64_t sector, unsigned count, uint8_t* buf) {
  // Compares count with what is left after sector, since sector + count could overflow.
  if (failed_ || sector > place_.count || count > place_.count - sector) return false;
  for (unsigned i = 0; i < count; ++i, buf += kSectorBytes) {
    auto held = held_.find(sector + i);
    if (held != held_.end()) {
      std::memcpy(buf, held->second.data(), kSectorBytes);
      continue;
    }
    // Runs of sectors not held are read at once.
    unsigned run = 1;
    while (i + run < count && held_.count(sector + i + run) == 0) ++run;
    // With five sectors asked for and the third held, this reads two, the copy above gives one,
    // and this reads the last two. The loop header steps over one sector of a run itself, hence
    // run - 1 below.
    if (image_->ReadAt((place_.first + sector + i) * kSectorBytes, buf,
                       static_cast<std::size_t>(run) * kSectorBytes) != 0)
      return false;
    buf += static_cast<std::size_t>(run - 1) * kSectorBytes;
    i += run - 1;
  }
  return true;
}

bool FatVolume::WriteSectors(uint64_t sector, unsigned count, const uint8_t* buf) {
  // The whole range is checked before anything is held, so a refused write changes nothing.
  if (failed_ || !prepared_ || sector > place_.count || count > place_.count - sector) return false;
  for (unsigned i = 0; i < count; ++i, buf += kSectorBytes)
    std::memcpy(held_[sector + i].data(), buf, kSectorBytes);
  return true;
}

// The reference stays good while other sectors are added to the map, until Flush() clears the
// cache; WriteImage() changes the content behind it.
const FatVolume::Sector& FatVolume::OnImage(uint64_t sector) {
  auto it = image_cache_.find(sector);
  if (it != image_cache_.end()) return it->second;
  Sector s{};
  if (ReadImage(sector, &s) != 0) s.fill(0);
  return image_cache_.emplace(sector, s).first->second;
}

const FatVolume::Sector& FatVolume::Changed(uint64_t sector) {
  auto it = held_.find(sector);
  return it != held_.end() ? it->second : OnImage(sector);
}

uint32_t FatVolume::Entry(uint64_t fat_first, uint32_t cluster, bool changed) {
  // Fetches byte by byte because a FAT12 entry can straddle two sectors: with 512-byte sectors,
  // cluster 341 has bytes 511 and 512.
  auto byte = [&](uint64_t at) {
    const Sector& s =
        changed ? Changed(fat_first + at / kSectorBytes) : OnImage(fat_first + at / kSectorBytes);
    return static_cast<uint32_t>(s[at % kSectorBytes]);
  };
  switch (fs_.fs_type) {
    case FS_FAT12: {
      // Two entries take three bytes: cluster 2 is the low 12 bits at byte 3, cluster 3 the high
      // 12 bits at byte 4.
      const uint64_t at = cluster + cluster / 2;
      const uint32_t w = byte(at) | byte(at + 1) << 8;
      return cluster & 1 ? w >> 4 : w & 0xFFF;
    }
    case FS_FAT16:
      return byte(2ull * cluster) | byte(2ull * cluster + 1) << 8;
    default: {
      const uint64_t at = 4ull * cluster;
      // The top four bits of a FAT32 entry are reserved and no part of the cluster number.
      return (byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24) & 0x0FFFFFFF;
    }
  }
}

FatVolume::Sector FatVolume::Union(uint64_t fat_first, uint64_t k) {
  Sector out = Changed(fat_first + k);
  const uint64_t begin = k * kSectorBytes, end = begin + kSectorBytes;
  // The entries with a byte in the sector.
  uint64_t first = 0, last = 0;
  switch (fs_.fs_type) {
    case FS_FAT12:
      // Deliberately a little wide, to catch entries straddling either edge. For k = 1 and
      // 512-byte sectors it gives 340 to 683, where 341 to 682 have bytes in the sector; bytes
      // outside are skipped below.
      first = begin * 2 / 3 > 0 ? begin * 2 / 3 - 1 : 0;
      last = end * 2 / 3 + 1;
      break;
    case FS_FAT16:
      first = begin / 2, last = end / 2 - 1;
      break;
    default:
      first = begin / 4, last = end / 4 - 1;
  }
  if (last >= fs_.n_fatent) last = fs_.n_fatent - 1;
  for (uint64_t c = first; c <= last; ++c) {
    const auto cluster = static_cast<uint32_t>(c);
    // Only an entry in use on the image and zero now gets its old value back; new and altered
    // links stay as changed.
    if (Entry(fat_first, cluster, true) != 0 || Entry(fat_first, cluster, false) == 0) continue;
    // Freed here: it stays as the image has it until the directories say
    // so.
    const std::size_t size = fs_.fs_type == FS_FAT12 ? 2 : fs_.fs_type == FS_FAT16 ? 2 : 4;
    const uint64_t at = fs_.fs_type == FS_FAT12 ? c + c / 2 : c * size;
    for (std::size_t i = 0; i < size; ++i) {
      if (at + i < begin || at + i >= end) continue;
      const uint64_t sector = fat_first + (at + i) / kSectorBytes;
      uint8_t old_byte = OnImage(sector)[(at + i) % kSectorBytes];
      uint8_t& b = out[at + i - begin];
      if (fs_.fs_type == FS_FAT12) {
        // Two entries share the middle byte: only this entry's nibble.
        const bool odd = cluster & 1;
        // Clusters 2 and 3 share byte 4: low nibble for 2, high nibble for 3. If 3 is freed while
        // 2 is newly allocated, the byte keeps its new low nibble and takes back the old high one.
        if (odd && i == 0)
          b = static_cast<uint8_t>((b & 0x0F) | (old_byte & 0xF0));
        else if (!odd && i == 1)
          b = static_cast<uint8_t>((b & 0xF0) | (old_byte & 0x0F));
        else
          b = old_byte;
      } else {
        b = old_byte;
      }
    }
  }
  return out;
}

int FatVolume::Flush() {
  if (failed_) return EIO;
  if (held_.empty()) return 0;
  int err = FlushChanges();
  image_cache_.clear();
  // The image may hold only some of the stages by now, so an error is final: the volume fails
  // rather than trying the rest later.
  if (err) {
    Fail();
    return err;
  }
  held_.clear();
  return image_->Sync();
}

int FatVolume::FlushChanges() {
  const uint64_t fat_base = fs_.fatbase - fs_.volbase;
  const uint64_t fat_size = fs_.fsize;
  const uint64_t fats_end = fat_base + fat_size * fs_.n_fats;
  const uint64_t data_base = fs_.database - fs_.volbase;
  std::vector<uint64_t> fresh, in_place, fsinfo;
  std::set<uint64_t> fat_sectors;  // k, the sector within each FAT
  for (const auto& [sector, data] : held_) {
    if (data == OnImage(sector)) continue;
    if (sector >= fat_base && sector < fats_end) {
      // The remainder folds all FAT copies onto one k, so a change in one copy has that sector
      // checked in each. With FATs from sector 1, nine sectors long, sector 12 is k = 2 of the
      // second copy.
      fat_sectors.insert((sector - fat_base) % fat_size);
    } else if (sector >= data_base) {
      // Data clusters are numbered from 2: at four sectors a cluster, the tenth data sector is in
      // cluster 4. Whether it is free is asked of the image's FAT, not the changed one, as a
      // cluster in use there may still belong to a file.
      const auto cluster = static_cast<uint32_t>((sector - data_base) / fs_.csize + 2);
      (cluster < fs_.n_fatent && Entry(fat_base, cluster, false) == 0 ? fresh : in_place)
          .push_back(sector);
    } else if (fs_.fs_type == FS_FAT32 && sector == 1) {
      fsinfo.push_back(sector);
    } else {
      // Sectors outside the FATs and the data area, such as the fixed root directory of FAT12 and
      // FAT16.
      in_place.push_back(sector);
    }
  }
  // The FAT as it is to pass through: the allocations first.
  std::map<uint64_t, Sector> unions;
  for (uint64_t k : fat_sectors)
    for (unsigned copy = 0; copy < fs_.n_fats; ++copy)
      unions[fat_base + copy * fat_size + k] = Union(fat_base + copy * fat_size, k);
  // Room for every sector first, so that a full host disk stops the flush
  // before it has begun.
  auto reserve = [&](uint64_t sector) {
    return image_->Reserve((place_.first + sector) * kSectorBytes, kSectorBytes);
  };
  for (const auto* list : {&fresh, &in_place, &fsinfo})
    for (uint64_t s : *list)
      if (int err = reserve(s)) return err;
  // This covers the last FAT stage too, which writes to the same sectors.
  for (const auto& [s, data] : unions)
    if (int err = reserve(s)) return err;
  auto put = [&](uint64_t sector, const Sector& data) {
    return data == OnImage(sector) ? 0 : WriteImage(sector, data);
  };
  // No chain on the image reaches these clusters yet, so stopping here leaves the old files whole.
  for (uint64_t s : fresh)
    if (int err = put(s, held_[s])) return err;
  for (const auto& [s, data] : unions)
    if (int err = put(s, data)) return err;
  // Sectors that name no cluster the image's do not go before the others.
  std::vector<uint64_t> adding;
  for (uint64_t s : in_place) {
    std::set<uint32_t> now = StartClusters(OnImage(s).data());
    bool adds = false;
    // If the image's sector names clusters 5 and 9, a new one naming only 5 goes now, while one
    // naming 5 and 12 waits. An entry moved to another sector thus leaves its old place first, if
    // that sector adds nothing itself.
    for (uint32_t c : StartClusters(held_[s].data())) adds = adds || now.count(c) == 0;
    if (adds) {
      adding.push_back(s);
    } else if (int err = put(s, held_[s])) {
      return err;
    }
  }
  for (uint64_t s : adding)
    if (int err = put(s, held_[s])) return err;
  // The directories no longer name the freed clusters, so they can be marked free now. Sectors
  // where nothing was freed already match, and put() skips them.
  for (uint64_t k : fat_sectors)
    for (unsigned copy = 0; copy < fs_.n_fats; ++copy) {
      const uint64_t s = fat_base + copy * fat_size + k;
      if (int err = put(s, Changed(s))) return err;
    }
  for (uint64_t s : fsinfo)
    if (int err = put(s, held_[s])) return err;
  return 0;
}

}  // namespace vorlindex::fatimage

// The disk functions FatFs calls, for the volumes mounted.
extern "C" {

DSTATUS disk_initialize(BYTE pdrv) {
  return disk_status(pdrv);
}

DSTATUS disk_status(BYTE pdrv) {
  using vorlindex::fatimage::g_volumes;
  if (pdrv >= FF_VOLUMES || g_volumes[pdrv] == nullptr) return STA_NOINIT;
  // STA_PROTECT makes FatFs itself refuse to open files for writing on an image that cannot be
  // written.
  return g_volumes[pdrv]->writable() ? 0 : STA_PROTECT;
}

DRESULT disk_read(BYTE pdrv, BYTE* buff, LBA_t sector, UINT count) {
  using vorlindex::fatimage::g_volumes;
  if (pdrv >= FF_VOLUMES || g_volumes[pdrv] == nullptr) return RES_NOTRDY;
  // FatFs's sector numbers count from the start of the volume; the partition's offset is added
  // only on access to the image.
  return g_volumes[pdrv]->ReadSectors(sector, count, buff) ? RES_OK : RES_ERROR;
}

DRESULT disk_write(BYTE pdrv, const BYTE* buff, LBA_t sector, UINT count) {
  using vorlindex::fatimage::g_volumes;
  if (pdrv >= FF_VOLUMES || g_volumes[pdrv] == nullptr) return RES_NOTRDY;
  return g_volumes[pdrv]->WriteSectors(sector, count, buff) ? RES_OK : RES_ERROR;
}

DRESULT disk_ioctl(BYTE pdrv, BYTE cmd, void* buff) {
  using vorlindex::fatimage::g_volumes;
  if (pdrv >= FF_VOLUMES || g_volumes[pdrv] == nullptr) return RES_NOTRDY;
  switch (cmd) {
    case CTRL_SYNC:
      return RES_OK;  // the changes go out at the volume's flush
    case GET_SECTOR_SIZE:
      *static_cast<WORD*>(buff) = static_cast<WORD>(vorlindex::fatimage::kSectorBytes);
      return RES_OK;
    default:
      return RES_PARERR;
  }
}

// The date and time FatFs gives new and changed files: local time, as DOS
// keeps it, from 1980 (DOS's first year) to 2107 (its last).
DWORD get_fattime(void) {
  const time_t now = vorlindex::fatimage::g_clock();
  struct tm t = {};
  localtime_r(&now, &t);
  int year = t.tm_year + 1900;
  // An earlier year would go negative in the seven-bit field, so it becomes midnight of 1 January
  // 1980. A year that is too late is only capped, at 127 in the field, and keeps its month, day
  // and time.
  if (year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);
  if (year > 2107) year = 2107;
  // Seconds are kept in steps of two: 13:45:31 is stored as 13, 45 and 15, and reads back as
  // 13:45:30. tm_mon counts from 0, FAT months from 1.
  return static_cast<DWORD>(year - 1980) << 25 | static_cast<DWORD>(t.tm_mon + 1) << 21 |
         static_cast<DWORD>(t.tm_mday) << 16 | static_cast<DWORD>(t.tm_hour) << 11 |
         static_cast<DWORD>(t.tm_min) << 5 | static_cast<DWORD>(t.tm_sec / 2);
}

}  // extern "C"
