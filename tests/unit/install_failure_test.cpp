// Failures during the installation: the exit handler's report and status,
// and AUTOEXEC.BAT whole afterwards. Real failures where the machine lets us
// cause them, injected ones behind the file-system interface for the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "install_faulty_fs.h"
#include "install_session.h"

namespace vorlindex {
namespace {

using testing::Exists;
using testing::FaultyFileSystem;
using testing::InstallSession;
using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;
namespace fs = std::filesystem;

using Op = FaultyFileSystem::Op;

const std::string kOld = "@echo off\r\nprompt $p$g\r\npath c:\\dos\r\n";

// The handler's report of run-time error n on a cleared screen.
void ExpectErrorScreen(const InstallSession& s, int n) {
  EXPECT_EQ(s.Row(1), "Error:" + std::to_string(n));
  EXPECT_EQ(s.screen.At(1, 1).attr, 0x0C);
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << "row " << row;
}

// Keys that name no drive: the update ends with 103 before any file is
// touched.
TEST(InstallFailure, DriveKeyThatNamesNoDriveGives103) {
  const std::pair<std::string, std::string> keys[] = {
      {"D", "no drive D: is mapped (use --drive D=DIR)\n"},
      {"z", "no drive Z: is mapped (use --drive Z=DIR)\n"},
      {"1", "'1' is not a drive letter (type a mapped drive letter)\n"},
      {"\r", "the key typed is not a letter (type a mapped drive letter)\n"},
      {std::string("\0;", 2), "the key typed is not a letter (type a mapped drive letter)\n"},
  };
  for (const auto& [key, line] : keys) {
    SCOPED_TRACE("key byte " + std::to_string(static_cast<unsigned char>(key[0])));
    InstallSession s;
    s.SetAutoexec(kOld);
    const int fds = testing::OpenFdCount();
    EXPECT_EQ(s.Run("Qy" + key), 1);
    EXPECT_EQ(testing::OpenFdCount(), fds);
    ExpectErrorScreen(s, 103);
    EXPECT_EQ(s.ErrorLine(), "vorlindex: error 103: " + line);
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_TRUE(Names(s.cwd).empty());
  }
}

TEST(InstallFailure, DriveDirectoryRemovedGives103) {
  InstallSession s;
  ASSERT_EQ(s.drives.Add("C=" + s.drive), "");
  fs::remove(s.drive);
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, 103);
  EXPECT_EQ(s.ErrorLine(),
            "vorlindex: error 103: C:\\AUTOEXEC.BAT could be neither opened nor "
            "created in " +
                s.drive +
                " (check that the directory exists and is writable, and the "
                "file readable)\n");
  EXPECT_FALSE(Exists(s.drive));
  EXPECT_TRUE(Names(s.cwd).empty());
}

// Error 3 is reported at the cursor inside the dialog's window, nothing is
// cleared, and the status is 1.
TEST(InstallFailure, CurrentDirectoryGoneGivesPathErrorWithStatusOne) {
  InstallSession update;
  update.SetAutoexec(kOld);
  fs::remove(update.cwd);
  EXPECT_EQ(update.Run("QyC"), 1);
  EXPECT_EQ(update.Row(7), "Please wait...Error in path specification!");
  EXPECT_EQ(update.screen.At(15, 7).attr, 0x0C);
  EXPECT_EQ(update.Row(1), "The drive you update your AUTOEXEC.BAT file on should be the");
  EXPECT_EQ(update.Autoexec(), kOld);
  EXPECT_EQ(update.ErrorLine(),
            "vorlindex: error 3: the path of vor-temp.tmp was not found (does the current "
            "directory still exist?)\n");

  InstallSession declined;
  fs::remove(declined.cwd);
  EXPECT_EQ(declined.Run("Qn"), 1);
  EXPECT_EQ(declined.Row(18), "Error in path specification!");
  EXPECT_EQ(testing::RowText(declined.screen, 23, 1, 16), "Current Prompt: ");
  EXPECT_NE(declined.ErrorLine().find("error 3: the path of PRMPT.BAT"), std::string::npos);
}

// Puts a directory, a FIFO or a link to a FIFO (made at fifo_elsewhere)
// where a regular file is expected.
void PlantNonRegular(std::string_view kind, const std::string& path,
                     const std::string& fifo_elsewhere) {
  if (kind == "directory") fs::create_directory(path);
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  }
  if (kind == "link to fifo") {
    ASSERT_EQ(mkfifo(fifo_elsewhere.c_str(), 0644), 0);
    fs::create_symlink(fifo_elsewhere, path);
  }
}

// A non-regular AUTOEXEC.BAT or PRMPT.BAT is refused, never opened as a
// stream (a FIFO would block the read or the create).
TEST(InstallFailure, NonRegularBatchFileGives5) {
  struct Case {
    const char* file;
    bool on_drive;  // AUTOEXEC.BAT on drive C, else PRMPT.BAT in the current directory
    const char* keys;
  };
  for (const Case& c : {Case{"AUTOEXEC.BAT", true, "QyC"}, Case{"PRMPT.BAT", false, "Qn"}}) {
    for (const char* kind : {"directory", "fifo", "link to fifo"}) {
      SCOPED_TRACE(std::string(c.file) + " as " + kind);
      InstallSession s;
      const std::string dir = c.on_drive ? s.drive : s.cwd;
      ASSERT_NO_FATAL_FAILURE(PlantNonRegular(kind, dir + "/" + c.file, s.scratch / "pipe"));
      const int fds = testing::OpenFdCount();
      EXPECT_EQ(s.Run(c.keys), 1);
      EXPECT_EQ(testing::OpenFdCount(), fds);
      ExpectErrorScreen(s, 5);
      EXPECT_EQ(Names(dir), std::set<std::string>{c.file});
    }
  }
}

// Whatever is planted as vor-temp.tmp is neither followed nor written
// through.
TEST(InstallFailure, PlantedTempFileGives5) {
  for (const char* kind : {"link", "directory", "fifo"}) {
    SCOPED_TRACE(kind);
    InstallSession s;
    s.SetAutoexec(kOld);
    const std::string temp = s.cwd + "/vor-temp.tmp";
    const std::string kindname = kind;
    WriteBytes(s.scratch / "victim", "victim");
    if (kindname == "link") fs::create_symlink(s.scratch / "victim", temp);
    if (kindname == "directory") fs::create_directory(temp);
    if (kindname == "fifo") {
      ASSERT_EQ(mkfifo(temp.c_str(), 0644), 0);
    }
    const int fds = testing::OpenFdCount();
    EXPECT_EQ(s.Run("QyC"), 1);
    EXPECT_EQ(testing::OpenFdCount(), fds);
    ExpectErrorScreen(s, 5);
    EXPECT_EQ(ReadBytes(s.scratch / "victim"), "victim");
    EXPECT_EQ(s.Autoexec(), kOld);
  }
}

// Clears the immutable flag again however the test ends.
class ImmutableGuard {
 public:
  explicit ImmutableGuard(std::string path) : path_(std::move(path)) {}
  ~ImmutableGuard() { testing::SetImmutable(path_, false); }
  int Set() { return testing::SetImmutable(path_, true); }

 private:
  std::string path_;
};

TEST(InstallFailure, ImmutableAutoexecIsNotReplaced) {
  InstallSession s;
  s.SetAutoexec(kOld);
  ImmutableGuard guard(s.drive + "/AUTOEXEC.BAT");
  if (int err = guard.Set()) GTEST_SKIP() << "chattr +i not possible here: " << std::strerror(err);
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, 5);
  EXPECT_EQ(s.Autoexec(), kOld);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
}

TEST(InstallFailure, ImmutableDriveDirectoryLeavesAutoexecWhole) {
  InstallSession s;
  s.SetAutoexec(kOld);
  ImmutableGuard guard(s.drive);
  if (int err = guard.Set()) GTEST_SKIP() << "chattr +i not possible here: " << std::strerror(err);
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, 5);
  EXPECT_EQ(s.Autoexec(), kOld);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
}

class InstallOnTmpfs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mount_.ok())
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mount_.error());
  }
  testing::TmpfsMount mount_{"size=64k,nr_inodes=64"};
};

TEST_F(InstallOnTmpfs, FullDiskDuringRewriteLeavesAutoexecWhole) {
  InstallSession s;
  s.MapC(mount_.path());
  std::string old;
  for (int i = 0; old.size() < 20000; ++i) old += "rem line " + std::to_string(i) + "\r\n";
  s.SetAutoexec(old);
  // Fill what is left of the disk.
  {
    std::FILE* f = std::fopen((mount_.path() + "/filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string chunk(512, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, 101);
  EXPECT_EQ(s.Autoexec(), old);
  EXPECT_EQ(Names(mount_.path()), (std::set<std::string>{"AUTOEXEC.BAT", "filler"}));
  // The temporary copy stays behind, holding every line.
  EXPECT_EQ(ReadBytes(s.cwd + "/vor-temp.tmp"), old);
}

// The copy and the drive on one disk with room for the copy alone: the new
// file, written beside the copy as it goes, gives its room back to the
// copy, which is then made whole; the rewrite then fills the disk, as it
// did before the new file was written beside it, and the old file stays.
// The copy is larger than what the new file's writer may fall behind by,
// so that the two meet the full disk together.
TEST(InstallFailure, RoomForTheCopyAloneGoesToTheCopy) {
  testing::TmpfsMount mount("size=16m");
  if (!mount.ok()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mount.error());
  InstallSession s;
  s.MapC(mount.path() + "/c");
  s.cwd = mount.path() + "/cur";
  ASSERT_EQ(mkdir(s.drive.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(s.cwd.c_str(), 0755), 0);
  std::string old;
  for (int i = 0; old.size() < (3 << 20); ++i) old += "rem line " + std::to_string(i) + "\r\n";
  s.SetAutoexec(old);
  // Room for the copy and a little more.
  const std::string filler = mount.path() + "/filler";
  {
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  struct stat st;
  ASSERT_EQ(stat(filler.c_str(), &st), 0);
  const off_t room = static_cast<off_t>(old.size()) + (256 << 10);
  ASSERT_GT(st.st_size, room);
  ASSERT_EQ(truncate(filler.c_str(), (st.st_size - room) / 4096 * 4096), 0);
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, 101);
  // (Compared whole, without a diff of megabytes.)
  EXPECT_TRUE(s.Autoexec() == old);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  // The copy stays behind, holding every line.
  const std::string copy = ReadBytes(s.cwd + "/vor-temp.tmp");
  EXPECT_EQ(copy.size(), old.size());
  EXPECT_TRUE(copy == old);
}

TEST_F(InstallOnTmpfs, ReadOnlyDriveGives150) {
  InstallSession s;
  s.MapC(mount_.path());
  s.SetAutoexec(kOld);
  if (int err = mount_.MakeReadOnly())
    GTEST_SKIP() << "cannot remount read-only: " << std::strerror(err);
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, 150);
  EXPECT_EQ(s.Autoexec(), kOld);
  EXPECT_NE(s.ErrorLine().find("error 150: C:\\AUTOEXEC.BAT is on a write-protected"),
            std::string::npos)
      << s.ErrorLine();
}

// With no AUTOEXEC.BAT to read there is no lock to take first: the file can
// be neither opened nor created, 103, as on DOS.
TEST_F(InstallOnTmpfs, ReadOnlyDriveWithoutAutoexecGives103) {
  InstallSession s;
  s.MapC(mount_.path());
  if (int err = mount_.MakeReadOnly())
    GTEST_SKIP() << "cannot remount read-only: " << std::strerror(err);
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, 103);
  EXPECT_TRUE(Names(mount_.path()).empty());
  EXPECT_TRUE(Names(s.cwd).empty());
}

TEST_F(InstallOnTmpfs, ReadOnlyCurrentDirectoryFailsPrmptWith150) {
  InstallSession s;
  s.cwd = mount_.path();
  if (int err = mount_.MakeReadOnly())
    GTEST_SKIP() << "cannot remount read-only: " << std::strerror(err);
  EXPECT_EQ(s.Run("Qn"), 1);
  ExpectErrorScreen(s, 150);
  EXPECT_TRUE(Names(mount_.path()).empty());
}

// vor-temp.tmp on a disk that fills up in the middle of the copy: written on
// the writer's thread (the host's disk) the update ends as it does with
// every write made at once (a disk in between that keeps no thread of its
// own): the same error, the same dots shown before it, the same lines left
// in the copy, the old file as it was.
TEST(InstallFailure, ACopyThatFillsItsDiskEndsAsWithWritesMadeAtOnce) {
  // Long lines, so that the dots up to the failure fit the window.
  std::string old;
  for (int i = 0; old.size() < (3 << 20); ++i)
    old +=
        (i % 7 == 0 ? "PROMPT $p$g" : "rem " + std::string(600, 'x') + std::to_string(i)) + "\r\n";
  struct Outcome {
    int status = 0;
    std::string dots;  // the last frame that shows dots: its rows 7 to 22
    std::string copy;
    std::string autoexec;
  };
  const auto run = [&](bool at_once) {
    Outcome out;
    testing::TmpfsMount mount("size=1m");
    if (!mount.ok()) return out;
    InstallSession s;
    s.cwd = mount.path();
    s.SetAutoexec(old);
    FaultyFileSystem in_between(s.host);
    if (at_once) s.fs = &in_between;
    out.status = s.Run("QyC");
    ExpectErrorScreen(s, 101);
    for (const console::Screen& frame : s.display.frames) {
      const std::string row = testing::RowTrimmed(frame, 7);
      if (row.rfind("Please wait...", 0) != 0) continue;
      out.dots.clear();
      for (int r = 7; r <= 22; ++r) out.dots += testing::RowTrimmed(frame, r);
    }
    out.copy = ReadBytes(s.cwd + "/vor-temp.tmp");
    out.autoexec = s.Autoexec();
    return out;
  };
  testing::TmpfsMount probe("size=1m");
  if (!probe.ok()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(probe.error());
  const Outcome through = run(false), at_once = run(true);
  EXPECT_EQ(through.status, 1);
  EXPECT_EQ(at_once.status, 1);
  EXPECT_EQ(through.dots, at_once.dots);
  EXPECT_GT(at_once.dots.size(), 200u);
  EXPECT_LT(at_once.dots.size(), 14u + 66 + 14 * 80);  // not scrolled
  EXPECT_EQ(through.copy.size(), at_once.copy.size());
  EXPECT_TRUE(through.copy == at_once.copy);
  EXPECT_TRUE(through.autoexec == old);
  EXPECT_TRUE(at_once.autoexec == old);
}

// RLIMIT_FSIZE small enough that the new AUTOEXEC.BAT, but not the
// temporary copy, goes over it.
TEST(InstallFailure, FileSizeLimitDuringRewriteLeavesAutoexecWhole) {
  InstallSession s;
  const std::string old = "rem one\r\nrem two\r\nrem three\r\n";
  s.SetAutoexec(old);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = old.size() + 20;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int status = s.Run("QyC");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(status, 1);
  ExpectErrorScreen(s, 101);
  EXPECT_EQ(s.Autoexec(), old);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
}

// The line's words where the old file stays because its mode or attributes
// could not go to the new one.
constexpr const char* kAttrsLost =
    "C:\\AUTOEXEC.BAT was left as it was: the mode, ACL or extended attributes for its new "
    "content could not be set";

struct InjectedCase {
  const char* name;
  Op op;
  const char* path_part;
  int err;
  int nth;
  int error;          // the number reported
  bool replaced;      // AUTOEXEC.BAT holds the new content afterwards
  const char* shown;  // part of the line on standard error: the file it names
  int open_flags = 0;
  int absent_flags = 0;
};

void PrintTo(const InjectedCase& c, std::ostream* os) {
  *os << c.name;
}

class InstallInjectedFault : public ::testing::TestWithParam<InjectedCase> {};

TEST_P(InstallInjectedFault, ReportsAndKeepsAutoexecWhole) {
  const InjectedCase& c = GetParam();
  InstallSession s;
  FaultyFileSystem faulty(s.host);
  faulty.FailOn(c.op, c.path_part, c.err, c.nth, c.open_flags, c.absent_flags);
  s.fs = &faulty;
  s.SetAutoexec(kOld);
  // An attribute to copy, where the disk has them.
  setxattr((s.drive + "/AUTOEXEC.BAT").c_str(), "user.vorlindex", "x", 1, 0);
  const int fds = testing::OpenFdCount();
  EXPECT_EQ(s.Run("QyC"), 1);
  EXPECT_EQ(testing::OpenFdCount(), fds) << "a descriptor was left open";
  ExpectErrorScreen(s, c.error);
  EXPECT_EQ(s.ErrorLine().rfind("vorlindex: error " + std::to_string(c.error) + ": ", 0), 0u)
      << s.ErrorLine();
  EXPECT_NE(s.ErrorLine().find(c.shown), std::string::npos) << s.ErrorLine();
  const std::string updated = testing::kAutoexecBlock + "@echo off\r\npath c:\\dos\r\n";
  EXPECT_EQ(s.Autoexec(), c.replaced ? updated : kOld);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
}

INSTANTIATE_TEST_SUITE_P(
    InstallFaults, InstallInjectedFault,
    ::testing::Values(
        // The first opening fails on an existing file: it is not emptied.
        InjectedCase{"OpenOfExistingFileFails", Op::kOpen, "AUTOEXEC.BAT", EIO, 1, 103, false,
                     "C:\\AUTOEXEC.BAT", 0, O_WRONLY | O_RDWR},
        // As root nothing refuses the open for writing; for other users a
        // read-only file does, and a rename would get round that.
        InjectedCase{"WriteRefusedForThisUser", Op::kOpen, "/c/AUTOEXEC.BAT", EACCES,
                     FaultyFileSystem::kEvery, 5, false, "C:\\AUTOEXEC.BAT", O_WRONLY},
        InjectedCase{"ReadFails", Op::kRead, "AUTOEXEC.BAT", EIO, 1, 162, false,
                     "C:\\AUTOEXEC.BAT"},
        InjectedCase{"TooManyOpenFiles", Op::kOpen, "vor-temp.tmp", EMFILE, 1, 4, false,
                     "too many files are open"},
        // The files are small: their one write comes at the close.
        InjectedCase{"TempCopyDiskFull", Op::kWrite, "vor-temp.tmp", ENOSPC, 1, 101, false,
                     "vor-temp.tmp"},
        InjectedCase{"RewriteDiskFull", Op::kWrite, ".vor-lock", ENOSPC, 1, 101, false,
                     "C:\\AUTOEXEC.BAT"},
        InjectedCase{"RewriteDeviceNotReady", Op::kWrite, ".vor-lock", ENXIO, 1, 152, false,
                     "C:\\AUTOEXEC.BAT"},
        InjectedCase{"ModeNotKept", Op::kChangeMode, ".vor-lock", EPERM, 1, 5, false, kAttrsLost},
        InjectedCase{"FlushToDiskFails", Op::kSync, ".vor-lock", EIO, 1, 162, false,
                     "C:\\AUTOEXEC.BAT"},
        InjectedCase{"RenameFails", Op::kRename, ".vor-lock", EIO, 1, 162, false,
                     "C:\\AUTOEXEC.BAT"},
        // Past the rename the new file stands; the error is still reported,
        // and says so. The lock file is held open until then.
        // The first close of the new file's is that of the fresh open that
        // reads it back.
        InjectedCase{"CloseFails", Op::kClose, ".vor-lock", EIO, 2, 162, true,
                     "C:\\AUTOEXEC.BAT was updated, but closing it failed then"},
        InjectedCase{"DirectorySyncFails", Op::kSyncDir, "/c", EIO, 1, 162, true,
                     "C:\\AUTOEXEC.BAT was updated, but its directory could not be synced"},
        InjectedCase{"TempDeleteFails", Op::kRemove, "vor-temp.tmp", EACCES, 1, 5, true,
                     "vor-temp.tmp"},
        InjectedCase{"TempLockFails", Op::kLock, "vor-temp.tmp", EIO, 1, 162, false,
                     "vor-temp.tmp"},
        // The fresh open that reads the copy back.
        InjectedCase{"TempReopenFails", Op::kOpen, "vor-temp.tmp", EIO, 1, 162, false,
                     "vor-temp.tmp", 0, O_WRONLY | O_RDWR | O_CREAT},
        InjectedCase{"ReplacementLockFails", Op::kLock, ".vor-lock", EIO, FaultyFileSystem::kEvery,
                     162, false, "C:\\AUTOEXEC.BAT"},
        // The attributes of the old file, or of none, or the new file
        // could be open to more people than the old one.
        InjectedCase{"AttributeSourceOpenFails", Op::kOpen, "/c/AUTOEXEC.BAT", EIO, 1, 162, false,
                     kAttrsLost, O_NOFOLLOW, O_WRONLY | O_RDWR | O_CREAT},
        InjectedCase{"AttributeListFails", Op::kListAttributes, "/c/AUTOEXEC.BAT", EIO, 1, 162,
                     false, kAttrsLost},
        InjectedCase{"AttributeListDenied", Op::kListAttributes, "/c/AUTOEXEC.BAT", EACCES, 1, 5,
                     false, kAttrsLost},
        InjectedCase{"AttributeReadFails", Op::kGetAttribute, "/c/AUTOEXEC.BAT", EIO, 1, 162, false,
                     kAttrsLost},
        InjectedCase{"AttributeWriteRefused", Op::kSetAttribute, ".vor-lock", EPERM, 1, 5, false,
                     kAttrsLost},
        InjectedCase{"AttributeWriteIoError", Op::kSetAttribute, ".vor-lock", EIO, 1, 162, false,
                     kAttrsLost},
        InjectedCase{"AttributeWriteDiskFull", Op::kSetAttribute, ".vor-lock", ENOSPC, 1, 101,
                     false, kAttrsLost}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A failure after the rename: AUTOEXEC.BAT is the new file, and the line says
// so (not that it could not be written); vor-temp.tmp has served and goes.
TEST(InstallFailure, AfterTheRenameTheLineSaysUpdatedAndTheCopyGoes) {
  struct Case {
    const char* name;
    Op op;
    const char* path_part;
    int err;
    const char* line;
  };
  for (Case c :
       {Case{"close, disk full", Op::kClose, ".vor-lock", ENOSPC,
             "vorlindex: error 101: C:\\AUTOEXEC.BAT was updated, but closing it failed then "
             "(free some space and run again)\n"},
        Case{"directory sync", Op::kSyncDir, "/c", EIO,
             "vorlindex: error 162: C:\\AUTOEXEC.BAT was updated, but its directory could not be "
             "synced to the disk then (check the disk; the system log may say more)\n"}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    FaultyFileSystem faulty(s.host);
    // The first close of the new file's is that of the fresh open that
    // reads it back.
    faulty.FailOn(c.op, c.path_part, c.err, c.op == Op::kClose ? 2 : 1);
    s.fs = &faulty;
    s.SetAutoexec(kOld);
    EXPECT_EQ(s.Run("QyC"), 1);
    EXPECT_EQ(s.ErrorLine(), c.line);
    EXPECT_EQ(s.Autoexec(), testing::kAutoexecBlock + "@echo off\r\npath c:\\dos\r\n");
    EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
    EXPECT_TRUE(Names(s.cwd).empty()) << "vor-temp.tmp was left";
  }
}

// The history tells the same as the line: the prompt was written.
TEST(InstallFailure, AfterTheRenameTheHistorySaysWritten) {
  InstallSession s;
  FaultyFileSystem faulty(s.host);
  faulty.FailOn(Op::kClose, ".vor-lock", EIO, 2);  // the first: the read-back's fresh open
  s.fs = &faulty;
  s.SetAutoexec(kOld);
  history::HistoryFile history_file(s.host, s.scratch / "state", "1");
  RunHistory history(history_file, "run", [] { return int64_t{1}; });
  s.history = &history;
  EXPECT_EQ(s.Run("3cQyC"), 1);
  std::vector<history::HistoryEntry> entries;
  std::string problem;
  ASSERT_TRUE(history_file.Load(&entries, &problem)) << problem;
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].id, "run");
  EXPECT_EQ(entries[0].outcome, "written to C:\\AUTOEXEC.BAT, then ended by Error:162");
}

// A file system that reads back through the writing descriptor zeros where
// the data is (a FAT image through a FUSE driver): the copy is read through
// a fresh open of the same file, and comes back right.
TEST(InstallFailure, TheCopyIsReadBackThroughAFreshOpen) {
  InstallSession s;
  FaultyFileSystem faulty(s.host);
  faulty.ZeroReadsOn("vor-temp.tmp", O_RDWR);
  s.fs = &faulty;
  s.SetAutoexec(kOld);
  ASSERT_EQ(s.Run("QyC"), 0) << s.ErrorLine();
  EXPECT_EQ(s.Autoexec(), testing::kAutoexecBlock + "@echo off\r\npath c:\\dos\r\n");
}

// The new AUTOEXEC.BAT is read back whole, block and kept lines, through a
// fresh open, whether the kernel copied the lines or they went through the
// buffer (across two file systems): what a faulty drive stores or reads
// back wrongly is data error 154, and the old AUTOEXEC.BAT stays. Zeros
// read from vor-temp.tmp matter only where its bytes go through the buffer:
// the kernel copies what the file holds.
TEST(InstallFailure, ANewAutoexecThatReadsBackWronglyIsNotPutInPlace) {
  struct Fault {
    const char* name;
    std::function<void(FaultyFileSystem&)> set;
    bool harmless_in_the_kernel = false;
    bool harmless = false;
  };
  const Fault faults[] = {
      {"a sound drive", [](auto&) {}, true, true},
      {"vor-temp.tmp reads zeros", [](auto& f) { f.ZeroReadsOn("vor-temp.tmp"); }, true},
      {"zeros at bytes 20 to 59", [](auto& f) { f.StoreZerosOn(".vor-lock", 20, 60); }},
      {"zeros past 70000", [](auto& f) { f.StoreZerosOn(".vor-lock", 70000, 1 << 30); }},
      {"nothing past 70000", [](auto& f) { f.StoreAtMostOn(".vor-lock", 70000); }},
      {"the new file reads zeros", [](auto& f) { f.ZeroReadsOn(".vor-lock", O_RDONLY); }},
  };
  std::string old;
  for (int i = 0; old.size() < 90000; ++i) old += "rem line " + std::to_string(i) + "\r\n";
  for (bool kernel : {true, false}) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(fault.name) + (kernel ? ", in the kernel" : ", other device"));
      InstallSession s;
      FaultyFileSystem faulty(s.host);
      if (!kernel) faulty.FailOn(Op::kCopyRange, ".vor-lock", EXDEV, FaultyFileSystem::kEvery);
      fault.set(faulty);
      s.fs = &faulty;
      s.SetAutoexec(old);
      if (fault.harmless || (kernel && fault.harmless_in_the_kernel)) {
        EXPECT_EQ(s.Run("QyC"), 0) << s.ErrorLine();
        EXPECT_EQ(s.Autoexec(), testing::kAutoexecBlock + old);
        continue;
      }
      EXPECT_EQ(s.Run("QyC"), 1);
      ExpectErrorScreen(s, 154);
      EXPECT_EQ(s.ErrorLine(),
                "vorlindex: error 154: the new content of C:\\AUTOEXEC.BAT read back other than "
                "it was written, so C:\\AUTOEXEC.BAT was left as it was (its file system is "
                "faulty: run from a directory on another one)\n");
      EXPECT_TRUE(s.Autoexec() == old);
      EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
    }
  }
}

// A write that fails in the middle of a file several blocks long: output is
// buffered, so the failure comes to light at a later write, and is reported
// as the same error; nothing more goes to that file, and the old
// AUTOEXEC.BAT stays.
struct MidFileCase {
  const char* name;
  const char* path_part;
  int err;
  int error;          // the number reported
  const char* shown;  // the file the line on standard error names
};

void PrintTo(const MidFileCase& c, std::ostream* os) {
  *os << c.name;
}

class InstallMidFileWriteFault : public ::testing::TestWithParam<MidFileCase> {};

TEST_P(InstallMidFileWriteFault, ReportsAndWritesNoMore) {
  const MidFileCase& c = GetParam();
  InstallSession s;
  FaultyFileSystem faulty(s.host);
  faulty.FailOn(Op::kWrite, c.path_part, c.err, 2);
  // The new file written through the buffer, as across two file systems.
  faulty.ShortCopiesOn(".vor-lock", 0);
  s.fs = &faulty;
  std::string old;
  for (int i = 0; old.size() < 400000; ++i) old += "rem line " + std::to_string(i) + "\r\n";
  s.SetAutoexec(old);
  EXPECT_EQ(s.Run("QyC"), 1);
  ExpectErrorScreen(s, c.error);
  EXPECT_NE(s.ErrorLine().find(c.shown), std::string::npos) << s.ErrorLine();
  EXPECT_EQ(s.Autoexec(), old);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  EXPECT_EQ(faulty.Sizes(Op::kWrite, c.path_part).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    InstallFaults, InstallMidFileWriteFault,
    ::testing::Values(MidFileCase{"TempCopyDiskFull", "vor-temp.tmp", ENOSPC, 101, "vor-temp.tmp"},
                      MidFileCase{"TempCopyIoError", "vor-temp.tmp", EIO, 162, "vor-temp.tmp"},
                      MidFileCase{"RewriteDiskFull", ".vor-lock", ENOSPC, 101, "C:\\AUTOEXEC.BAT"},
                      MidFileCase{"RewriteIoError", ".vor-lock", EIO, 162, "C:\\AUTOEXEC.BAT"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Creating PRMPT.BAT fails on a write-protected disk.
TEST(InstallFailure, PrmptOnWriteProtectedDiskGives150) {
  InstallSession s;
  FaultyFileSystem faulty(s.host);
  faulty.FailOn(Op::kOpen, "PRMPT.BAT", EROFS);
  s.fs = &faulty;
  EXPECT_EQ(s.Run("Qn"), 1);
  ExpectErrorScreen(s, 150);
}

}  // namespace
}  // namespace vorlindex
