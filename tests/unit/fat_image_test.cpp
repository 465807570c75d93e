// Disk images as drives, in-process: the partition table and the image
// formats against a table of broken and odd disks, the short names on an
// image, and on an image made by mkfs.fat the DOS date and time of a new
// file and the refusal of an image that another open file has locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dosfs/drives.h"
#include "fatimage/fat_file_system.h"
#include "fatimage/image_drives.h"
#include "fatimage/image_file.h"
#include "fatimage/in_use.h"
#include "fatimage/partition_table.h"
#include "session.h"

namespace vorlindex::fatimage {
namespace {

// A disk in memory, sector by sector.
struct Disk {
  std::vector<uint8_t> bytes;
  explicit Disk(uint64_t sectors) : bytes(sectors * kSectorBytes, 0) {}
  uint8_t* Sector(uint64_t lba) { return bytes.data() + lba * kSectorBytes; }
  // The two bytes 55 AA at offset 510 mark a partition table as well as a boot sector, so Entry
  // and Fat both end by calling this.
  void Sign(uint64_t lba) {
    Sector(lba)[510] = 0x55;
    Sector(lba)[511] = 0xAA;
  }
  // Writes one 16-byte slot of the table at offset 446, with start and length as little-endian
  // 32-bit sector numbers. A start of 1000 (0x3E8) is stored as E8 03 00 00. The start goes in as
  // given; what it is relative to depends on the sector holding the table.
  void Entry(uint64_t lba, int slot, uint8_t type, uint32_t first, uint32_t count) {
    uint8_t* e = Sector(lba) + 446 + slot * 16;
    e[4] = type;
    for (int i = 0; i < 4; ++i) {
      e[8 + i] = static_cast<uint8_t>(first >> (8 * i));
      e[12 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    Sign(lba);
  }
  // A FAT16 boot sector at lba.
  void Fat(uint64_t lba) {
    // The multi-byte fields are little-endian: bytes 11 and 12 give 0x0200, which is 512, and
    // bytes 19 and 20 give 0x1000, which is 4096.
    uint8_t* s = Sector(lba);
    s[0] = 0xEB, s[1] = 0x3C, s[2] = 0x90;
    s[11] = 0, s[12] = 2;  // 512 bytes a sector
    s[13] = 4, s[14] = 1, s[16] = 2, s[17] = 0, s[18] = 2;
    s[19] = 0, s[20] = 0x10;  // 4096 sectors
    s[21] = 0xF8, s[22] = 16;
    Sign(lba);
  }
  // The reader keeps a pointer to this Disk, so it must not outlive it. A sector past the end
  // gives false and leaves the buffer alone: with 100 sectors, 99 can be read and 100 cannot.
  SectorReader Reader() const {
    return [this](uint64_t lba, uint8_t* out) {
      if ((lba + 1) * kSectorBytes > bytes.size()) return false;
      std::memcpy(out, bytes.data() + lba * kSectorBytes, kSectorBytes);
      return true;
    };
  }
};

// One primary Linux partition, an extended one with a Linux logical
// partition (5) and a FAT16 one (6).
Disk Logical() {
  Disk d(20000);
  d.Entry(0, 0, 0x83, 100, 100);
  d.Entry(0, 1, 0x05, 1000, 10000);
  // Inside an extended partition slot 0 counts from the sector that holds the table, but slot 1,
  // the link, counts from the start of the extended partition. Hence 1000 + 10 here, 1000 + 2000
  // for the link, and 3000 + 100 for partition 6.
  d.Entry(1000, 0, 0x83, 10, 100);     // 5 at 1010
  d.Entry(1000, 1, 0x05, 2000, 3000);  // the next EBR at 3000
  d.Entry(3000, 0, 0x06, 100, 4096);   // 6 at 3100
  d.Fat(3100);
  return d;
}

TEST(PartitionTable, EachDiskGivesItsVolumeOrSaysWhatIsWrong) {
  struct Case {
    const char* what;
    Disk disk;
    // 0 asks for the first FAT volume, be it the whole disk or a partition; another value asks for
    // that partition number.
    int wanted;
    std::string problem;  // empty: found at `first`
    uint64_t first = 0;
    // Stays 0 for a volume that starts at sector 0 with no table before it.
    int number = 0;
  };
  Disk floppy(4096);
  floppy.Fat(0);
  Disk loop = Logical();
  // Start 0 is relative to the extended partition, so the link leads to sector 1000 again. The
  // good FAT partition 6 does not save this disk: the broken chain is reported even so.
  loop.Entry(3000, 1, 0x05, 0, 10);  // the chain back to its start
  Disk outside = Logical();
  // 19000 + 5000 is 24000, past the 20000 sectors of the disk. Slot 2 is partition 3.
  outside.Entry(0, 2, 0x06, 19000, 5000);
  Disk logical_outside = Logical();
  // It ends at 3100 + 9000 = 12100. That is still on the disk, but past the extended partition's
  // end at 11000, so only a check against the extended partition finds it.
  logical_outside.Entry(3000, 0, 0x06, 100, 9000);
  Disk gpt(100);
  gpt.Entry(0, 0, 0xEE, 1, 99);
  Disk link_outside = Logical();
  // The link leads to 1000 + 50000 = 51000, beyond the last sector.
  link_outside.Entry(3000, 1, 0x05, 50000, 10);
  Disk no_fat(100);
  no_fat.Entry(0, 0, 0x83, 10, 50);
  const Case cases[] = {
      {"a floppy-style image", floppy, 0, "", 0, 0},
      {"a floppy-style image with a partition asked for", floppy, 1, "it has no partition table"},
      {"the first FAT partition: a logical one", Logical(), 0, "", 3100, 6},
      {"a partition by number, of any type", Logical(), 5, "", 1010, 5},
      {"the extended partition", Logical(), 2, "is an extended partition"},
      {"a partition that is not there", Logical(), 3, "it has no partition 3"},
      {"no signature", Disk(100), 0, "it has no partition table"},
      {"an empty disk", Disk(0), 0, "it is empty"},
      {"a chain of logical partitions in a loop", loop, 0, "does not end"},
      {"a primary partition past the end", outside, 0, "partition 3 lies outside the image"},
      {"a logical partition past its extended one", logical_outside, 0,
       "partition 6 lies outside its extended partition"},
      {"a chain that leads past the end", link_outside, 0, "leads outside the image"},
      {"a GPT disk", gpt, 0, "GPT partition table"},
      {"no FAT partition", no_fat, 0, "none of its partitions is a FAT partition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VolumePlace place;
    const std::string problem =
        FindVolume(c.disk.Reader(), c.disk.bytes.size() / kSectorBytes, c.wanted, &place);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(place.first, c.first);
      EXPECT_EQ(place.partition, c.number);
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

// Builds a VHD footer with the disk type in the last byte of a big-endian field. The checksum is
// the complement of the sum of the bytes, taken while its own field at 64 is still zero, so it
// must be filled in last. For type 2 the sum is 861 + 2 = 863 (0x35F), stored as FF FF FC A0.
std::string VhdFooter(uint32_t type, bool good_sum = true) {
  std::string f(512, '\0');
  f.replace(0, 8, "conectix");
  f[63] = static_cast<char>(type);
  uint32_t sum = 0;
  for (unsigned char c : f) sum += c;
  sum = ~sum + (good_sum ? 0 : 1);
  for (int i = 0; i < 4; ++i) f[64 + i] = static_cast<char>(sum >> (24 - 8 * i));
  return f;
}

TEST(ImageFormat, RawAndFixedVhdAreReadAndOtherContainersRefused) {
  struct Case {
    const char* what;
    std::string head, tail;
    ImageFormat::Kind kind;
    // A fixed VHD ends in its 512-byte footer, which is no part of the disk, so 1048576 bytes of
    // file hold 1048064 of disk.
    uint64_t disk_bytes;
    std::string said;
  };
  std::string vdi(512, '\0');
  // The VDI signature stands at offset 64, not at the start as with the other refused formats
  // here.
  vdi.replace(64, 4, std::string("\x7f\x10\xda\xbe", 4));
  const std::string zeros(512, '\0');
  // The qcow2 head is given its length because it contains NUL bytes, at the first of which a
  // plain literal would end.
  const Case cases[] = {
      {"raw", zeros, zeros, ImageFormat::Kind::kRaw, 1 << 20, ""},
      {"fixed VHD", zeros, VhdFooter(2), ImageFormat::Kind::kFixedVhd, (1 << 20) - 512, ""},
      {"a footer whose checksum fails is raw data", zeros, VhdFooter(2, false),
       ImageFormat::Kind::kRaw, 1 << 20, ""},
      {"dynamic VHD", VhdFooter(3), VhdFooter(3), ImageFormat::Kind::kRefused, 0,
       "is a dynamic VHD image"},
      {"differencing VHD", VhdFooter(4), VhdFooter(4), ImageFormat::Kind::kRefused, 0,
       "is a differencing VHD image"},
      {"qcow2", std::string("QFI\xfb\0\0\0\3", 8), zeros, ImageFormat::Kind::kRefused, 0,
       "is a qcow image"},
      {"VDI", vdi, zeros, ImageFormat::Kind::kRefused, 0, "VirtualBox VDI"},
      {"VMDK", "KDMV", zeros, ImageFormat::Kind::kRefused, 0, "VMDK"},
      {"VHDX", "vhdxfile", zeros, ImageFormat::Kind::kRefused, 0, "VHDX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file size is passed separately, so head and tail can stay short samples of a 1 MiB
    // image.
    ImageFormat f = DetectFormat(c.head, c.tail, 1 << 20, "d.img");
    EXPECT_EQ(f.kind, c.kind);
    if (c.kind == ImageFormat::Kind::kRefused) {
      EXPECT_NE(f.refusal.find(c.said), std::string::npos) << f.refusal;
      EXPECT_NE(f.refusal.find("qemu-img convert -O raw d.img"), std::string::npos) << f.refusal;
    } else {
      EXPECT_EQ(f.disk_bytes, c.disk_bytes);
    }
  }
}

TEST(ShortNames, DosNamesStayAndOthersGetDistinctAliases) {
  for (const char* name : {"AUTOEXEC.BAT", "autoexec.bat", "vor-temp.tmp", "A", "PRMPT.BAT"})
    EXPECT_EQ(ShortName(name), name);
  // Both names share their first five letters and the extension .VOR, so only the two characters
  // after the tilde can tell the aliases apart.
  const std::string bat = ShortName("AUTOEXEC.BAT.vor-lock");
  const std::string bak = ShortName("AUTOEXEC.BAK.vor-lock");
  EXPECT_EQ(bat.substr(0, 6), "AUTOE~");
  EXPECT_EQ(bat.substr(8), ".VOR");
  EXPECT_EQ(bat, ShortName(bat)) << "an alias is a DOS name";
  EXPECT_NE(bat, bak);
  EXPECT_EQ(bat, ShortName("AUTOEXEC.BAT.vor-lock")) << "the same on every run";
}

// An image made by mkfs.fat, mounted as drive C.
class OnImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v mkfs.fat >/dev/null && command -v mdir >/dev/null") != 0)
      GTEST_SKIP() << "mkfs.fat and mtools are not installed";
    path_ = dir_ / "floppy.img";
    // The size counts blocks of 1024 bytes, which makes a 1.44 MB floppy.
    ASSERT_EQ(std::system(("mkfs.fat -C '" + path_ + "' 1440 >/dev/null").c_str()), 0);
    ASSERT_EQ(AddDrive("C=" + path_, drives_, fs_), "");
    // Root can be dereferenced because the assertion above leaves SetUp when the drive was not
    // added.
    root_ = *drives_.Root('C');
  }
  void TearDown() override {
    // The clock is not part of the fixture, so one set by a test would carry over into the next.
    SetClock([] { return std::time(nullptr); });
  }
  // Lists the image's root directory with mtools, which reads the image file itself: a check that
  // does not go through the file system under test.
  std::string Mdir() {
    std::string out;
    FILE* p = popen(("mdir -i '" + path_ + "' ::").c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
  }
  // Returns 0 or the first error. O_EXCL makes an existing name an error, and the file is closed
  // even when the write failed, with the write's error taking precedence.
  int Create(const std::string& name, const std::string& bytes) {
    int fd;
    if (int err = fs_.Open(root_ + "/" + name, O_WRONLY | O_CREAT | O_EXCL, 0666, &fd)) return err;
    std::size_t put = 0;
    int err = fs_.Write(fd, bytes.data(), bytes.size(), &put);
    int closed = fs_.Close(fd);
    return err ? err : closed;
  }

  testing::TempDir dir_;
  std::string path_, root_;
  // Declared before fs_, which is built on it and must be destroyed first.
  dosfs::HostFileSystem host_;
  ImageFileSystem fs_{host_};
  dosfs::Drives drives_;
};

TEST_F(OnImage, AnImageIsOneDriveOnly) {
  EXPECT_NE(AddDrive("D=" + path_, drives_, fs_).find("is a drive already"), std::string::npos);
  EXPECT_FALSE(drives_.Root('D'));
}

TEST_F(OnImage, ANewFileGetsTheDateAndTimeAsDosStoresThem) {
  SetClock([] {
    struct tm t = {};
    // Months count from 0, so 2 is March. The time is local, and tm_isdst = -1 lets mktime work
    // out whether summer time applies.
    t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7;
    t.tm_sec = 36, t.tm_isdst = -1;
    return mktime(&t);
  });
  ASSERT_EQ(Create("NEW.BAT", "echo new\r\n"), 0);
  const std::string listing = Mdir();
  // The 10 is the file's size: eight characters and CR LF.
  EXPECT_NE(listing.find("NEW      BAT        10 2024-03-05  14:07"), std::string::npos) << listing;
}

TEST_F(OnImage, AnImageLockedByAnotherOpenFileIsNotWritten) {
  // A second open of the image, with a read lock on two bytes, as QEMU
  // takes them.
  const int other = open(path_.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // Zeroing the struct matters: l_pid must be 0 for an F_OFD_SETLK call.
  struct flock lk = {};
  lk.l_type = F_RDLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 100;
  lk.l_len = 2;
  // An OFD lock belongs to the open file, not the process, so it can stand for another program's
  // lock although this test holds it itself.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lk), 0);
  EXPECT_EQ(Create("NEW.BAT", "x"), EBUSY);
  ASSERT_EQ(fs_.problems().size(), 1u);
  EXPECT_NE(fs_.problems()[0].find("is in use by another process (it holds a lock on the image)"),
            std::string::npos)
      << fs_.problems()[0];
  // The refusal must come before anything reaches the image, so the directory shows no trace of
  // the file.
  EXPECT_EQ(Mdir().find("NEW"), std::string::npos);
  close(other);
}

TEST_F(OnImage, OnceWrittenTheImageIsLockedAgainstOthers) {
  // The lock is expected to outlast the call: the file is already closed again when the second
  // open tries for it.
  ASSERT_EQ(Create("NEW.BAT", "x"), 0);
  const int other = open(path_.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock lk = {};
  lk.l_type = F_RDLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 100;
  lk.l_len = 2;
  // F_OFD_SETLK fails at once instead of waiting. As even a read lock is turned down, the one held
  // on these bytes must be exclusive.
  EXPECT_NE(fcntl(other, F_OFD_SETLK, &lk), 0) << "an emulator could start on it";
  close(other);
}

}  // namespace
}  // namespace vorlindex::fatimage
