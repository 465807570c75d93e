// --dosbox in whole sessions: the configuration found and its drives mapped
// (program layer), then updated at Q as AUTOEXEC.BAT is (the lock, the
// read-back through vor-temp.tmp, --backup, links), or left as it was with
// one clear line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dos_error.h"
#include "dosfs/replacement.h"
#include "install/dosbox_conf.h"
#include "install_faulty_fs.h"
#include "install_session.h"
#include "program/dosbox_setup.h"

namespace vorlindex {
namespace {

using install::dosbox::Flavour;
using testing::Exists;
using testing::InstallSession;
using testing::Names;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::string kBlock074 = "Echo off\necho Vorlindex ver. " VORLINDEX_VERSION
                              ", Installing new prompt..\nSET PROMPT=$e[0m$e[1;32m$p$e[0;1m\n"
                              "Echo on\n";

struct ConfSession : InstallSession {
  std::string conf = scratch / "dosbox.conf";
  ConfSession() { options.dosbox = install::InstallOptions::Dosbox{conf, Flavour::kDosbox074, ""}; }
};

TEST(DosboxInstall, TheConfUpdatedBeforeTheQuitQuestion) {
  ConfSession s;
  WriteBytes(s.conf, "# mine\n[autoexec]\nmount c ~/dos\nc:\n[render]\nframeskip=0\n");
  ASSERT_EQ(s.Run("3cQn"), 0) << s.ErrorLine();
  EXPECT_EQ(ReadBytes(s.conf),
            "# mine\n[autoexec]\nmount c ~/dos\n" + kBlock074 + "c:\n[render]\nframeskip=0\n");
  // Nothing left beside it or in the current directory but PRMPT.BAT.
  EXPECT_EQ(Names(s.scratch.path()), (std::set<std::string>{"c", "cur", "dosbox.conf"}));
  EXPECT_EQ(Names(s.cwd), std::set<std::string>{"PRMPT.BAT"});
  const install::InstallSummary& summary = s.Summary();
  EXPECT_TRUE(summary.dosbox.updated);
  EXPECT_EQ(summary.dosbox.block_line, 4);
  ASSERT_EQ(summary.written.size(), 2u);
  EXPECT_EQ(summary.written[0].dos_name, "dosbox.conf");
  EXPECT_EQ(summary.written[0].host_path, s.conf);
}

// The prompt the section set before goes to the history, as AUTOEXEC.BAT's does.
TEST(DosboxInstall, TheOldPromptToldBeforeTheFileIsReplaced) {
  ConfSession s;
  std::vector<std::pair<std::string, std::string>> told;
  s.options.before_replace = [&told](const std::string& name, std::string_view prompt) {
    told.emplace_back(name, std::string(prompt));
  };
  WriteBytes(s.conf, "[autoexec]\nSET PROMPT=$n$g\n@set prompt=$p$g\n[sdl]\nprompt=x\n");
  ASSERT_EQ(s.Run("3cQn"), 0) << s.ErrorLine();
  ASSERT_GE(told.size(), 1u);
  EXPECT_EQ(told[0], std::make_pair(s.conf, std::string("$p$g")));
}

TEST(DosboxInstall, BackupAndLinkAsForAutoexec) {
  ConfSession s;
  s.options.backup = true;
  const std::string real = s.scratch / "real.conf";
  const std::string old = "[autoexec]\r\nmount c /d\r\n";
  WriteBytes(real, old);
  chmod(real.c_str(), 0640);
  ASSERT_EQ(symlink("real.conf", s.conf.c_str()), 0);
  ASSERT_EQ(s.Run("3cQn"), 0) << s.ErrorLine();
  // The link still points where it did; its target has the new content,
  // and keeps its mode.
  struct stat st;
  ASSERT_EQ(lstat(s.conf.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::string crlf_block = kBlock074;
  for (std::size_t at = 0; (at = crlf_block.find('\n', at)) != std::string::npos; at += 2)
    crlf_block.insert(at, "\r");
  EXPECT_EQ(ReadBytes(real), old + crlf_block);
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(s.conf + ".bak"), old);
}

// Each refusal: one clear line, and every file as it was.
TEST(DosboxInstall, RefusedChangesNothing) {
  struct Case {
    std::string what;
    std::function<void(ConfSession&)> set_up;
    int16_t error;
    std::string said;
  };
  std::unique_ptr<dosfs::Replacement> held;
  const std::vector<Case> cases = {
      {"a section past 4096 bytes",
       [](ConfSession& s) { WriteBytes(s.conf, "[autoexec]\n" + std::string(4040, 'x') + "\n"); },
       dos_error::kHeapOverflow, "Autoexec.bat file overflow"},
      {"another run updating it",
       [&held](ConfSession& s) {
         WriteBytes(s.conf, "[autoexec]\n");
         held = std::make_unique<dosfs::Replacement>(s.host);
         ASSERT_EQ(held->Begin(s.conf), 0);
       },
       dos_error::kAccessDenied, "another run is updating"},
      {"a directory in its place",
       [](ConfSession& s) { std::filesystem::create_directory(s.conf); }, dos_error::kAccessDenied,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfSession s;
    s.SetAutoexec("rem old\r\n");
    c.set_up(s);
    const std::string before = std::filesystem::is_regular_file(s.conf) ? ReadBytes(s.conf) : "";
    EXPECT_EQ(s.Run("3cQyC"), 1);
    EXPECT_EQ(s.Summary().written.size(), 0u);
    const std::string line = s.ErrorLine();
    EXPECT_NE(line.find("error " + std::to_string(c.error)), std::string::npos) << line;
    EXPECT_NE(line.find(c.said), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    if (std::filesystem::is_regular_file(s.conf)) {
      EXPECT_EQ(ReadBytes(s.conf), before);
    }
    EXPECT_EQ(s.Autoexec(), "rem old\r\n");
    EXPECT_FALSE(Exists(s.cwd + "/PRMPT.BAT"));
    EXPECT_FALSE(Exists(s.cwd + "/vor-temp.tmp"));
    held.reset();
  }
}

// The new configuration is read back whole through a fresh open, whether
// the kernel copied it from vor-temp.tmp or it went through the buffer (a
// copy across file systems): what a faulty drive stores or reads back
// wrongly is data error 154, and the old configuration stays, with nothing
// left beside it. Zeros read from vor-temp.tmp matter only where its bytes
// go through the buffer: the kernel copies what the file holds.
TEST(DosboxInstall, ANewConfThatReadsBackWronglyIsNotPutInPlace) {
  using Faulty = testing::FaultyFileSystem;
  struct Fault {
    const char* name;
    std::function<void(Faulty&)> set;
    bool harmless_in_the_kernel = false;
    bool harmless = false;
  };
  const std::string lock = "dosbox.conf.vor-lock";
  const Fault faults[] = {
      {"a sound drive", [](auto&) {}, true, true},
      {"vor-temp.tmp reads zeros", [](auto& f) { f.ZeroReadsOn("vor-temp.tmp"); }, true},
      {"zeros at bytes 20 to 59", [&](auto& f) { f.StoreZerosOn(lock, 20, 60); }},
      {"zeros past 70000", [&](auto& f) { f.StoreZerosOn(lock, 70000, 1 << 30); }},
      {"nothing past 70000", [&](auto& f) { f.StoreAtMostOn(lock, 70000); }},
      {"the new file reads zeros", [&](auto& f) { f.ZeroReadsOn(lock, O_RDONLY); }},
  };
  // Large enough for several blocks; the section itself stays small.
  std::string old = "[autoexec]\nmount c /d\n[sdl]\n";
  for (int i = 0; old.size() < 90000; ++i) old += "# line " + std::to_string(i) + "\n";
  for (bool kernel : {true, false}) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(fault.name) + (kernel ? ", in the kernel" : ", other device"));
      ConfSession s;
      Faulty faulty(s.host);
      if (!kernel) faulty.FailOn(Faulty::Op::kCopyRange, lock, EXDEV, Faulty::kEvery);
      fault.set(faulty);
      s.fs = &faulty;
      WriteBytes(s.conf, old);
      if (fault.harmless || (kernel && fault.harmless_in_the_kernel)) {
        ASSERT_EQ(s.Run("3cQn"), 0) << s.ErrorLine();
        EXPECT_EQ(ReadBytes(s.conf),
                  "[autoexec]\nmount c /d\n" + kBlock074 +
                      old.substr(std::string("[autoexec]\nmount c /d\n").size()));
        continue;
      }
      EXPECT_EQ(s.Run("3cQn"), 1);
      EXPECT_EQ(s.ErrorLine(), "vorlindex: error 154: the new content of " + s.conf +
                                   " read back other than it was written, so " + s.conf +
                                   " was left as it was (its file system is faulty: run from a "
                                   "directory on another one)\n");
      EXPECT_TRUE(ReadBytes(s.conf) == old);
      // The copy stays in the current directory, as AUTOEXEC.BAT's does.
      EXPECT_EQ(Names(s.scratch.path()), (std::set<std::string>{"c", "cur", "dosbox.conf"}));
      EXPECT_TRUE(ReadBytes(s.cwd + "/vor-temp.tmp").find(kBlock074) != std::string::npos);
    }
  }
}

// The backup is read back whole against the configuration before it takes
// its name: a kernel copy that stops short goes on through the buffer, and
// a backup that still comes out short or wrong is data error 154 and never
// replaces the good backup there was; the configuration stays as it was.
TEST(DosboxInstall, TheBackupIsReadBackAndABadOneReplacesNoGoodOne) {
  using Faulty = testing::FaultyFileSystem;
  struct Case {
    const char* name;
    std::function<void(Faulty&)> set;
    int error;  // 0: the backup is made whole
  };
  const std::string bak = "dosbox.conf.bak";
  const Case cases[] = {
      {"the kernel copies nothing", [&](Faulty& f) { f.ShortCopiesOn(bak, 0); }, 0},
      {"5 bytes a call", [&](Faulty& f) { f.ShortCopiesOn(bak, 5); }, 0},
      {"the drive keeps 5 bytes", [&](Faulty& f) { f.StoreAtMostOn(bak, 5); }, 154},
      {"the drive keeps nothing", [&](Faulty& f) { f.StoreAtMostOn(bak, 0); }, 154},
      {"the drive stores zeros", [&](Faulty& f) { f.StoreZerosOn(bak, 3, 9); }, 154},
  };
  const std::string old = "[autoexec]\r\nmount c /d\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfSession s;
    Faulty faulty(s.host);
    c.set(faulty);
    s.fs = &faulty;
    s.options.backup = true;
    WriteBytes(s.conf, old);
    WriteBytes(s.conf + ".bak", "older");
    if (c.error == 0) {
      ASSERT_EQ(s.Run("3cQn"), 0) << s.ErrorLine();
      EXPECT_EQ(ReadBytes(s.conf + ".bak"), old);
      continue;
    }
    EXPECT_EQ(s.Run("3cQn"), 1);
    EXPECT_NE(s.ErrorLine().find("error 154: "), std::string::npos) << s.ErrorLine();
    EXPECT_EQ(ReadBytes(s.conf + ".bak"), "older");
    EXPECT_EQ(ReadBytes(s.conf), old);
    EXPECT_EQ(Names(s.scratch.path()),
              (std::set<std::string>{"c", "cur", "dosbox.conf", "dosbox.conf.bak"}));
    EXPECT_FALSE(Exists(s.cwd + "/vor-temp.tmp"));
  }
}

// Without locks a vor-temp.tmp left behind cannot be told from another
// run's: a run whose configuration update fails takes its own away, so
// that the next run goes through instead of failing with 5.
TEST(DosboxInstall, WithoutLocksAFailedRunLeavesNoCopyToBlockTheNext) {
  using Faulty = testing::FaultyFileSystem;
  ConfSession s;
  const std::string old = "[autoexec]\nmount c /d\n";
  WriteBytes(s.conf, old);
  Faulty full(s.host);
  full.FailOn(Faulty::Op::kLock, "", ENOLCK, Faulty::kEvery);
  full.FailOn(Faulty::Op::kWrite, "vor-temp.tmp", ENOSPC);
  s.fs = &full;
  EXPECT_EQ(s.Run("3cQn"), 1);
  EXPECT_NE(s.ErrorLine().find("error 101"), std::string::npos) << s.ErrorLine();
  EXPECT_TRUE(Names(s.cwd).empty()) << "vor-temp.tmp was left";
  EXPECT_EQ(ReadBytes(s.conf), old);
  Faulty room(s.host);
  room.FailOn(Faulty::Op::kLock, "", ENOLCK, Faulty::kEvery);
  s.fs = &room;
  ASSERT_EQ(s.Run("3cQn"), 0) << s.ErrorLine();
  EXPECT_EQ(ReadBytes(s.conf), old + kBlock074);
}

// A CD-ROM that the configuration mounts is never written.
TEST(DosboxInstall, ACdromDriveIsReadOnly) {
  InstallSession s;
  TempDir cd;
  ASSERT_EQ(s.drives.Map('D', cd.path(), true, "mount d"), "");
  EXPECT_EQ(s.Run("3cQyD"), 1);
  EXPECT_NE(s.ErrorLine().find("error 150"), std::string::npos) << s.ErrorLine();
  EXPECT_TRUE(Names(cd.path()).empty());
}

struct Places {
  TempDir dir;
  std::string cwd = dir / "cwd";
  std::string home = dir / "home";
  Places() {
    std::filesystem::create_directories(cwd);
    std::filesystem::create_directories(home);
  }
  DosboxPlaces places() const { return {cwd, home, std::nullopt}; }
  void Touch(const std::string& path) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, "[autoexec]\n");
  }
};

// A link is followed as AUTOEXEC.BAT's is, except another user's in a
// world-writable sticky directory: that configuration is refused with one
// line before the screen, and the file it points to stays as it was.
TEST(DosboxSetup, AnotherUsersLinkInAStickyDirectoryRefused) {
  Places p;
  const std::string target = p.dir / "target.conf";
  WriteBytes(target, "[autoexec]\n");
  const std::string link = p.cwd + "/dosbox.conf";
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(chmod(p.cwd.c_str(), 01777), 0);
  if (lchown(link.c_str(), 1234, 1234) != 0) GTEST_SKIP() << "cannot change owners here";
  dosfs::HostFileSystem fs;
  dosfs::Drives drives;
  const DosboxSetup setup = SetUpDosbox(fs, {}, p.places(), drives);
  EXPECT_EQ(setup.problem, "--dosbox: cannot read " + link + ": access denied (DOS error 5)");
  EXPECT_EQ(ReadBytes(target), "[autoexec]\n");
}

TEST(DosboxSetup, TheConfDosboxWouldLoad) {
  struct Case {
    std::string what;
    std::vector<std::string> files;  // under the places' directory
    std::optional<std::string> named;
    std::string taken;  // "" for none
    std::size_t found;
  };
  const std::vector<Case> cases = {
      {"named", {"cwd/dosbox.conf"}, "my.conf", "cwd/my.conf", 0},
      {"dosbox-x.conf here first",
       {"cwd/dosbox.conf", "cwd/dosbox-x.conf"},
       {},
       "cwd/dosbox-x.conf",
       0},
      {"dosbox.conf here",
       {"cwd/dosbox.conf", "home/.dosbox/dosbox-0.74-3.conf"},
       {},
       "cwd/dosbox.conf",
       0},
      {"0.74's newest version",
       {"home/.dosbox/dosbox-0.74.conf", "home/.dosbox/dosbox-0.74-10.conf",
        "home/.dosbox/dosbox-0.74-3.conf"},
       {},
       "home/.dosbox/dosbox-0.74-10.conf",
       3},
      {"X before Staging before 0.74",
       {"home/.dosbox/dosbox-0.74-3.conf", "home/.config/dosbox/dosbox-staging.conf",
        "home/.config/dosbox-x/dosbox-x-2024.07.01.conf"},
       {},
       "home/.config/dosbox-x/dosbox-x-2024.07.01.conf",
       3},
      {"Staging in ~/.dosbox",
       {"home/.dosbox/dosbox-staging.conf"},
       {},
       "home/.dosbox/dosbox-staging.conf",
       1},
      {"none", {"home/.dosbox/notes.txt"}, {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Places p;
    for (const std::string& f : c.files) p.Touch(p.dir / f);
    dosfs::HostFileSystem fs;
    const ConfChoice choice = ChooseDosboxConf(fs, c.named, p.places());
    EXPECT_EQ(choice.path, c.taken.empty() ? "" : p.dir / c.taken);
    EXPECT_EQ(choice.found.size(), c.found);
    EXPECT_EQ(choice.why.empty(), c.taken.empty());
  }
}

TEST(DosboxSetup, DrivesFromTheMountLines) {
  Places p;
  std::filesystem::create_directories(p.home + "/dos");
  std::filesystem::create_directories(p.cwd + "/games");
  std::filesystem::create_directories(p.dir / "cd");
  std::filesystem::create_directories(p.dir / "mine");
  WriteBytes(p.home + "/dos/COMMAND.COM", "");
  WriteBytes(p.cwd + "/dosbox.conf", "[autoexec]\nmount c ~/dos\nmount e games\nmount d \"" +
                                         (p.dir / "cd") +
                                         "\" -t cdrom\nmount f /nowhere\n"
                                         "mount -u f\nimgmount g disk.img\nmount e /elsewhere\n");
  dosfs::HostFileSystem fs;
  dosfs::Drives drives;
  ASSERT_EQ(drives.Add("E=" + (p.dir / "mine")), "");
  DosboxOptions options;
  options.shell = "c:\\COMMAND.COM";
  const DosboxSetup setup = SetUpDosbox(fs, options, p.places(), drives);
  ASSERT_EQ(setup.problem, "");
  EXPECT_EQ(drives.Root('C'), p.home + "/dos");
  EXPECT_EQ(drives.Root('D'), p.dir / "cd");
  EXPECT_TRUE(drives.ReadOnly('D'));
  EXPECT_FALSE(drives.ReadOnly('C'));
  EXPECT_EQ(drives.Root('E'), p.dir / "mine");  // --drive wins
  EXPECT_EQ(drives.Root('F'), std::nullopt);    // unmounted again
  EXPECT_EQ(drives.Root('G'), std::nullopt);    // a disk image
  EXPECT_EQ(setup.target.conf, p.cwd + "/dosbox.conf");
  EXPECT_EQ(setup.target.flavour, Flavour::kDosbox074);
  EXPECT_EQ(setup.target.shell, "C:\\COMMAND.COM");
  std::string notes;
  for (const std::string& n : setup.notes) notes += n + "\n";
  EXPECT_NE(notes.find("--drive E=" + (p.dir / "mine") + " wins over"), std::string::npos) << notes;
  EXPECT_NE(notes.find("imgmount g disk.img) mounts a disk image"), std::string::npos) << notes;
  EXPECT_NE(notes.find("(a CD-ROM: read-only)"), std::string::npos) << notes;
}

// Given a way to map disk images, the imgmount lines of FAT disks map their
// drives (a --drive of the same letter still wins); a CD image, an image
// that cannot be used and a disk without a file system map nothing.
TEST(DosboxSetup, DiskImagesFromTheImgmountLines) {
  Places p;
  std::filesystem::create_directories(p.dir / "mine");
  WriteBytes(p.cwd + "/dosbox.conf",
             "[autoexec]\nimgmount c ~/dos622.img -t hdd\nimgmount d game.iso -t iso\n"
             "imgmount e broken.img\nimgmount f other.img\nimgmount 2 raw.img -fs none\n");
  dosfs::HostFileSystem fs;
  dosfs::Drives drives;
  ASSERT_EQ(drives.Add("F=" + (p.dir / "mine")), "");
  std::vector<std::string> asked;
  DosboxOptions options;
  options.map_image = [&](const std::string& mapping) {
    asked.push_back(mapping);
    return mapping.starts_with("E=") ? std::string("--drive " + mapping + ": not a FAT image")
                                     : std::string();
  };
  const DosboxSetup setup = SetUpDosbox(fs, options, p.places(), drives);
  ASSERT_EQ(setup.problem, "");
  EXPECT_EQ(asked, (std::vector<std::string>{"C=" + p.home + "/dos622.img",
                                             "E=" + p.cwd + "/broken.img"}));
  std::string notes;
  for (const std::string& n : setup.notes) notes += n + "\n";
  EXPECT_NE(notes.find("drive C: the disk image " + p.home + "/dos622.img, from line 2"),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("(imgmount d game.iso -t iso) mounts a disk image, not a directory"),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("(imgmount e broken.img) mounts a disk image that is not mapped: --drive "
                       "E="),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("--drive F=" + (p.dir / "mine") + " wins over line 5"), std::string::npos)
      << notes;
}

TEST(DosboxSetup, BadConfsOneLineEach) {
  struct Case {
    std::string what, conf;
    std::optional<std::string> shell;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"a mount of a missing directory",
       "[autoexec]\nmount c ~/missing\n",
       {},
       "line 2 (mount c ~/missing)"},
      {"a shell on no mapped drive", "[autoexec]\n", "D:\\COMMAND.COM", "no drive D: is mapped"},
      {"a shell that is not there", "[autoexec]\nmount c .\n", "C:\\DOS\\COMMAND.COM",
       "no such file on drive C:"},
      {"a shell that is no DOS path", "[autoexec]\n", "/bin/sh", "expected a DOS path"},
      {"a section past 4096 bytes already",
       "[autoexec]\n" + std::string(4100, 'x') + "\n",
       {},
       "more than the 4096 that DOSBox 0.74 holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Places p;
    WriteBytes(p.cwd + "/dosbox.conf", c.conf);
    dosfs::HostFileSystem fs;
    dosfs::Drives drives;
    DosboxOptions options;
    options.shell = c.shell;
    const DosboxSetup setup = SetUpDosbox(fs, options, p.places(), drives);
    EXPECT_NE(setup.problem.find(c.said), std::string::npos) << setup.problem;
    EXPECT_EQ(setup.problem.find('\n'), std::string::npos);
  }
  // A directory where the file named should be.
  {
    Places p;
    std::filesystem::create_directory(p.cwd + "/dosbox.conf");
    dosfs::HostFileSystem fs;
    dosfs::Drives drives;
    DosboxOptions named;
    named.conf = "dosbox.conf";
    EXPECT_NE(SetUpDosbox(fs, named, p.places(), drives).problem.find("cannot read"),
              std::string::npos);
  }
  // No file at all.
  Places p;
  dosfs::HostFileSystem fs;
  dosfs::Drives drives;
  EXPECT_NE(SetUpDosbox(fs, {}, p.places(), drives).problem.find("no DOSBox configuration found"),
            std::string::npos);
}

TEST(DosboxPreview, AsTheFlavoursShellShowsIt) {
  struct Case {
    std::string what, conf;
    std::optional<Flavour> flavour;
    std::vector<std::string> said;  // in the preview, in order
    std::string problem;
  };
  const std::string block = "Echo off\nSET PROMPT=$e[1;32m$p$g\nEcho on\n";
  const std::vector<Case> cases = {
      {"0.74 with a real shell",
       "[autoexec]\nmount c .\n" + block +
           "SET COMSPEC=C:\\COMMAND.COM\nC:\\COMMAND.COM\n"
           "SET PROMPT=$n$g\n",
       Flavour::kDosbox074,
       {"DOSBox 0.74's own shell shows no prompt",
        "Line 7 starts a real DOS shell, C:\\COMMAND.COM", "Shown as DOSBox's shell writes it",
        "line 4: SET PROMPT=$e[1;32m$p$g", "C:\\"},
       ""},
      {"Staging without a shell",
       "[autoexec]\n" + block,
       Flavour::kStaging,
       {"DOSBox Staging's own shell shows no prompt",
        "No line of [autoexec] starts a real DOS shell"},
       ""},
      {"0.74 with a PROMPT line only",
       "[autoexec]\nPROMPT $p$g\n",
       Flavour::kDosbox074,
       {"Line 2 (PROMPT $p$g): DOSBox 0.74 answers \"Illegal command: Prompt.\""},
       "sets no prompt"},
      {"X with PROMPT",
       "# This is the configuration file for DOSBox-X\n[autoexec]\nPROMPT $p$g\n",
       std::nullopt,
       {"DOSBox-X (its header comment", "Shown as DOSBox-X's shell writes it",
        "line 3: PROMPT $p$g"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir / "dosbox.conf", c.conf);
    dosfs::HostFileSystem fs;
    compose::RenderContext context;
    // No --dos: the flavour's target.
    const ConfPreview p = PreviewDosboxConf(fs, dir / "dosbox.conf", c.flavour, false, context);
    std::size_t at = 0;
    for (const std::string& s : c.said) {
      const std::size_t found = p.text.find(s, at);
      EXPECT_NE(found, std::string::npos) << s << " in\n" << p.text;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(p.problem.empty(), c.problem.empty()) << p.problem;
    EXPECT_NE(p.problem.find(c.problem), std::string::npos);
    // The prompt that takes effect is the one before the shell starts.
    EXPECT_EQ(p.text.find("$n$g"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorlindex
