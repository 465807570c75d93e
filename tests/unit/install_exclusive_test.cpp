// One run at a time: the lock file beside AUTOEXEC.BAT and vor-temp.tmp in
// the current directory, held by another run or left by one that was
// killed; and a break in the middle of the update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "install_faulty_fs.h"
#include "install_session.h"

namespace vorlindex {
namespace {

using testing::Exists;
using testing::FaultyFileSystem;
using testing::InstallSession;
using testing::kAutoexecBlock;
using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;
using Op = FaultyFileSystem::Op;

const std::string kOld = "@echo off\r\nprompt $p$g\r\npath c:\\dos\r\n";
const std::string kNew = kAutoexecBlock + "@echo off\r\npath c:\\dos\r\n";

// A file open and locked, as a run that is still going holds it.
class HeldBy {
 public:
  explicit HeldBy(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    locked_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldBy() {
    if (fd_ >= 0) close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

ino_t Inode(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t Mode(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void ExpectError5Screen(const InstallSession& s) {
  EXPECT_EQ(s.Row(1), "Error:5");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << "row " << row;
}

// Another run updating the same file, or using vor-temp.tmp in the same
// directory: this one fails at once with 5 and says why, and nothing of the
// other run's is touched.
TEST(InstallExclusive, FileInUseByAnotherRunGives5AndTouchesNothing) {
  struct Case {
    const char* name;
    bool autoexec_lock;  // else vor-temp.tmp
    bool autoexec_there;
    const char* reason;
  };
  const char* kTempReason = "vor-temp.tmp is in use by another run in this directory";
  for (Case c :
       {Case{"lock beside AUTOEXEC.BAT", true, true, "another run is updating C:\\AUTOEXEC.BAT"},
        Case{"vor-temp.tmp", false, true, kTempReason},
        // Not even the one-line file is made.
        Case{"vor-temp.tmp, no AUTOEXEC.BAT", false, false, kTempReason}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    if (c.autoexec_there) s.SetAutoexec(kOld);
    const std::string held_path =
        c.autoexec_lock ? s.drive + "/AUTOEXEC.BAT.vor-lock" : s.cwd + "/vor-temp.tmp";
    WriteBytes(held_path, "the other run's\r\n");
    HeldBy other(held_path);
    ASSERT_TRUE(other.locked());
    const auto drive_before = Names(s.drive);
    const auto cwd_before = Names(s.cwd);
    EXPECT_EQ(s.Run("QyC"), 1);
    ExpectError5Screen(s);
    EXPECT_NE(s.ErrorLine().find(c.reason), std::string::npos) << s.ErrorLine();
    EXPECT_EQ(s.Autoexec(), c.autoexec_there ? kOld : "");
    EXPECT_EQ(ReadBytes(held_path), "the other run's\r\n");
    EXPECT_EQ(Names(s.drive), drive_before);
    EXPECT_EQ(Names(s.cwd), cwd_before);
  }
}

// What a killed run leaves: the lock file, holding part of the new content,
// and vor-temp.tmp, part of the copy. Nobody holds them, so the next run
// removes both, makes them anew, and succeeds. A reader that opened the old
// vor-temp.tmp while it was readable never sees this run's lines.
TEST(InstallExclusive, LeftoversOfAKilledRunAreCleanedUp) {
  InstallSession s;
  s.SetAutoexec(kOld);
  const std::string lock = s.drive + "/AUTOEXEC.BAT.vor-lock";
  const std::string temp = s.cwd + "/vor-temp.tmp";
  WriteBytes(lock, kAutoexecBlock + "@echo of");
  const std::string stale(10000, 'j');
  WriteBytes(temp, stale);
  ASSERT_EQ(chmod(temp.c_str(), 0644), 0);
  ASSERT_EQ(chmod((s.drive + "/AUTOEXEC.BAT").c_str(), 0640), 0);
  const ino_t stale_temp = Inode(temp);
  const int reader = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // Look at vor-temp.tmp just before the new AUTOEXEC.BAT goes in place.
  FaultyFileSystem faulty(s.host);
  std::string temp_then;
  ino_t temp_inode_then = 0;
  mode_t temp_mode_then = 0;
  faulty.observer = [&](Op op, const std::string&) {
    if (op != Op::kRename) return;
    temp_then = ReadBytes(temp);
    temp_inode_then = Inode(temp);
    temp_mode_then = Mode(temp);
  };
  s.fs = &faulty;
  EXPECT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(s.Autoexec(), kNew);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  EXPECT_EQ(Names(s.cwd), std::set<std::string>{"PRMPT.BAT"});
  // Made anew, and no more readable than AUTOEXEC.BAT.
  EXPECT_NE(temp_inode_then, stale_temp);
  EXPECT_EQ(temp_then, "@echo off\r\npath c:\\dos\r\n");
  EXPECT_EQ(temp_mode_then & ~0640u, 0u) << std::oct << temp_mode_then;
  EXPECT_EQ(temp_mode_then & 0600u, 0600u) << std::oct << temp_mode_then;
  std::string seen(stale.size() + 100, '\0');
  const ssize_t got = pread(reader, seen.data(), seen.size(), 0);
  close(reader);
  ASSERT_GE(got, 0);
  seen.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(seen, stale) << "the old reader saw this run's lines";
}

// vor-temp.tmp is readable by no one who may not read AUTOEXEC.BAT, and is
// opened by its name once: it is read back through the file it is, not
// through whatever the name holds by then.
TEST(InstallExclusive, TempCopyIsMadeNoWiderThanAutoexecAndOpenedOnce) {
  // Its owner may always read and write it.
  for (mode_t autoexec_mode : {0600u, 0640u, 0604u, 0444u}) {
    SCOPED_TRACE(autoexec_mode);
    InstallSession s;
    s.SetAutoexec(kOld);
    ASSERT_EQ(chmod((s.drive + "/AUTOEXEC.BAT").c_str(), autoexec_mode), 0);
    FaultyFileSystem faulty(s.host);
    int opens = 0;
    mode_t mode_then = 0;
    faulty.observer = [&](Op op, const std::string& path) {
      if (op == Op::kOpen && path.ends_with("/vor-temp.tmp")) ++opens;
      if (op == Op::kRename) mode_then = Mode(s.cwd + "/vor-temp.tmp");
    };
    s.fs = &faulty;
    ASSERT_EQ(s.Run("QyC"), 0);
    EXPECT_EQ(s.Autoexec(), kNew);
    EXPECT_EQ(opens, 1);
    EXPECT_NE(mode_then, 0u);
    EXPECT_EQ(mode_then & ~(autoexec_mode | 0600), 0u) << std::oct << mode_then;
  }
}

// A file planted at vor-temp.tmp that must not be written through: another
// name of a file elsewhere, or another user's file.
TEST(InstallExclusive, TempCopyThatIsNotOursAloneGives5) {
  for (const char* kind : {"hard link", "another user's"}) {
    SCOPED_TRACE(kind);
    InstallSession s;
    s.SetAutoexec(kOld);
    const std::string temp = s.cwd + "/vor-temp.tmp";
    const std::string victim = s.scratch / "victim";
    WriteBytes(victim, "victim");
    if (std::string(kind) == "hard link") {
      ASSERT_EQ(link(victim.c_str(), temp.c_str()), 0);
    } else {
      WriteBytes(temp, "victim");
      if (chown(temp.c_str(), 1234, 1234) != 0) GTEST_SKIP() << "cannot change owner here";
    }
    EXPECT_EQ(s.Run("QyC"), 1);
    ExpectError5Screen(s);
    EXPECT_EQ(ReadBytes(temp), "victim");
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  }
}

// At the end vor-temp.tmp is deleted only while it is still the file this
// run made: a file put in its place meanwhile stays.
TEST(InstallExclusive, TempCopyReplacedMeanwhileIsNotDeleted) {
  InstallSession s;
  s.SetAutoexec(kOld);
  const std::string temp = s.cwd + "/vor-temp.tmp";
  FaultyFileSystem faulty(s.host);
  faulty.observer = [&](Op op, const std::string&) {
    if (op != Op::kRename) return;
    WriteBytes(s.scratch / "other", "someone else's");
    ASSERT_EQ(rename((s.scratch / "other").c_str(), temp.c_str()), 0);
  };
  s.fs = &faulty;
  EXPECT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(s.Autoexec(), kNew);
  EXPECT_EQ(ReadBytes(temp), "someone else's");
}

// A lock file that is not a regular file is in the way: never followed or
// removed.
TEST(InstallExclusive, NonRegularLockNameGives5) {
  for (const char* kind : {"link", "directory"}) {
    SCOPED_TRACE(kind);
    InstallSession s;
    s.SetAutoexec(kOld);
    const std::string lock = s.drive + "/AUTOEXEC.BAT.vor-lock";
    WriteBytes(s.scratch / "victim", "victim");
    if (std::string(kind) == "link")
      std::filesystem::create_symlink(s.scratch / "victim", lock);
    else
      std::filesystem::create_directory(lock);
    EXPECT_EQ(s.Run("QyC"), 1);
    ExpectError5Screen(s);
    EXPECT_EQ(ReadBytes(s.scratch / "victim"), "victim");
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_TRUE(Exists(lock));
  }
}

// A break while the copy or the rewrite runs, which write nothing to the
// screen, is acted on within a few lines; before the new file is in place
// it leaves the old one and no file of the update behind, after that the
// note says that AUTOEXEC.BAT was updated.
TEST(InstallExclusive, BreakDuringTheUpdateIsActedOnAtOnce) {
  struct Case {
    const char* name;
    Op op;
    const char* path_part;
    int nth;  // the call before which the break comes
    bool replaced;
    bool kernel_copies = true;  // false: the rewrite goes through the buffer
  };
  for (Case c : {Case{"copy", Op::kWrite, "/vor-temp.tmp", 3, false},
                 Case{"rewrite in the kernel", Op::kCopyRange, ".vor-lock", 1, false},
                 Case{"rewrite through the buffer", Op::kWrite, ".vor-lock", 3, false, false},
                 Case{"after the rename", Op::kRename, ".vor-lock", 1, true}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    std::string old;
    for (int i = 0; old.size() < 300'000; ++i) old += "set LINE" + std::to_string(i) + "=x\r\n";
    s.SetAutoexec(old);
    FaultyFileSystem faulty(s.host);
    if (!c.kernel_copies) faulty.ShortCopiesOn(".vor-lock", 0);
    int calls = 0;
    int calls_after_break = -1;
    faulty.observer = [&](Op op, const std::string& path) {
      if (op != c.op || path.find(c.path_part) == std::string::npos) return;
      if (++calls == c.nth) {
        s.keys.RequestBreak();
        calls_after_break = 0;
      } else if (calls_after_break >= 0) {
        ++calls_after_break;
      }
    };
    s.fs = &faulty;
    EXPECT_EQ(s.Run("QyC"), 1);
    EXPECT_EQ(s.Row(1), "Error:255");
    // Within the lines between two looks (two writes each), and the prompt
    // block's.
    EXPECT_LE(calls_after_break, 2 * 64 + 8);
    if (c.replaced) {
      EXPECT_EQ(s.Autoexec().substr(0, kAutoexecBlock.size()), kAutoexecBlock);
      EXPECT_NE(s.ErrorLine().find("; C:\\AUTOEXEC.BAT had been updated by then"),
                std::string::npos)
          << s.ErrorLine();
    } else {
      EXPECT_EQ(s.Autoexec(), old);
      EXPECT_EQ(s.ErrorLine().find("updated"), std::string::npos) << s.ErrorLine();
    }
    EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
    EXPECT_FALSE(Exists(s.cwd + "/vor-temp.tmp"));
  }
}

// A batch file that AUTOEXEC.BAT runs is read during the copy, to see
// whether it sets the prompt again: a break while a long one is read is
// acted on at once too, not once it has all been read.
TEST(InstallExclusive, BreakWhileABatchFileItRunsIsReadIsActedOnAtOnce) {
  InstallSession s;
  const std::string old = "rem top\r\nCALL SETUP.BAT\r\n";
  s.SetAutoexec(old);
  std::string setup;
  while (setup.size() < 4'000'000) setup += "SET X=1\r\n";
  WriteBytes(s.drive + "/SETUP.BAT", setup);
  FaultyFileSystem faulty(s.host);
  int reads = 0;
  int reads_after_break = -1;
  faulty.observer = [&](Op op, const std::string& path) {
    if (op != Op::kRead || path.find("SETUP.BAT") == std::string::npos) return;
    if (++reads == 2) {
      s.keys.RequestBreak();
      reads_after_break = 0;
    } else if (reads_after_break >= 0) {
      ++reads_after_break;
    }
  };
  s.fs = &faulty;
  EXPECT_EQ(s.Run("QyC"), 1);
  EXPECT_EQ(s.Row(1), "Error:255");
  EXPECT_LE(reads_after_break, 1) << "of " << reads << " reads";
  EXPECT_EQ(s.Autoexec(), old);
  EXPECT_FALSE(Exists(s.cwd + "/vor-temp.tmp"));
}

// A file system without locks (NFS without a lock daemon, some FUSE file
// systems): the update relies on the exclusive creation of its files alone,
// says so once for each file system, and succeeds; the device is not blamed.
TEST(InstallExclusive, NoLocksFallsBackToExclusiveCreation) {
  for (int err : {ENOLCK, EOPNOTSUPP, ENOSYS}) {
    SCOPED_TRACE(std::strerror(err));
    InstallSession s;
    s.options.backup = true;
    s.SetAutoexec(kOld);
    FaultyFileSystem faulty(s.host);
    faulty.FailOn(Op::kLock, "", err, FaultyFileSystem::kEvery);
    s.fs = &faulty;
    EXPECT_EQ(s.Run("QyC"), 0) << s.ErrorLine();
    EXPECT_EQ(s.Autoexec(), kNew);
    EXPECT_EQ(ReadBytes(s.drive + "/AUTOEXEC.BAK"), kOld);
    EXPECT_EQ(Names(s.drive), (std::set<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT"}));
    EXPECT_EQ(Names(s.cwd), std::set<std::string>{"PRMPT.BAT"});
    EXPECT_EQ(s.files->notices(),
              (std::vector<std::string>{
                  "no file locks on the file system of C:\\: other runs are kept out by "
                  "exclusive creation alone",
                  "no file locks on the file system of the current directory: other runs are "
                  "kept out by exclusive creation alone"}));
  }
}

// Without locks, a file already at the lock's name or at vor-temp.tmp may be
// another run's: it is left alone, the run fails with 5 and says what to do
// if no run has it.
TEST(InstallExclusive, NoLocksLeavesAFileInTheWayAlone) {
  struct Case {
    const char* name;
    bool autoexec_lock;  // else vor-temp.tmp
    const char* line;
  };
  for (Case c : {Case{"lock beside AUTOEXEC.BAT", true,
                      "vorlindex: error 5: another run may be updating C:\\AUTOEXEC.BAT: its file "
                      "system has no locks to tell by (if none is, remove "
                      "AUTOEXEC.BAT.vor-lock beside it and run again)\n"},
                 Case{"vor-temp.tmp", false,
                      "vorlindex: error 5: vor-temp.tmp may be in use by another run in this "
                      "directory: its file system has no locks to tell by (if none is, remove "
                      "vor-temp.tmp and run again)\n"}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    s.SetAutoexec(kOld);
    const std::string path =
        c.autoexec_lock ? s.drive + "/AUTOEXEC.BAT.vor-lock" : s.cwd + "/vor-temp.tmp";
    WriteBytes(path, "a run's\r\n");
    FaultyFileSystem faulty(s.host);
    faulty.FailOn(Op::kLock, "", ENOLCK, FaultyFileSystem::kEvery);
    s.fs = &faulty;
    const auto drive_before = Names(s.drive);
    const auto cwd_before = Names(s.cwd);
    EXPECT_EQ(s.Run("QyC"), 1);
    ExpectError5Screen(s);
    EXPECT_EQ(s.ErrorLine(), c.line);
    EXPECT_EQ(ReadBytes(path), "a run's\r\n");
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_EQ(Names(s.drive), drive_before);
    EXPECT_EQ(Names(s.cwd), cwd_before);
  }
}

// The lock is taken before AUTOEXEC.BAT is read, or the run fails: a first
// attempt that fails is not passed over to read the file unlocked.
TEST(InstallExclusive, AFailedFirstLockEndsTheRunBeforeAnyRead) {
  InstallSession s;
  s.SetAutoexec(kOld);
  FaultyFileSystem faulty(s.host);
  faulty.FailOn(Op::kLock, ".vor-lock", EIO, 1);
  bool read = false;
  faulty.observer = [&](Op op, const std::string& path) {
    if (op == Op::kRead && path.ends_with("/AUTOEXEC.BAT")) read = true;
  };
  s.fs = &faulty;
  EXPECT_EQ(s.Run("QyC"), 1);
  EXPECT_EQ(s.Row(1), "Error:162");
  EXPECT_FALSE(read) << "AUTOEXEC.BAT was read without the lock";
  EXPECT_EQ(s.Autoexec(), kOld);
  EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  EXPECT_TRUE(Names(s.cwd).empty());
}

// Without locks a vor-temp.tmp left behind cannot be told from another
// run's: a run that fails (a full disk) takes its own away, so that the
// next run, once there is room, goes through instead of failing with 5.
TEST(InstallExclusive, WithoutLocksAFailedRunLeavesNoCopyToBlockTheNext) {
  InstallSession s;
  s.SetAutoexec("@echo off\r\npath c:\\dos\r\n");
  FaultyFileSystem full(s.host);
  full.FailOn(Op::kLock, "", ENOLCK, FaultyFileSystem::kEvery);
  full.FailOn(Op::kWrite, "vor-temp.tmp", ENOSPC);
  s.fs = &full;
  EXPECT_EQ(s.Run("QyC"), 1);
  EXPECT_EQ(s.Row(1), "Error:101");
  EXPECT_TRUE(Names(s.cwd).empty()) << "vor-temp.tmp was left";
  FaultyFileSystem room(s.host);
  room.FailOn(Op::kLock, "", ENOLCK, FaultyFileSystem::kEvery);
  s.fs = &room;
  EXPECT_EQ(s.Run("QyC"), 0) << s.ErrorLine();
  EXPECT_EQ(s.Autoexec(), testing::kAutoexecBlock + "@echo off\r\npath c:\\dos\r\n");
}

// A lock file beside AUTOEXEC.BAT that nobody holds is removed only where
// it is plainly a run's for that file: one name, and the user's or the
// file's owner's. Another user's, or a second name of another file, is
// left, and the update fails with 5.
TEST(InstallExclusive, OnlyALeftoverLockOfOursOrTheFilesOwnerIsRemoved) {
  struct Case {
    const char* name;
    uid_t lock_owner;
    uid_t file_owner;
    bool hard_link;
    bool removed;
  };
  for (Case c :
       {Case{"ours", 0, 0, false, true}, Case{"the file owner's", 1234, 1234, false, true},
        Case{"another user's", 1234, 0, false, false}, Case{"a second name", 0, 0, true, false}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    s.SetAutoexec(kOld);
    const std::string lock = s.drive + "/AUTOEXEC.BAT.vor-lock";
    const std::string other = s.scratch / "other";
    WriteBytes(other, "someone's\r\n");
    if (c.hard_link) {
      ASSERT_EQ(link(other.c_str(), lock.c_str()), 0);
    } else {
      WriteBytes(lock, "left\r\n");
    }
    if (chown(lock.c_str(), c.lock_owner, c.lock_owner) != 0 ||
        chown((s.drive + "/AUTOEXEC.BAT").c_str(), c.file_owner, c.file_owner) != 0)
      GTEST_SKIP() << "cannot change owners here";
    if (c.removed) {
      EXPECT_EQ(s.Run("QyC"), 0) << s.ErrorLine();
      EXPECT_EQ(s.Autoexec(), kNew);
      EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
    } else {
      EXPECT_EQ(s.Run("QyC"), 1);
      EXPECT_EQ(s.Row(1), "Error:5");
      EXPECT_EQ(s.Autoexec(), kOld);
      EXPECT_TRUE(testing::Exists(lock));
    }
    EXPECT_EQ(ReadBytes(other), "someone's\r\n");
  }
}

}  // namespace
}  // namespace vorlindex
