// The real binary on a real faulty file system: a FUSE mount (faulty_fuse)
// that stores some bytes of the new AUTOEXEC.BAT wrongly. The update reads
// the new file back whole and does not put it in place, with the current
// directory on the same file system (the kernel may copy the lines) and on
// another one (the lines go through the program). Skipped where the
// machine has no FUSE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "faulty_mount.h"
#include "headless_files.h"
#include "headless_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using files::Names;
using files::Slurp;
using files::Spit;

const std::string kBlock = "Echo off\r\necho Vorlindex ver. " VORLINDEX_VERSION
                           ", Installing new prompt..\r\nPrompt $e[0m$e[0;1m\r\nEcho on\r\n";

struct FuseCase {
  const char* name;
  std::vector<std::string> faults;
  bool same_file_system;  // the current directory on the mount too
};

void PrintTo(const FuseCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultyFuse : public ::testing::TestWithParam<FuseCase> {};

TEST_P(FaultyFuse, TheNewAutoexecIsReadBackWhole) {
  const FuseCase& c = GetParam();
  std::string why;
  if (!FuseHere(&why)) GTEST_SKIP() << why;
  files::Workspace space;
  const std::string backing = space.path() + "/backing", mount = space.path() + "/mnt";
  for (const std::string& d : {backing + "/c", backing + "/cwd", mount, space.path() + "/cwd"})
    fs::create_directories(d);
  std::string old;
  for (int i = 0; old.size() < 90'000; ++i) old += "SET V" + std::to_string(i) + "=a line\r\n";
  Spit(backing + "/c/AUTOEXEC.BAT", old);

  FaultyMount fuse(backing, mount, c.faults);
  if (!fuse.mounted()) GTEST_SKIP() << "cannot mount FUSE here: " << fuse.why();
  HeadlessRun run({.dir = c.same_file_system ? mount + "/cwd" : space.path() + "/cwd",
                   .args = {"--drive", "C=" + mount + "/c"}});
  ASSERT_TRUE(run.started()) << run.error();
  run.Wait();
  if (c.faults.empty()) {
    EXPECT_TRUE(run.ExitedWith(0)) << run.Describe() << run.Err();
    EXPECT_TRUE(Slurp(backing + "/c/AUTOEXEC.BAT") == kBlock + old);
  } else {
    EXPECT_TRUE(run.ExitedWith(1)) << run.Describe() << run.Err();
    EXPECT_NE(run.Err().find("error 154: the new content of C:\\AUTOEXEC.BAT read back other "
                             "than it was written"),
              std::string::npos)
        << run.Err();
    EXPECT_TRUE(Slurp(backing + "/c/AUTOEXEC.BAT") == old);
  }
  EXPECT_EQ(Names(backing + "/c"), std::vector<std::string>{"AUTOEXEC.BAT"});
}

INSTANTIATE_TEST_SUITE_P(
    RealFaults, FaultyFuse,
    ::testing::Values(
        FuseCase{"SoundDriveSameFileSystem", {}, true},
        FuseCase{"SoundDriveOtherFileSystem", {}, false},
        FuseCase{"ZerosInTheBlockSameFileSystem", {"--file=.vor-lock", "--zero=20:60"}, true},
        FuseCase{"ZerosInTheBlockOtherFileSystem", {"--file=.vor-lock", "--zero=20:60"}, false},
        FuseCase{
            "ZerosPast70000SameFileSystem", {"--file=.vor-lock", "--zero=70000:100000000"}, true},
        FuseCase{
            "ZerosPast70000OtherFileSystem", {"--file=.vor-lock", "--zero=70000:100000000"}, false},
        FuseCase{"NothingPast70000SameFileSystem", {"--file=.vor-lock", "--keep=70000"}, true},
        FuseCase{"NothingPast70000OtherFileSystem", {"--file=.vor-lock", "--keep=70000"}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace e2e
