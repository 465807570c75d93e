// --backup: the old AUTOEXEC.BAT kept as AUTOEXEC.BAK before it is replaced,
// and the summary the installation hands up for the report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ios>
#include <string>

#include "install_faulty_fs.h"
#include "install_session.h"

namespace vorlindex {
namespace {

using testing::Exists;
using testing::InstallSession;
using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;

// Bytes after a Ctrl-Z and a last line without its line end are kept too.
const std::string kOld = "@echo off\r\nprompt $p$g\r\npath c:\\dos\x1a junk";

TEST(InstallBackup, TheOldFileByteForByteBesideTheNewOne) {
  InstallSession s;
  s.options.backup = true;
  s.SetAutoexec(kOld);
  ASSERT_EQ(s.Run("3cQyC"), 0);
  EXPECT_EQ(ReadBytes(s.drive + "/AUTOEXEC.BAK"), kOld);
  EXPECT_EQ(s.Autoexec(), "Echo off\r\necho Vorlindex ver. " VORLINDEX_VERSION
                          ", Installing new prompt..\r\nPrompt $e[0m$e[1;32m$p$e[0;1m\r\n"
                          "Echo on\r\n@echo off\r\npath c:\\dos\r\n");
  EXPECT_EQ(Names(s.drive), (std::set<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT"}));
  EXPECT_EQ(Names(s.cwd), std::set<std::string>{"PRMPT.BAT"});

  const install::InstallSummary& summary = s.Summary();
  ASSERT_EQ(summary.written.size(), 3u);
  EXPECT_EQ(summary.written[0].dos_name, "C:\\AUTOEXEC.BAK");
  EXPECT_EQ(summary.written[0].host_path, s.drive + "/AUTOEXEC.BAK");
  EXPECT_EQ(summary.written[1].dos_name, "C:\\AUTOEXEC.BAT");
  EXPECT_EQ(summary.written[1].host_path, s.drive + "/AUTOEXEC.BAT");
  EXPECT_EQ(summary.written[2].dos_name, "PRMPT.BAT");
  EXPECT_EQ(summary.written[2].host_path, s.cwd + "/PRMPT.BAT");
  EXPECT_TRUE(summary.autoexec_updated);
  EXPECT_FALSE(summary.autoexec_created);
  EXPECT_EQ(summary.drive, 'C');
  EXPECT_EQ(summary.lines_kept, 2);
  EXPECT_EQ(summary.lines_dropped, 1);
  EXPECT_TRUE(summary.finished);
}

// A private AUTOEXEC.BAT gets a private backup: the copy is never more
// readable than the file it copies.
TEST(InstallBackup, ANewBackupIsNoMoreReadableThanTheOldFile) {
  for (mode_t mode : {0600, 0640, 0444}) {
    SCOPED_TRACE(mode);
    InstallSession s;
    s.options.backup = true;
    s.SetAutoexec(kOld);
    ASSERT_EQ(chmod((s.drive + "/AUTOEXEC.BAT").c_str(), mode), 0);
    ASSERT_EQ(s.Run("QyC"), 0);
    struct stat st;
    ASSERT_EQ(stat((s.drive + "/AUTOEXEC.BAK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777 & ~mode, 0u) << std::oct << (st.st_mode & 0777);
  }
}

TEST(InstallBackup, AnOlderBackupIsReplacedWholeUnderItsName) {
  InstallSession s;
  s.options.backup = true;
  s.SetAutoexec(kOld);
  WriteBytes(s.drive + "/autoexec.bak", std::string(5000, 'o'));
  ASSERT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(ReadBytes(s.drive + "/autoexec.bak"), kOld);
  EXPECT_EQ(Names(s.drive), (std::set<std::string>{"AUTOEXEC.BAT", "autoexec.bak"}));
  EXPECT_EQ(s.Summary().written[0].host_path, s.drive + "/autoexec.bak");
}

// The handler's report of run-time error n on a cleared screen.
void ExpectError(const InstallSession& s, int n) {
  EXPECT_EQ(s.Row(1), "Error:" + std::to_string(n));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.Row(row), "") << "row " << row;
}

// A symbolic link at AUTOEXEC.BAK is replaced by the backup, as a rename
// replaces a name, and where it points stays as it was (or is not created);
// in a world-writable sticky directory another user's link is left alone.
TEST(InstallBackup, ALinkAtTheBackupsNameIsReplacedNeverFollowed) {
  struct Case {
    const char* name;
    bool target_there;
    bool sticky;
    uid_t link_owner;  // the directory belongs to root, the run is root's
    bool replaced;
  };
  for (Case c : {Case{"dangling", false, false, 0, true}, Case{"to a file", true, false, 0, true},
                 Case{"another user's, not sticky", true, false, 1234, true},
                 Case{"ours in a sticky directory", true, true, 0, true},
                 Case{"another user's in a sticky directory", true, true, 1234, false},
                 Case{"another user's dangling in a sticky directory", false, true, 1234, false}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    s.options.backup = true;
    s.SetAutoexec(kOld);
    const std::string target = s.scratch / "elsewhere";
    const std::string link = s.drive + "/AUTOEXEC.BAK";
    if (c.target_there) WriteBytes(target, "not yours");
    std::filesystem::create_symlink(target, link);
    if (c.sticky) {
      ASSERT_EQ(chmod(s.drive.c_str(), 01777), 0);
    }
    if (lchown(link.c_str(), c.link_owner, c.link_owner) != 0)
      GTEST_SKIP() << "cannot change owners here";
    const int status = s.Run("QyC");
    EXPECT_EQ(Exists(target), c.target_there);
    if (c.target_there) {
      EXPECT_EQ(ReadBytes(target), "not yours");
    }
    if (c.replaced) {
      EXPECT_EQ(status, 0) << s.ErrorLine();
      EXPECT_FALSE(std::filesystem::is_symlink(link));
      EXPECT_EQ(ReadBytes(link), kOld);
    } else {
      EXPECT_EQ(status, 1);
      ExpectError(s, 5);
      EXPECT_TRUE(std::filesystem::is_symlink(link));
      EXPECT_EQ(s.Autoexec(), kOld);
      EXPECT_TRUE(Names(s.cwd).empty());
    }
    EXPECT_EQ(Names(s.drive), (std::set<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT"}));
  }
}

std::string Attribute(const std::string& path, const char* name) {
  std::string value(256, '\0');
  ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
  value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return value;
}

// A backup takes the owner, mode and attributes of the file it copies, never
// those of the older backup it replaces: a private AUTOEXEC.BAT over a
// readable backup of someone else's stays private.
TEST(InstallBackup, TheBackupTakesTheOriginalsOwnerModeAndAttributes) {
  InstallSession s;
  s.options.backup = true;
  s.SetAutoexec(kOld);
  const std::string original = s.drive + "/AUTOEXEC.BAT";
  const std::string backup = s.drive + "/AUTOEXEC.BAK";
  WriteBytes(backup, "older");
  ASSERT_EQ(chmod(original.c_str(), 0600), 0);
  ASSERT_EQ(chmod(backup.c_str(), 0644), 0);
  if (chown(backup.c_str(), 1234, 1234) != 0 || chown(original.c_str(), 0, 4321) != 0)
    GTEST_SKIP() << "cannot change owners here";
  const bool attributes = setxattr(original.c_str(), "user.kept", "k", 1, 0) == 0 &&
                          setxattr(backup.c_str(), "user.older", "o", 1, 0) == 0;
  ASSERT_EQ(s.Run("QyC"), 0) << s.ErrorLine();
  struct stat st;
  ASSERT_EQ(lstat(backup.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << st.st_mode;
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 4321u);
  EXPECT_EQ(ReadBytes(backup), kOld);
  if (!attributes) GTEST_SKIP() << "no user extended attributes here";
  EXPECT_EQ(Attribute(backup, "user.kept"), "k");
  EXPECT_EQ(Attribute(backup, "user.older"), "");
}

TEST(InstallBackup, WithoutTheOptionNoneAndWithNoOldFileNone) {
  InstallSession plain;
  plain.SetAutoexec(kOld);
  ASSERT_EQ(plain.Run("QyC"), 0);
  EXPECT_EQ(Names(plain.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  EXPECT_FALSE(plain.Summary().backup_skipped);

  InstallSession none;
  none.options.backup = true;
  ASSERT_EQ(none.Run("QyC"), 0);
  EXPECT_EQ(Names(none.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  EXPECT_TRUE(none.Summary().backup_skipped);
  EXPECT_TRUE(none.Summary().autoexec_created);
  EXPECT_EQ(none.Summary().lines_kept, 1);
  EXPECT_EQ(none.Summary().written.size(), 2u);
}

// A backup that cannot be made ends the run with the file's DOS error
// before anything is written: no temporary file, AUTOEXEC.BAT as it was.
TEST(InstallBackup, NothingChangesWhenTheBackupCannotBeMade) {
  {
    SCOPED_TRACE("AUTOEXEC.BAK is a directory");
    InstallSession s;
    s.options.backup = true;
    s.SetAutoexec(kOld);
    std::filesystem::create_directory(s.drive + "/AUTOEXEC.BAK");
    EXPECT_EQ(s.Run("QyC"), 1);
    ExpectError(s, 5);
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_EQ(Names(s.drive), (std::set<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT"}));
    EXPECT_TRUE(Names(s.cwd).empty()) << "vor-temp.tmp was made";
    EXPECT_FALSE(s.Summary().finished);
  }
  {
    SCOPED_TRACE("the read of the old file fails");
    InstallSession s;
    testing::FaultyFileSystem faulty(s.host);
    // The backup's copy is the first to read the file.
    faulty.FailOn(testing::FaultyFileSystem::Op::kRead, "AUTOEXEC.BAT", EIO, 1);
    s.fs = &faulty;
    s.options.backup = true;
    s.SetAutoexec(kOld);
    WriteBytes(s.drive + "/AUTOEXEC.BAK", "older");
    EXPECT_EQ(s.Run("QyC"), 1);
    ExpectError(s, 162);
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_EQ(ReadBytes(s.drive + "/AUTOEXEC.BAK"), "older");
    EXPECT_EQ(Names(s.drive), (std::set<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT"}));
    EXPECT_TRUE(Names(s.cwd).empty());
  }
  {
    SCOPED_TRACE("the drive's directory cannot take a new file");
    InstallSession s;
    s.options.backup = true;
    s.SetAutoexec(kOld);
    if (int err = testing::SetImmutable(s.drive, true))
      GTEST_SKIP() << "no immutable attribute here: " << std::strerror(err);
    const int status = s.Run("QyC");
    testing::SetImmutable(s.drive, false);
    EXPECT_EQ(status, 1);
    ExpectError(s, 5);
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
    EXPECT_TRUE(Names(s.cwd).empty());
  }
}

// The backup is read back whole against the old file before it takes its
// name: a kernel copy that stops short or copies nothing goes on through
// the buffer, as cp does, and a backup that still comes out short or wrong
// (a drive that drops what goes past 5 bytes, or stores nothing) is data
// error 154, and never replaces the good backup there was.
TEST(InstallBackup, TheBackupIsReadBackAndABadOneReplacesNoGoodOne) {
  using Faulty = testing::FaultyFileSystem;
  struct Case {
    const char* name;
    std::function<void(Faulty&)> set;
    int error;  // 0: the backup is made whole
  };
  const Case cases[] = {
      {"the kernel copies nothing", [](Faulty& f) { f.ShortCopiesOn("AUTOEXEC.BAK", 0); }, 0},
      {"5 bytes, then nothing", [](Faulty& f) { f.ShortCopiesOn("AUTOEXEC.BAK", 5, 1); }, 0},
      {"5 bytes a call", [](Faulty& f) { f.ShortCopiesOn("AUTOEXEC.BAK", 5); }, 0},
      {"the drive keeps 5 bytes", [](Faulty& f) { f.StoreAtMostOn("AUTOEXEC.BAK", 5); }, 154},
      {"the drive keeps nothing", [](Faulty& f) { f.StoreAtMostOn("AUTOEXEC.BAK", 0); }, 154},
      {"the drive stores zeros", [](Faulty& f) { f.StoreZerosOn("AUTOEXEC.BAK", 3, 9); }, 154},
      {"the copy fails",
       [](Faulty& f) {
         f.FailOn(Faulty::Op::kCopyRange, "AUTOEXEC.BAK", EIO);
         f.FailOn(Faulty::Op::kWrite, "AUTOEXEC.BAK", EIO);
       },
       162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    Faulty faulty(s.host);
    c.set(faulty);
    s.fs = &faulty;
    s.options.backup = true;
    s.SetAutoexec(kOld);
    WriteBytes(s.drive + "/AUTOEXEC.BAK", "older");
    if (c.error == 0) {
      ASSERT_EQ(s.Run("QyC"), 0) << s.ErrorLine();
      EXPECT_EQ(ReadBytes(s.drive + "/AUTOEXEC.BAK"), kOld);
      continue;
    }
    EXPECT_EQ(s.Run("QyC"), 1);
    ExpectError(s, c.error);
    EXPECT_EQ(ReadBytes(s.drive + "/AUTOEXEC.BAK"), "older");
    EXPECT_EQ(s.Autoexec(), kOld);
    EXPECT_EQ(Names(s.drive), (std::set<std::string>{"AUTOEXEC.BAK", "AUTOEXEC.BAT"}));
    EXPECT_TRUE(Names(s.cwd).empty());
  }
}

}  // namespace
}  // namespace vorlindex
