// The DOS file layer on its own, over a scratch directory: the pending
// result, names, and replacements that must not take effect.
#include <gtest/gtest.h>

#include <string>

#include "install/dos_files.h"
#include "install/drives.h"
#include "install/file_system.h"
#include "install_session.h"

namespace vorlindex::install {
namespace {

using testing::Names;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

struct Layer {
  TempDir dir;
  HostFileSystem host;
  Drives drives;
  DosFiles files{host, drives, dir.path()};
  Layer() {
    std::filesystem::create_directory(dir / "c");
    EXPECT_EQ(drives.Add("c=" + (dir / "c")), "");
  }
  int16_t pending() { return files.io_result().value(); }
};

TEST(InstallDosFiles, PendingResultStopsReadsAndWritesButNotOpenCloseErase) {
  Layer l;
  WriteBytes(l.dir / "IN.TXT", "line\r\n");
  TextFile in, out;
  l.files.Assign(in, "IN.TXT");
  l.files.Reset(in);
  l.files.Assign(out, "OUT.TXT");
  ASSERT_EQ(l.pending(), 0);

  l.files.io_result().Fail(101);
  std::string line = "untouched";
  l.files.ReadLn(in, line);
  EXPECT_EQ(line, "untouched");
  EXPECT_FALSE(l.files.Eof(in));  // "not at the end" while a result is pending
  l.files.Rewrite(out);           // acts: the file is created
  EXPECT_TRUE(out.IsOpen());
  l.files.Write(out, "dropped");
  l.files.WriteLn(out);
  l.files.Close(out);  // acts
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(ReadBytes(l.dir / "OUT.TXT"), "");
  l.files.Erase(out);  // acts
  EXPECT_FALSE(testing::Exists(l.dir / "OUT.TXT"));
  EXPECT_EQ(l.pending(), 101);  // successes left it alone

  // A failed open replaces the pending result and leaves the file closed;
  // closing it then stores 103.
  TextFile missing;
  l.files.Assign(missing, "NONE.TXT");
  l.files.Reset(missing);
  EXPECT_EQ(l.pending(), 2);
  EXPECT_FALSE(missing.IsOpen());
  l.files.Close(missing);
  EXPECT_EQ(l.files.TakeIoResult(), 103);
  EXPECT_EQ(l.pending(), 0);

  // With nothing pending the read goes on where it was.
  l.files.ReadLn(in, line);
  EXPECT_EQ(line, "line");
  EXPECT_TRUE(l.files.Eof(in));
}

TEST(InstallDosFiles, MissingFileAndMissingDirectoryNumbers) {
  Layer l;
  TextFile f;
  l.files.Assign(f, "C:\\AUTOEXEC.BAT");
  l.files.Reset(f);
  EXPECT_EQ(l.files.TakeIoResult(), 2);
  std::filesystem::remove(l.dir / "c");
  l.files.Reset(f);
  EXPECT_EQ(l.files.TakeIoResult(), 3);
  l.files.Rewrite(f);
  EXPECT_EQ(l.files.TakeIoResult(), 3);
  l.files.Assign(f, "X:\\AUTOEXEC.BAT");  // no such drive
  l.files.Rewrite(f);
  EXPECT_EQ(l.files.TakeIoResult(), 3);
}

TEST(InstallDosFiles, NamesMatchIgnoringCaseExactSpellingFirst) {
  Layer l;
  std::filesystem::create_directory(l.dir / "c/Dos");
  WriteBytes(l.dir / "c/Dos/config.sys", "sub");
  WriteBytes(l.dir / "c/autoexec.bat", "lower");
  WriteBytes(l.dir / "c/Autoexec.Bat", "mixed");
  WriteBytes(l.dir / "both.txt", "lower");
  WriteBytes(l.dir / "BOTH.TXT", "upper");
  struct Case {
    const char* name;
    const char* content;
  };
  for (Case c : {Case{"C:\\AUTOEXEC.BAT", "mixed"},  // no exact match: the first in order
                 Case{"c:\\autoexec.bat", "lower"}, Case{"C:\\DOS\\CONFIG.SYS", "sub"},
                 Case{"BOTH.TXT", "upper"}, Case{"both.txt", "lower"}, Case{"Both.Txt", "upper"}}) {
    SCOPED_TRACE(c.name);
    TextFile f;
    l.files.Assign(f, c.name);
    l.files.Reset(f);
    std::string line;
    l.files.ReadLn(f, line);
    EXPECT_EQ(l.files.TakeIoResult(), 0);
    EXPECT_EQ(line, c.content);
  }
  // Nothing outside the drive is reachable.
  TextFile f;
  l.files.Assign(f, "C:\\..\\both.txt");
  l.files.Reset(f);
  EXPECT_EQ(l.files.TakeIoResult(), 3);
  // A new file gets the name as given.
  l.files.Assign(f, "C:\\New.Bat");
  l.files.Rewrite(f);
  l.files.Close(f);
  EXPECT_EQ(l.files.TakeIoResult(), 0);
  EXPECT_TRUE(Names(l.dir / "c").count("New.Bat"));
}

// A replacement only takes effect at a close with nothing pending.
TEST(InstallDosFiles, UnfinishedReplacementLeavesOldFile) {
  Layer l;
  const std::string path = l.dir / "c/AUTOEXEC.BAT";
  WriteBytes(path, "old\r\n");
  {
    TextFile f;
    l.files.Assign(f, "C:\\AUTOEXEC.BAT");
    l.files.Replace(f);
    l.files.Write(f, "new");
    ASSERT_EQ(l.pending(), 0);
    EXPECT_EQ(ReadBytes(path), "old\r\n");  // not before the close
    EXPECT_EQ(Names(l.dir / "c").size(), 2u);

    l.files.io_result().Fail(162);
    l.files.Close(f);  // output was held back: not complete
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(l.files.TakeIoResult(), 162);
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(Names(l.dir / "c"), std::set<std::string>{"AUTOEXEC.BAT"});

    // Given up without a close: the same.
    l.files.Replace(f);
    l.files.Write(f, "new");
  }
  EXPECT_EQ(ReadBytes(path), "old\r\n");
  EXPECT_EQ(Names(l.dir / "c"), std::set<std::string>{"AUTOEXEC.BAT"});
}

TEST(InstallDosFiles, WrongDirectionAndClosedFile) {
  Layer l;
  TextFile f;
  l.files.Assign(f, "F.TXT");
  l.files.Write(f, "x");
  EXPECT_EQ(l.files.TakeIoResult(), 103);
  l.files.Rewrite(f);
  std::string line;
  l.files.ReadLn(f, line);
  EXPECT_EQ(l.files.TakeIoResult(), 104);
  l.files.Close(f);
  l.files.Reset(f);
  l.files.Write(f, "x");
  EXPECT_EQ(l.files.TakeIoResult(), 105);
}

// The layer without a disk, for sessions that never reach the files.

}  // namespace
}  // namespace vorlindex::install
