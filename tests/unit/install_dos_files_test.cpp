// The DOS file layer on its own, over a scratch directory: the pending
// result, names, and replacements that must not take effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "install/byte_tally.h"
#include "install/dos_files.h"
#include "install/drives.h"
#include "install/file_system.h"
#include "install_session.h"

namespace vorlindex::install {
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

// Copying the lines of a file at once gives what the loop of reading a line,
// writing it and a line end until the end of the file gives: for texts of
// CR, LF, Ctrl-Z and other bytes in every order, short and across blocks,
// from the start and after a first line read. The bytes it tallies are those
// of the file from where it stood up to a Ctrl-Z or the end.
TEST(InstallDosFiles, CopyLinesIsTheLineLoop) {
  Layer l;
  auto copy = [&](const std::string& bytes, bool skip_first, bool at_once) {
    std::size_t start = 0;
    if (skip_first) {
      start = std::min(bytes.find_first_of(std::string_view("\r\n\x1a", 3)), bytes.size());
      if (start < bytes.size() && bytes[start] != '\x1a')
        start += bytes.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    }
    const std::size_t stop = std::min(bytes.find('\x1a', start), bytes.size());
    ByteTally want, taken;
    want.Add(std::string_view(bytes).substr(start, stop - start));
    WriteBytes(l.dir / "IN.TXT", bytes);
    TextFile in, out;
    l.files.Assign(in, "IN.TXT");
    l.files.Reset(in);
    l.files.Assign(out, "OUT.TXT");
    l.files.Rewrite(out);
    if (skip_first) l.files.ReadLine(in);
    if (at_once) {
      l.files.CopyLines(in, out, {}, &taken);
      EXPECT_TRUE(taken == want) << taken.count() << " bytes tallied, " << want.count() << " meant";
    } else {
      do {
        std::string_view line = l.files.ReadLine(in);
        l.files.Write(out, line);
        l.files.WriteLn(out);
      } while (!l.files.Eof(in));
    }
    l.files.Close(out);
    EXPECT_EQ(l.files.TakeIoResult(), 0);
    return ReadBytes(l.dir / "OUT.TXT");
  };
  std::vector<std::string> texts = {
      "", "a", "a\r\n", "\r\n", "\r", "\n", "\x1a", "a\r\n\x1a b\r\n", "a\rb\nc\r\n\n\r\r\n"};
  std::mt19937 rng(11);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', 'c', '\x1a'};
  for (int i = 0; i < 100; ++i) {
    std::string t(rng() % 80, 'x');
    for (char& c : t) c = alphabet[rng() % (i % 4 ? 7 : 8)];  // a Ctrl-Z in some
    texts.push_back(t);
  }
  // Whole CR LF lines across blocks, with an odd line end here and there.
  std::string big;
  for (int i = 0; big.size() < 3 * TextFile::kBlock; ++i)
    big += (i % 997 == 0 ? "odd\r" : "line " + std::to_string(i)) + (i % 1999 ? "\r\n" : "\n");
  texts.push_back(big);
  texts.push_back(std::string(TextFile::kBlock - 1, 'a') + "\r\nb\r\n");
  texts.push_back(std::string(TextFile::kBlock + 17, 'a') + "\r\n" + big + "\x1a\r\n");
  texts.push_back("rem 1\r\nrem 2\r\nrem 3\r\n\x1arem 4\r\nrem 5\r\nrem 6\r\nrem 7\r\nrem 8\r\n");
  for (const std::string& t : texts) {
    for (bool skip_first : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(t.substr(0, 60)) + (skip_first ? " after a line" : ""));
      ASSERT_EQ(copy(t, skip_first, true), copy(t, skip_first, false));
    }
  }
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
}

// The layer without a disk, for sessions that never reach the files.

}  // namespace
}  // namespace vorlindex::install
