// Disk images as drives, with the real binary run headless on images that
// Debian's tools made: every kind is updated as a directory drive is, reads
// back with mtools and passes fsck.fat -n, keeps its size and times; what
// is not a usable image is refused with a line that says why; an image that
// another process has open is not written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "disk_images.h"
#include "headless_files.h"
#include "headless_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using files::Slurp;
using files::Spit;
using files::Workspace;
using images::Image;
using images::Kind;

const std::string kOld = "@echo off\r\nprompt $p$g\r\npath c:\\dos\r\nPROMPT $n$g\r\nver\r\n";

class ImageDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!images::HaveTools(&why)) GTEST_SKIP() << why;
    cwd_ = space_.path() + "/cur";
    fs::create_directories(cwd_);
  }
  Image Make(Kind k, const std::string& name = "disk.img") {
    std::string why;
    Image img = images::Make(k, space_.path() + "/" + name, &why);
    EXPECT_FALSE(img.path.empty()) << why;
    return img;
  }
  HeadlessRun::Options Run(const std::string& drive, const std::string& keys = "3cQyC",
                           std::vector<std::string> more = {}) {
    HeadlessRun::Options o{
        .dir = cwd_, .args = {"--no-history", "--drive", "C=" + drive}, .keys = keys};
    o.args.insert(o.args.end(), more.begin(), more.end());
    return o;
  }
  // What the same keys make of the same AUTOEXEC.BAT on a directory drive.
  std::string OnDirectory(const std::string& old, std::vector<std::string> more = {}) {
    const std::string dir = space_.path() + "/dir" + std::to_string(++dirs_);
    fs::create_directories(dir + "/c");
    fs::create_directories(dir + "/cur");
    Spit(dir + "/c/AUTOEXEC.BAT", old);
    HeadlessRun::Options o{.dir = dir + "/cur",
                           .args = {"--no-history", "--drive", "C=" + dir + "/c"},
                           .keys = "3cQyC"};
    o.args.insert(o.args.end(), more.begin(), more.end());
    HeadlessRun run(o);
    run.Wait();
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe() << run.Err();
    return Slurp(dir + "/c/AUTOEXEC.BAT");
  }

  Workspace space_;
  std::string cwd_;
  int dirs_ = 0;
};

std::string Today() {
  char buf[16];
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  strftime(buf, sizeof buf, "%Y-%m-%d", &t);
  return buf;
}

TEST_F(ImageDrive, EveryKindIsUpdatedAsADirectoryDriveIs) {
  const std::string expected = OnDirectory(kOld);
  for (Kind k : {Kind::kFloppy12, Kind::kPartition16, Kind::kPartition32, Kind::kLogical16,
                 Kind::kFixedVhd16}) {
    SCOPED_TRACE(images::KindName(k));
    Image img = Make(k, std::string("k") + std::to_string(static_cast<int>(k)) + ".img");
    if (img.path.empty()) continue;
    ASSERT_EQ(img.Put("AUTOEXEC.BAT", kOld), 0);
    struct stat before;
    ASSERT_EQ(stat(img.path.c_str(), &before), 0);

    HeadlessRun preview(Run(img.drive, "", {"--preview", "C:"}));
    preview.Wait();
    EXPECT_TRUE(preview.ExitedWith(0)) << preview.Describe() << preview.Err();

    const std::string day_before = Today();  // the run may pass midnight
    HeadlessRun run(Run(img.drive));
    run.Wait();
    ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << run.Err();
    EXPECT_EQ(img.Get("AUTOEXEC.BAT"), expected);
    EXPECT_EQ(img.Listing(), "::/AUTOEXEC.BAT\n");
    std::string report;
    EXPECT_EQ(img.Check(&report), 0) << report;
    std::string dir;
    images::Shell("mdir -i " + img.Mtools() + " ::AUTOEXEC.BAT", &dir);
    EXPECT_TRUE(dir.find(day_before) != std::string::npos || dir.find(Today()) != std::string::npos)
        << "the DOS date written: " << dir;

    // The image as it was but for the sectors written: its size, its times,
    // and its holes.
    struct stat after;
    ASSERT_EQ(stat(img.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_LE((after.st_blocks - before.st_blocks) * 512, 64 * 1024) << "holes were filled";

    // --from reads the image; a second run drops the first one's block.
    HeadlessRun again(Run(img.drive, "QyC", {"--from", "C:"}));
    again.Wait();
    EXPECT_TRUE(again.ExitedWith(0)) << again.Describe() << again.Err();
    EXPECT_EQ(img.Get("AUTOEXEC.BAT").substr(0, 100), expected.substr(0, 100));
    EXPECT_EQ(img.Check(&report), 0) << report;
  }
}

// A DOSBox configuration's imgmount line maps its drive to the image: the
// update writes the configuration and the AUTOEXEC.BAT inside the image.
TEST_F(ImageDrive, AnImgmountLineOfADosboxConfiguration) {
  const std::string expected = OnDirectory(kOld);
  Image img = Make(Kind::kPartition16);
  ASSERT_FALSE(img.path.empty());
  ASSERT_EQ(img.Put("AUTOEXEC.BAT", kOld), 0);
  Spit(cwd_ + "/dosbox.conf", "[autoexec]\nimgmount c \"" + img.path + "\" -t hdd\n");
  HeadlessRun run({.dir = cwd_, .args = {"--no-history", "--dosbox"}, .keys = "3cQyC"});
  run.Wait();
  ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << run.Err();
  EXPECT_EQ(img.Get("AUTOEXEC.BAT"), expected);
  EXPECT_NE(Slurp(cwd_ + "/dosbox.conf").find("SET PROMPT="), std::string::npos);
  EXPECT_NE(run.Err().find("drive C: the disk image " + img.path), std::string::npos) << run.Err();
  std::string report;
  EXPECT_EQ(img.Check(&report), 0) << report;
}

TEST_F(ImageDrive, ABackupAndANewFileOnAnImage) {
  Image img = Make(Kind::kPartition16);
  ASSERT_FALSE(img.path.empty());
  // No AUTOEXEC.BAT yet: one is made, as on a directory.
  HeadlessRun first(Run(img.drive));
  first.Wait();
  ASSERT_TRUE(first.ExitedWith(0)) << first.Describe() << first.Err();
  const std::string made = img.Get("AUTOEXEC.BAT");
  EXPECT_NE(made.find("rem New autoexec.bat file created by"), std::string::npos) << made;
  HeadlessRun second(Run(img.drive, "3cQyC", {"--backup"}));
  second.Wait();
  ASSERT_TRUE(second.ExitedWith(0)) << second.Describe() << second.Err();
  EXPECT_EQ(img.Get("AUTOEXEC.BAK"), made);
  EXPECT_EQ(img.Listing(), "::/AUTOEXEC.BAK\n::/AUTOEXEC.BAT\n");
  std::string report;
  EXPECT_EQ(img.Check(&report), 0) << report;
}

// The look at the lines below the new block follows them into the batch
// files they run on the image, as on a directory.
TEST_F(ImageDrive, TheLinesBelowTheBlockAreFollowedIntoTheImagesBatchFiles) {
  Image img = Make(Kind::kPartition32);
  ASSERT_FALSE(img.path.empty());
  ASSERT_EQ(images::Shell("mmd -i " + img.Mtools() + " ::DOS"), 0);
  ASSERT_EQ(img.Put("DOS/SETP.BAT", "prompt $n$g\r\n"), 0);
  ASSERT_EQ(img.Put("AUTOEXEC.BAT", "@echo off\r\ncall c:\\dos\\setp.bat\r\n"), 0);
  HeadlessRun run(Run(img.drive));
  run.Wait();
  ASSERT_TRUE(run.ExitedWith(0)) << run.Describe() << run.Err();
  EXPECT_NE(run.Err().find("which sets the prompt again on its line 1: \"prompt $n$g\""),
            std::string::npos)
      << run.Err();
}

TEST_F(ImageDrive, AReadOnlyFileOrImageIsError5) {
  Image img = Make(Kind::kPartition16);
  ASSERT_FALSE(img.path.empty());
  ASSERT_EQ(img.Put("AUTOEXEC.BAT", kOld), 0);
  ASSERT_EQ(images::Shell("mattrib -i " + img.Mtools() + " +r ::AUTOEXEC.BAT"), 0);
  const std::string bytes = Slurp(img.path);
  HeadlessRun run(Run(img.drive));
  run.Wait();
  EXPECT_TRUE(run.ExitedWith(1)) << run.Describe();
  EXPECT_EQ(run.Out().substr(0, 8), "Error:5\n") << run.Out();
  EXPECT_TRUE(Slurp(img.path) == bytes) << "the image changed";

  // The image file itself not writable (immutable, which binds root too).
  ASSERT_EQ(images::Shell("mattrib -i " + img.Mtools() + " -r ::AUTOEXEC.BAT"), 0);
  if (images::Shell("chattr +i '" + img.path + "'") != 0)
    GTEST_SKIP() << "no immutable files on this file system";
  const std::string kept = Slurp(img.path);
  HeadlessRun locked(Run(img.drive));
  locked.Wait();
  images::Shell("chattr -i '" + img.path + "'");
  EXPECT_TRUE(locked.ExitedWith(1)) << locked.Describe();
  EXPECT_EQ(locked.Out().substr(0, 8), "Error:5\n") << locked.Out();
  EXPECT_TRUE(Slurp(img.path) == kept) << "the image changed";
}

// Images that cannot be used: a message for each, never a crash; the image
// stays as it was.
TEST_F(ImageDrive, WhatIsNoUsableImageIsRefusedWithWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string drive_suffix;
    std::string said;
  };
  std::string qcow = "QFI\xfb";
  qcow.resize(4096, '\0');
  std::string vdi(4096, '\0');
  vdi.replace(0, 40, "<<< Oracle VM VirtualBox Disk Image >>>\n");
  vdi.replace(64, 4, std::string("\x7f\x10\xda\xbe", 4));
  std::string mbr(1 << 20, '\0');
  mbr[510] = '\x55', mbr[511] = '\xaa';
  std::string beyond = mbr;  // a partition past the end of the image
  beyond[446 + 4] = 6;
  beyond[446 + 8] = 0, beyond[446 + 9] = 8;     // start 2048
  beyond[446 + 12] = 0, beyond[446 + 13] = 16;  // 4096 sectors
  std::string gpt = mbr;
  gpt[446 + 4] = '\xee';
  gpt[446 + 8] = 1, gpt[446 + 12] = '\xff';
  std::string no_fat = mbr;  // a FAT16 partition holding zeros
  no_fat[446 + 4] = 6;
  no_fat[446 + 8] = 8, no_fat[446 + 12] = 64;
  const Case cases[] = {
      {"a qcow2 image", qcow, "", "is a qcow image, which is not read here"},
      {"a VDI image", vdi, "", "is a VirtualBox VDI image"},
      {"an empty file", "", "", "it is empty"},
      {"no partition table", std::string(4096, 'x'), "", "it has no partition table"},
      {"a partition past the end", beyond, "", "partition 1 lies outside the image"},
      {"a GPT disk", gpt, "", "GPT partition table"},
      {"a partition without a file system", no_fat, "", "partition 1: it holds no FAT"},
      {"a partition that is not there", no_fat, "@3", "it has no partition 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = space_.path() + "/bad.img";
    Spit(path, c.bytes);
    HeadlessRun run(Run(path + c.drive_suffix));
    run.Wait();
    EXPECT_TRUE(run.ExitedWith(2)) << run.Describe();
    EXPECT_NE(run.Err().find(c.said), std::string::npos) << run.Err();
    EXPECT_TRUE(Slurp(path) == c.bytes) << "the image changed";
  }
}

TEST_F(ImageDrive, ADynamicVhdIsRefusedWithTheConversion) {
  Image img = Make(Kind::kPartition16);
  ASSERT_FALSE(img.path.empty());
  images::AppendVhdFooter(img.path, 24ull << 20);
  std::string bytes = Slurp(img.path);
  // The same footer with the dynamic type, and as the copy at the start.
  std::string footer = bytes.substr(bytes.size() - 512);
  images::Put32(footer, 60, 3);
  images::Put32(footer, 64, 0);
  uint32_t sum = 0;
  for (unsigned char ch : footer) sum += ch;
  images::Put32(footer, 64, ~sum);
  Spit(img.path, footer + bytes.substr(512, bytes.size() - 1024) + footer);
  HeadlessRun run(Run(img.path));
  run.Wait();
  EXPECT_TRUE(run.ExitedWith(2)) << run.Describe();
  EXPECT_NE(run.Err().find("is a dynamic VHD image"), std::string::npos) << run.Err();
  EXPECT_NE(run.Err().find("qemu-img convert -O raw"), std::string::npos) << run.Err();
}

// A process that holds the image open until told, named as an emulator;
// `lock` takes an OFD read lock on two bytes of it, as QEMU does.
class Holder {
 public:
  Holder(const std::string& path, bool lock) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      prctl(PR_SET_NAME, lock ? "fake-qemu" : "fake-86box");
      const int fd = open(path.c_str(), O_RDWR);
      if (lock) {
        struct flock lk = {};
        lk.l_type = F_RDLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 100;
        lk.l_len = 2;
        if (fcntl(fd, F_OFD_SETLK, &lk) != 0) _exit(1);
      }
      char c = fd >= 0 ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(1);
      if (read(release_[0], &c, 1) < 0) _exit(1);  // until the end of the test
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char c = 0;
    ok_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~Holder() {
    close(release_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return ok_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool ok_ = false;
};

TEST_F(ImageDrive, AnImageInUseByAnEmulatorIsNotWritten) {
  Image img = Make(Kind::kPartition16);
  ASSERT_FALSE(img.path.empty());
  ASSERT_EQ(img.Put("AUTOEXEC.BAT", kOld), 0);
  for (bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "holding an OFD lock" : "holding it open");
    const std::string bytes = Slurp(img.path);
    Holder holder(img.path, lock);
    ASSERT_TRUE(holder.ok());
    HeadlessRun run(Run(img.drive));
    run.Wait();
    EXPECT_TRUE(run.ExitedWith(1)) << run.Describe();
    const std::string name = std::string(lock ? "fake-qemu" : "fake-86box") + " (process " +
                             std::to_string(holder.pid()) + ")";
    EXPECT_NE(run.Err().find("is in use by " + name), std::string::npos) << run.Err();
    EXPECT_TRUE(Slurp(img.path) == bytes) << "the image changed";
    // Reading it is another matter.
    HeadlessRun preview(Run(img.drive, "", {"--preview", "C:"}));
    preview.Wait();
    EXPECT_TRUE(preview.ExitedWith(0)) << preview.Describe() << preview.Err();
  }
}

}  // namespace
}  // namespace e2e
