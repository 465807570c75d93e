// The DOS file layer on its own, over a scratch directory: the pending
// result, names, and replacements that must not take effect.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/dos_error.h"
#include "base/termination.h"
#include "dosfs/byte_tally.h"
#include "dosfs/checked_files.h"
#include "dosfs/dos_files.h"
#include "dosfs/drives.h"
#include "dosfs/file_system.h"
#include "install_faulty_fs.h"
#include "install_session.h"

namespace vorlindex::dosfs {
namespace {

bool IsOpen(const TextFile& f) {
  return f.mode() != TextFile::Mode::kClosed;
}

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
  EXPECT_TRUE(IsOpen(out));
  l.files.Write(out, "dropped");
  l.files.WriteLn(out);
  l.files.Close(out);  // acts
  EXPECT_FALSE(IsOpen(out));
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
  EXPECT_FALSE(IsOpen(missing));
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
    EXPECT_FALSE(IsOpen(f));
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

// Files are read in blocks: a line end, a line or the end of the file that
// falls on the edge of a block is read as anywhere else.
TEST(InstallDosFiles, LinesAcrossBlockEdges) {
  constexpr std::size_t kBlock = TextFile::kBlock;
  const std::string a(kBlock - 1, 'a');  // one byte short of the first block
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CrLfSplitByTheEdge", a + "\r\nnext\r\n", {a, "next"}},
      {"LoneCrLastOfBlock", a + "\rnext\r\n", {a, "next"}},
      {"LfFirstOfBlock", a + "a\nnext", {a + "a", "next"}},
      {"CtrlZFirstOfBlock", a.substr(1) + "\r\n\x1a" + "after\r\n", {a.substr(1)}},
      {"LineOfSeveralBlocks",
       std::string(3 * kBlock + 5, 'l') + "\r\nend\r\n",
       {std::string(3 * kBlock + 5, 'l'), "end"}},
      {"LastLineWithoutEndOnTheEdge",
       a + "\n" + std::string(kBlock, 'z'),
       {a, std::string(kBlock, 'z')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer l;
    WriteBytes(l.dir / "IN.TXT", c.bytes);
    TextFile in;
    l.files.Assign(in, "IN.TXT");
    l.files.Reset(in);
    std::vector<std::string> lines;
    do {
      lines.emplace_back(l.files.ReadLine(in));
    } while (!l.files.Eof(in) && lines.size() <= c.lines.size());
    EXPECT_EQ(l.pending(), 0);
    EXPECT_EQ(lines, c.lines);
  }
}

// Output is gathered into blocks: pieces smaller and larger than a block
// reach the file whole and in order, once it is closed.
TEST(InstallDosFiles, WritesAcrossBlockEdges) {
  Layer l;
  constexpr std::size_t kBlock = TextFile::kBlock;
  std::string want;
  TextFile out;
  l.files.Assign(out, "OUT.TXT");
  l.files.Rewrite(out);
  char c = 'a';
  for (std::size_t size : {std::size_t{1}, kBlock - 2, std::size_t{1}, std::size_t{3},
                           3 * kBlock + 7, kBlock, std::size_t{10}}) {
    std::string piece(size, c++);
    l.files.Write(out, piece);
    l.files.WriteLn(out);
    want += piece + "\r\n";
  }
  EXPECT_LT(ReadBytes(l.dir / "OUT.TXT").size(), want.size());  // the last block waits
  l.files.Close(out);
  EXPECT_EQ(l.pending(), 0);
  EXPECT_EQ(ReadBytes(l.dir / "OUT.TXT"), want);
}

// A file system that copies in the kernel for its first `kernel_copies`
// calls (-1: all), then refuses or fails with `then`.
class KernelCopies : public testing::FaultyFileSystem {
 public:
  KernelCopies(FileSystem& real, int kernel_copies, int then)
      : FaultyFileSystem(real), real_(real), left_(kernel_copies), then_(then) {}
  int CopyRange(int from, off_t from_at, int to, off_t to_at, std::size_t size,
                std::size_t* copied) override {
    ++calls;
    if (left_ == 0) {
      *copied = 0;
      return then_;
    }
    if (left_ > 0) --left_;
    return FaultyFileSystem::CopyRange(from, from_at, to, to_at, size, copied);
  }
  int calls = 0;

 private:
  FileSystem& real_;
  int left_;
  int then_;
};

// Copy() takes every byte from where the file stands, a Ctrl-Z too, behind
// what was written before, whether the kernel copies all, none (refused at
// once: ENOSYS, EXDEV; or copying nothing, as some file systems do) or some
// and then refuses, fails or copies nothing more: what is left goes through
// the buffer. The output tally takes the bytes written and, for those
// copied, the tally the copy was given; a look for a break comes between
// chunks.
TEST(InstallDosFiles, CopyTakesEveryByteInTheKernelOrThroughTheBuffer) {
  std::string big;
  for (int i = 0; big.size() < 3 * TextFile::kCopyChunk + 17; ++i)
    big += "line " + std::to_string(i) + (i % 1999 ? "\r\n" : "\n");
  const std::string texts[] = {"", "a", "a\r\n\x1a b\r\n", big};
  struct Way {
    const char* name;
    int kernel_copies;
    int then;
    std::size_t most = TextFile::kCopyChunk;  // a kernel copy's bytes a call at most
  };
  const Way ways[] = {{"kernel", -1, 0},
                      {"refused", 0, ENOSYS},
                      {"other device", 0, EXDEV},
                      {"refused later", 1, EINVAL},
                      {"failed later", 2, EIO},
                      {"nothing copied", -1, 0, 0},
                      {"short copies", -1, 0, 4097},
                      {"nothing copied later", 1, 0}};
  for (const std::string& t : texts) {
    for (const Way& way : ways) {
      for (bool after_a_line : {false, true}) {
        SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(t.size()) + " bytes" +
                     (after_a_line ? ", after a line" : ""));
        Layer l;
        KernelCopies fs(l.host, way.kernel_copies, way.then);
        fs.ShortCopiesOn("OUT.TXT", way.most);
        DosFiles files(fs, l.drives, l.dir.path());
        WriteBytes(l.dir / "IN.TXT", t);
        TextFile in, out;
        files.Assign(in, "IN.TXT");
        files.Reset(in);
        files.Assign(out, "OUT.TXT");
        files.Rewrite(out);
        ByteTally written;
        out.TallyOutput(&written);
        files.Write(out, "head\r\n");
        std::size_t start = 0;
        if (after_a_line) {
          std::string_view line = files.ReadLine(in);
          start = std::min(t.size(), line.size() + 2);
          if (t.compare(line.size(), 2, "\r\n") != 0) start = std::min(t.size(), line.size() + 1);
        }
        int looks = 0;
        ByteTally holds, want;
        holds.Add(std::string_view(t).substr(start));
        want.Add("head\r\n" + t.substr(start));
        files.Copy(
            in, out, [&] { ++looks; }, &holds);
        EXPECT_TRUE(written == want) << written.count() << " bytes tallied, " << want.count();
        files.CheckWritten(out, written);
        EXPECT_TRUE(written == want) << "tallied again: " << written.count();
        files.Close(out);
        EXPECT_EQ(files.TakeIoResult(), 0);
        EXPECT_EQ(ReadBytes(l.dir / "OUT.TXT"), "head\r\n" + t.substr(start));
        if (t.size() > 2 * TextFile::kCopyChunk && way.most == TextFile::kCopyChunk) {
          EXPECT_GE(looks, 3);
        }
        if (way.kernel_copies == -1 && way.most > 0 && t.size() > TextFile::kBlock) {
          // The kernel did the copying: the buffer only met the end.
          using Op = testing::FaultyFileSystem::Op;
          EXPECT_LE(fs.Sizes(Op::kRead, "IN.TXT").size(), 2u);
        }
      }
    }
  }
}

// The file written is read back whole through a fresh open, by length and
// checksum, however its bytes went (in the kernel or through the buffer):
// a drive that stores zeros, drops what goes past a size or reads back
// zeros through any descriptor is a data error, and a replacement then
// does not take the old file's place.
TEST(InstallDosFiles, WhatIsWrittenIsReadBackWhole) {
  std::string text = "@echo off\r\n";
  for (int i = 0; text.size() < 90000; ++i) text += "rem line " + std::to_string(i) + "\r\n";
  struct Fault {
    const char* name;
    std::function<void(testing::FaultyFileSystem&)> set;
  };
  const Fault faults[] = {
      {"zeros at bytes 20 to 59", [](auto& f) { f.StoreZerosOn(".vor-lock", 20, 60); }},
      {"zeros past 70000", [](auto& f) { f.StoreZerosOn(".vor-lock", 70000, 1 << 30); }},
      {"nothing past 70000", [](auto& f) { f.StoreAtMostOn(".vor-lock", 70000); }},
      {"zeros read back", [](auto& f) { f.ZeroReadsOn(".vor-lock", O_RDONLY); }},
  };
  for (int kernel : {-1, 0}) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(fault.name) + (kernel ? ", in the kernel" : ", other device"));
      Layer l;
      KernelCopies fs(l.host, kernel, EXDEV);
      fault.set(fs);
      DosFiles files(fs, l.drives, l.dir.path());
      WriteBytes(l.dir / "IN.TXT", text);
      WriteBytes(l.dir / "c/OLD.TXT", "old\r\n");
      TextFile in, out;
      files.Assign(in, "IN.TXT");
      files.Reset(in);
      files.Assign(out, "C:\\OLD.TXT");
      files.Replace(out);
      ByteTally written, holds;
      out.TallyOutput(&written);
      holds.Add(text);
      files.Write(out, "head\r\n");
      files.Copy(in, out, {}, &holds);
      ASSERT_EQ(files.io_result().value(), 0);
      files.CheckWritten(out, written);
      files.Close(out);
      EXPECT_EQ(files.TakeIoResult(), vorlindex::dos_error::kDataError);
      EXPECT_EQ(files.last_failure().reason,
                "the new content of C:\\OLD.TXT read back other than it was written, so "
                "C:\\OLD.TXT was left as it was");
      EXPECT_EQ(ReadBytes(l.dir / "c/OLD.TXT"), "old\r\n");
      EXPECT_EQ(Names(l.dir / "c"), std::set<std::string>{"OLD.TXT"});
    }
  }
}

// Checked at the call: the first operation that fails ends the run there
// with its number, the hook for what the screen owes called once before;
// a read loop over a failing file cannot go on reading nothing.
TEST(InstallDosFiles, CheckedFilesFailAtTheCall) {
  Layer l;
  testing::FaultyFileSystem fs(l.host);
  fs.FailOn(testing::FaultyFileSystem::Op::kRead, "IN.TXT", EIO, 2);
  DosFiles files(fs, l.drives, l.dir.path());
  CheckedFiles checked(files);
  std::string text;
  for (int i = 0; text.size() < 3 * TextFile::kBlock; ++i)
    text += "rem " + std::to_string(i) + "\r\n";
  WriteBytes(l.dir / "IN.TXT", text);
  TextFile in;
  files.Assign(in, "IN.TXT");
  checked.Reset(in);
  int before = 0, lines = 0;
  checked.BeforeFailing([&] {
    ++before;
    EXPECT_EQ(files.io_result().value(), 162) << "still pending when the hook runs";
  });
  try {
    while (!checked.Eof(in)) {
      checked.ReadLine(in);
      ++lines;
    }
    ADD_FAILURE() << "the loop ended without the failure";
  } catch (const termination::Termination& t) {
    EXPECT_TRUE(t.run_time_error);
    EXPECT_EQ(t.code, 162);
  }
  EXPECT_EQ(before, 1);
  EXPECT_GT(lines, 0);
  EXPECT_LT(static_cast<std::size_t>(lines), text.size() / 6);
  // A step that looks at the result itself goes below: nothing is raised.
  checked.BeforeFailing({});
  TextFile missing;
  files.Assign(missing, "NONE.TXT");
  files.Reset(missing);
  EXPECT_EQ(files.TakeIoResult(), 2);
  EXPECT_THROW(checked.Reset(missing), termination::Termination);
}

// A tally is the same however its bytes come in pieces, and changes with
// any byte changed, lost or moved.
TEST(InstallDosFiles, ByteTallyIsOfTheBytesNotTheirPieces) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += "rem line " + std::to_string(i) + "\r\n";
  ByteTally whole;
  whole.Add(bytes);
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 1000u}) {
    ByteTally pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      pieces.Add(std::string_view(bytes).substr(at, piece));
    EXPECT_TRUE(pieces == whole) << "pieces of " << piece;
  }
  auto tally = [](const std::string& b) {
    ByteTally t;
    t.Add(b);
    return t;
  };
  std::string zeroed = bytes;
  zeroed[5000] = '\0';
  std::string swapped = bytes;
  std::swap(swapped[100], swapped[101]);
  std::string shorter = bytes.substr(1);
  for (const std::string* changed : {&zeroed, &swapped, &shorter})
    EXPECT_FALSE(tally(*changed) == whole);
  // Long runs of the highest byte, and bytes of every value, whole and
  // byte by byte (no rows), over sizes about the runs of rows.
  const auto bytewise = [](std::string_view b) {
    ByteTally t;
    for (char c : b) t.Add(std::string_view(&c, 1));
    return t;
  };
  const std::string high(300000, '\xff');
  EXPECT_TRUE(tally(high) == bytewise(high));
  std::string mixed;
  uint32_t x = 1;
  for (int i = 0; i < 70000; ++i) mixed += static_cast<char>((x = x * 1103515245 + 12345) >> 23);
  for (std::size_t size : {15u, 16u, 17u, 4095u, 4096u, 4097u, 8200u, 70000u}) {
    const std::string_view b = std::string_view(mixed).substr(0, size);
    EXPECT_TRUE(tally(std::string(b)) == bytewise(b)) << size << " bytes";
  }
}

// The layer without a disk, for sessions that never reach the files.

}  // namespace
}  // namespace vorlindex::dosfs
