// What the new AUTOEXEC.BAT takes over from the old one (owner, mode,
// extended attributes and ACLs), as root and as another user, and which
// symbolic links PRMPT.BAT is written through.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "install_faulty_fs.h"
#include "install_session.h"

namespace vorlindex {
namespace {

using testing::FaultyFileSystem;
using testing::InstallSession;
using testing::kAutoexecBlock;
using testing::Names;
using testing::ReadBytes;
using testing::WriteBytes;
using Op = FaultyFileSystem::Op;
namespace fs = std::filesystem;

const std::string kNew = kAutoexecBlock + "rem\r\n";

struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// The owner, the group, the attributes and the mode are given to the new
// file after the last of its data, before it is made durable and renamed.
TEST(InstallOwnership, AttributesAreAppliedAfterTheData) {
  InstallSession s;
  s.SetAutoexec("rem\r\n");
  FaultyFileSystem faulty(s.host);
  std::vector<Op> ops;
  faulty.observer = [&](Op op, const std::string& path) {
    if (path.find(".vor-lock") != std::string::npos) ops.push_back(op);
  };
  s.fs = &faulty;
  ASSERT_EQ(s.Run("QyC"), 0);
  auto at = [&](Op op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
  const auto last_write = ops.rend() - std::find(ops.rbegin(), ops.rend(), Op::kWrite) - 1;
  EXPECT_GT(at(Op::kChangeOwner), last_write);
  EXPECT_GT(at(Op::kChangeMode), at(Op::kChangeOwner));
  EXPECT_GT(at(Op::kSync), at(Op::kChangeMode));
  EXPECT_GT(at(Op::kRename), at(Op::kSync));
  EXPECT_LT(at(Op::kRename), static_cast<long>(ops.size()));
}

// When the owner cannot be kept, the set-user-id and set-group-id bits go
// on purpose and the rest of the mode stays: the new file belongs to the one
// who ran the update.
TEST(InstallOwnership, OwnerNotKeptDropsSetIdBits) {
  struct Case {
    const char* name;
    int nth;  // the change of owner that fails; kEvery: the group's too
    gid_t group;
  };
  for (Case c :
       {Case{"owner and group", FaultyFileSystem::kEvery, 0}, Case{"owner only", 1, 5678}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    s.SetAutoexec("rem\r\n");
    const std::string path = s.drive + "/AUTOEXEC.BAT";
    if (chown(path.c_str(), 1234, 5678) != 0) GTEST_SKIP() << "cannot change owner here";
    ASSERT_EQ(chmod(path.c_str(), 06755), 0);
    FaultyFileSystem faulty(s.host);
    faulty.FailOn(Op::kChangeOwner, ".vor-lock", EPERM, c.nth);
    s.fs = &faulty;
    ASSERT_EQ(s.Run("QyC"), 0);
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(s.Autoexec(), kNew);
  }
}

// Calls the file system does not have (a FAT image through FUSE has no
// fchmod) are skipped like a change of owner that is not allowed, and so are
// attributes of the system's own name spaces that we may not set: the
// update goes on, and the new file is never wider than the old one.
TEST(InstallOwnership, UnsupportedCallsAreSkipped) {
  struct Case {
    const char* name;
    Op op;
    int err;
    const char* attribute = "user.vorlindex";
  };
  for (Case c : {Case{"fchmod ENOSYS", Op::kChangeMode, ENOSYS},
                 Case{"fchmod EOPNOTSUPP", Op::kChangeMode, EOPNOTSUPP},
                 Case{"fchown ENOSYS", Op::kChangeOwner, ENOSYS},
                 Case{"flistxattr ENOTSUP", Op::kListAttributes, ENOTSUP},
                 Case{"fsetxattr EPERM on trusted.", Op::kSetAttribute, EPERM, "trusted.vorlindex"},
                 Case{"fsetxattr ENOTSUP", Op::kSetAttribute, ENOTSUP}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    s.SetAutoexec("rem\r\n");
    const std::string path = s.drive + "/AUTOEXEC.BAT";
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Something to copy, where the disk has extended attributes.
    setxattr(path.c_str(), c.attribute, "x", 1, 0);
    FaultyFileSystem faulty(s.host);
    faulty.FailOn(c.op, ".vor-lock", c.err, FaultyFileSystem::kEvery);
    faulty.FailOn(c.op, "/AUTOEXEC.BAT", c.err, FaultyFileSystem::kEvery);
    s.fs = &faulty;
    ASSERT_EQ(s.Run("QyC"), 0);
    EXPECT_EQ(s.Autoexec(), kNew);
    EXPECT_EQ(StatOf(path).st_mode & 07777 & ~0644u, 0u);
    EXPECT_EQ(Names(s.drive), std::set<std::string>{"AUTOEXEC.BAT"});
  }
}

// A POSIX access ACL as the kernel keeps it in system.posix_acl_access:
// owner rw, user 1234 r, group r, mask r, others nothing.
std::string AccessAcl() {
  std::string acl;
  auto put32 = [&acl](uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);  // version
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 4, 1234);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 4, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return acl;
}

std::string Attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return value;
}

// Extended attributes and the ACL, where the disk has them, go to the new
// file.
TEST(InstallOwnership, ExtendedAttributesAndAclAreCopied) {
  InstallSession s;
  s.SetAutoexec("rem\r\n");
  const std::string path = s.drive + "/AUTOEXEC.BAT";
  if (setxattr(path.c_str(), "user.vorlindex", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
  const std::string acl = AccessAcl();
  const bool has_acl =
      setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  ASSERT_EQ(s.Run("QyC"), 0);
  EXPECT_EQ(s.Autoexec(), kNew);
  EXPECT_EQ(Attribute(path, "user.vorlindex"), "kept");
  if (!has_acl) GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
  EXPECT_EQ(StatOf(path).st_mode & 0777, 0640u);
}

// Runs `body` in a child process as user and group 65534 and returns its
// exit status, or -1 if it could not become that user.
int AsNobody(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// As an ordinary user: root's set-user-id file in a directory that user may
// write is replaced by the user's own file without the set-id bit, by
// design, not by the kernel's clearing it on a write; a file the user may
// not write is not replaced at all.
TEST(InstallOwnership, AsAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  struct Case {
    const char* name;
    mode_t mode;
    int status;
    mode_t mode_after;
  };
  for (Case c :
       {Case{"set-user-id 04666", 04666, 0, 0666}, Case{"set-group-id 02666", 02666, 0, 0666},
        Case{"read-only 0644", 0644, 1, 0644}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    const std::string drive = top / "c";
    const std::string cwd = top / "cur";
    for (const std::string& dir : {drive, cwd}) {
      fs::create_directory(dir);
      ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    }
    const std::string path = drive + "/AUTOEXEC.BAT";
    WriteBytes(path, "rem\r\n");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    int status = AsNobody([&] {
      int run_status;
      {
        InstallSession s;
        s.MapC(drive);
        s.cwd = cwd;
        run_status = s.Run("QyC");
      }
      return run_status;
    });
    if (status < 0) GTEST_SKIP() << "cannot become user 65534 here";
    EXPECT_EQ(status, c.status);
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_mode & 07777, c.mode_after) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_uid, c.status == 0 ? 65534u : 0u);
    EXPECT_EQ(ReadBytes(path), c.status == 0 ? kNew : "rem\r\n");
    EXPECT_EQ(Names(drive), std::set<std::string>{"AUTOEXEC.BAT"});
  }
}

// PRMPT.BAT as a symbolic link: followed to a file that is there, never to
// create one; and in a world-writable sticky directory only when the link is
// ours or the directory owner's, as the kernel's protected_symlinks has it.
TEST(InstallOwnership, PrmptLinks) {
  struct Case {
    const char* name;
    bool target_there;
    bool sticky;
    uid_t link_owner;  // the directory belongs to root, the run is root's
    uid_t dir_owner;
    bool followed;
  };
  for (Case c :
       {Case{"to a file", true, false, 0, 0, true}, Case{"dangling", false, false, 0, 0, false},
        Case{"another user's in a sticky directory", true, true, 1234, 0, false},
        Case{"ours in a sticky directory", true, true, 0, 0, true},
        Case{"the directory owner's", true, true, 1234, 1234, true},
        Case{"another user's, not sticky", true, false, 1234, 0, true}}) {
    SCOPED_TRACE(c.name);
    InstallSession s;
    const std::string target = s.scratch / "target.bat";
    const std::string link = s.cwd + "/PRMPT.BAT";
    if (c.target_there) WriteBytes(target, "old\r\n");
    fs::create_symlink(target, link);
    if (c.sticky) {
      ASSERT_EQ(chmod(s.cwd.c_str(), 01777), 0);
    }
    if (lchown(link.c_str(), c.link_owner, c.link_owner) != 0 ||
        chown(s.cwd.c_str(), c.dir_owner, c.dir_owner) != 0)
      GTEST_SKIP() << "cannot change owners here";
    const int status = s.Run("Qn");
    EXPECT_EQ(status, c.followed ? 0 : 1);
    EXPECT_EQ(fs::is_symlink(link), true);
    if (c.followed) {
      EXPECT_EQ(ReadBytes(target).substr(0, 10), "Echo off\r\n");
    } else {
      EXPECT_EQ(s.Row(1), "Error:5");
      EXPECT_EQ(testing::Exists(target), c.target_there);
      if (c.target_there) {
        EXPECT_EQ(ReadBytes(target), "old\r\n");
      }
    }
  }
}

// AUTOEXEC.BAT as another user's link in a world-writable sticky drive
// directory: refused with error 5, as PRMPT.BAT and AUTOEXEC.BAK are,
// before anything is opened or made: the target stays, and no lock file
// is made beside it.
TEST(InstallOwnership, AutoexecLinkNotToBeFollowed) {
  InstallSession s;
  const std::string target_dir = s.scratch / "theirs";
  fs::create_directory(target_dir);
  WriteBytes(target_dir + "/AUTOEXEC.BAT", "rem theirs\r\n");
  fs::remove(s.drive + "/AUTOEXEC.BAT");
  fs::create_symlink(target_dir + "/AUTOEXEC.BAT", s.drive + "/AUTOEXEC.BAT");
  ASSERT_EQ(chmod(s.drive.c_str(), 01777), 0);
  if (lchown((s.drive + "/AUTOEXEC.BAT").c_str(), 1234, 1234) != 0)
    GTEST_SKIP() << "cannot change owners here";
  EXPECT_EQ(s.Run("QyC"), 1);
  EXPECT_EQ(s.Row(1), "Error:5");
  EXPECT_EQ(ReadBytes(target_dir + "/AUTOEXEC.BAT"), "rem theirs\r\n");
  EXPECT_EQ(Names(target_dir), std::set<std::string>{"AUTOEXEC.BAT"});
  EXPECT_TRUE(fs::is_symlink(s.drive + "/AUTOEXEC.BAT"));
  EXPECT_TRUE(Names(s.cwd).empty());
}

}  // namespace
}  // namespace vorlindex
