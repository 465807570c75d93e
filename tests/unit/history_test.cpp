// The prompt history: its file format, the rule of what it keeps, the file
// written through a file system that can fail, and what a run keeps in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <barrier>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "history/prompt_history.h"
#include "install_faulty_fs.h"
#include "install_session.h"
#include "program/run_history.h"
#include "session.h"

namespace vorlindex {
namespace {

using history::HistoryEntry;
using history::HistoryFile;
using testing::FaultyFileSystem;
using testing::TempDir;

std::string AllBytes() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}

HistoryEntry Entry(std::string id, int64_t time, std::string prompt) {
  return {std::move(id), time, "outcome of " + prompt, std::move(prompt)};
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HistoryFormat, AnyBytesComeBackAsTheyWere) {
  const std::vector<HistoryEntry> entries = {
      {"a", 1751285109, "written to PRMPT.BAT", "$e[0m$e[1;32m$p$e[0;1m"},
      {"b%20", 0, AllBytes(), AllBytes()},
      {"c", 7, "", "  blanks at both ends  "},
      {"d", 8, "percent", "100%25 %"},
      {"e", 9, "empty prompt", ""},
  };
  const std::string text = history::FormatHistory(entries);
  // Text a person can read and an editor keeps: printable ASCII lines, no
  // blank at a line's end.
  for (char c : text) EXPECT_TRUE((c >= 32 && c <= 126) || c == '\n') << static_cast<int>(c);
  EXPECT_EQ(text.find(" \n"), std::string::npos);
  EXPECT_TRUE(
      text.starts_with("vorlindex history 1\nentry a\ntime 1751285109\n"
                       "outcome written to PRMPT.BAT\nprompt $e[0m$e[1;32m$p$e[0;1m\n"))
      << text;
  std::vector<HistoryEntry> back;
  std::string error;
  ASSERT_TRUE(history::ParseHistory(text, &back, &error)) << error;
  EXPECT_EQ(back, entries);
}

TEST(HistoryFormat, WhatIsSkippedAndWhatIsRefused) {
  const std::string header = "vorlindex history 1\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> prompts;  // of the entries read
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"header only", header, {}},
      {"comments, unknown keys, CR LF",
       header + "# a note\nentry x\r\ncolour red\ntime 5\nprompt $p\r\n",
       {"$p"}},
      {"no prompt", header + "entry x\ntime 5\nentry y\nprompt $g\n", {"$g"}},
      {"broken escape",
       header + "entry x\nprompt %4\nentry y\nprompt %zz\nentry z\nprompt %41\n",
       {"A"}},
      {"bad time", header + "entry x\ntime -3\nprompt $p\nentry y\ntime 3\nprompt $g\n", {"$g"}},
      {"fields before any entry", header + "prompt $p\nentry y\nprompt $g\n", {"$g"}},
  };
  for (const Case& c : cases) {
    std::vector<HistoryEntry> entries;
    std::string error;
    ASSERT_TRUE(history::ParseHistory(c.text, &entries, &error)) << c.name << ": " << error;
    std::vector<std::string> prompts;
    for (const HistoryEntry& e : entries) prompts.push_back(e.prompt);
    EXPECT_EQ(prompts, c.prompts) << c.name;
  }
  for (std::string text :
       {"vorlindex history 2\nentry x\nprompt $p\n", "PROMPT $p$g\r\n", "vorlindex history 1 \n"}) {
    std::vector<HistoryEntry> entries;
    std::string error;
    EXPECT_FALSE(history::ParseHistory(text, &entries, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(HistoryRule, NewestFirstEachPromptOnceAtMostTwenty) {
  std::vector<HistoryEntry> older;
  for (int i = 0; i < 30; ++i)
    older.push_back(Entry("o" + std::to_string(i), i, "p" + std::to_string(i)));
  std::vector<HistoryEntry> kept = history::KeptEntries({Entry("new", 100, "p29")}, older);
  ASSERT_EQ(kept.size(), history::kHistoryLimit);
  EXPECT_EQ(kept[0].id, "new");
  // p29 is the new entry's prompt: its older entry is hidden, and the rest
  // come newest first.
  EXPECT_EQ(kept[1].id, "o28");
  EXPECT_EQ(kept[19].id, "o10");

  // Equal times keep their order; an id is taken once, the first one.
  kept = history::KeptEntries({Entry("a", 5, "x")},
                              {Entry("b", 5, "y"), Entry("a", 9, "z"), Entry("c", 5, "w")});
  std::vector<std::string> ids;
  for (const HistoryEntry& e : kept) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(HistoryFileOnDisk, MadeWithItsDirectoriesAndReadBack) {
  TempDir tmp;
  dosfs::HostFileSystem disk;
  const std::string dir = tmp / "state/deeper/vorlindex";
  HistoryFile file(disk, dir, "42");
  std::vector<HistoryEntry> entries;
  std::string problem;
  ASSERT_TRUE(file.Load(&entries, &problem)) << "no file yet is an empty history";
  EXPECT_TRUE(entries.empty());
  const std::vector<HistoryEntry> saved = {Entry("a", 1, "$p"), Entry("b", 2, AllBytes())};
  ASSERT_TRUE(file.Save(saved, true, &problem)) << problem;
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((tmp / "state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(file.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(file.Load(&entries, &problem)) << problem;
  EXPECT_EQ(entries, saved);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"history"}) << "no temporary file left";
}

// Every way a write can fail leaves the old file as it was and nothing else
// behind, and says where it failed.
TEST(HistoryFileOnDisk, AFailedWriteLeavesTheOldFile) {
  using Op = FaultyFileSystem::Op;
  struct Case {
    Op op;
    std::string where;
    int err;
  };
  const Case cases[] = {
      {Op::kOpen, ".tmp", EACCES}, {Op::kWrite, ".tmp", ENOSPC},    {Op::kClose, ".tmp", EIO},
      {Op::kSync, ".tmp", EIO},    {Op::kRename, "history", EROFS},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    dosfs::HostFileSystem disk;
    FaultyFileSystem faulty(disk);
    HistoryFile file(faulty, tmp / "vorlindex", "7");
    std::string problem;
    ASSERT_TRUE(file.Save({Entry("old", 1, "$p")}, false, &problem));
    const std::string before = ReadAll(file.path());
    faulty.FailOn(c.op, c.where, c.err);
    EXPECT_FALSE(file.Save({Entry("new", 2, "$g")}, true, &problem)) << static_cast<int>(c.op);
    EXPECT_NE(problem.find(std::strerror(c.err)), std::string::npos) << problem;
    EXPECT_EQ(ReadAll(file.path()), before);
    EXPECT_FALSE(std::filesystem::exists(tmp / "vorlindex/history.7.tmp"));
  }
}

TEST(HistoryFileOnDisk, WhatStandsInTheWay) {
  TempDir tmp;
  dosfs::HostFileSystem disk;
  std::string problem;
  std::vector<HistoryEntry> entries;
  // A file where the directory should be.
  std::ofstream(tmp / "file") << "x";
  HistoryFile under_file(disk, tmp / "file/vorlindex", "1");
  EXPECT_FALSE(under_file.Save({Entry("a", 1, "$p")}, false, &problem));
  EXPECT_NE(problem.find("Not a directory"), std::string::npos) << problem;
  // A directory where the file should be.
  std::filesystem::create_directories(tmp / "d/vorlindex/history");
  HistoryFile dir_at_file(disk, tmp / "d/vorlindex", "1");
  EXPECT_FALSE(dir_at_file.Load(&entries, &problem));
  // A file that is none of ours is refused, and a run never writes over it.
  std::filesystem::create_directories(tmp / "o/vorlindex");
  std::ofstream(tmp / "o/vorlindex/history") << "my own notes\n";
  HistoryFile other(disk, tmp / "o/vorlindex", "1");
  EXPECT_FALSE(other.Load(&entries, &problem));
  EXPECT_NE(problem.find("not a vorlindex history"), std::string::npos) << problem;
  RunHistory run(other, "run", [] { return int64_t{5}; });
  run.Built("$e[0m$p");
  run.Finish();
  EXPECT_FALSE(run.problem().empty());
  EXPECT_FALSE(run.prompt_kept());
  EXPECT_EQ(ReadAll(tmp / "o/vorlindex/history"), "my own notes\n");
}

// Whatever is found at the temporary file's name (left by a killed run whose
// process number comes round again, or planted where others may write) is
// never written into: the history goes to a file made anew, and what the
// name pointed to stays as it was.
TEST(HistoryFileOnDisk, WhatIsFoundAtTheTemporaryNameIsReplacedNeverWrittenInto) {
  enum class Planted { kHardLink, kSymlink, kFifo };
  for (Planted planted : {Planted::kHardLink, Planted::kSymlink, Planted::kFifo}) {
    TempDir tmp;
    dosfs::HostFileSystem disk;
    const std::string dir = tmp / "vorlindex";
    std::filesystem::create_directories(dir);
    const std::string temp = dir + "/history.9.tmp";
    const std::string other = tmp / "someone-elses";
    std::ofstream(other) << "keep me\n";
    int reader = -1;  // the FIFO's other end, so that opening it to write would not wait
    switch (planted) {
      case Planted::kHardLink:
        ASSERT_EQ(link(other.c_str(), temp.c_str()), 0);
        break;
      case Planted::kSymlink:
        ASSERT_EQ(symlink(other.c_str(), temp.c_str()), 0);
        break;
      case Planted::kFifo:
        ASSERT_EQ(mkfifo(temp.c_str(), 0666), 0);
        reader = open(temp.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        break;
    }
    HistoryFile file(disk, dir, "9");
    std::string problem;
    EXPECT_TRUE(file.Save({Entry("a", 1, "$p")}, true, &problem))
        << static_cast<int>(planted) << ": " << problem;
    EXPECT_EQ(ReadAll(other), "keep me\n") << static_cast<int>(planted);
    struct stat st {};
    ASSERT_EQ(lstat(file.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << static_cast<int>(planted);
    EXPECT_EQ(st.st_nlink, 1u) << static_cast<int>(planted);
    std::vector<HistoryEntry> entries;
    EXPECT_TRUE(file.Load(&entries, &problem)) << static_cast<int>(planted) << ": " << problem;
    EXPECT_EQ(entries.size(), 1u) << static_cast<int>(planted);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
    if (reader >= 0) {
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0) << "nothing went into the FIFO";
      close(reader);
    }
  }
}

// A history that is not a plain file, itself or where its link points, is
// never opened: opening a FIFO or a device has effects of its own (a writer
// waiting on the FIFO goes on; a device may rewind, or start a watchdog).
TEST(HistoryFileOnDisk, WhatIsNoPlainFileIsNeverOpened) {
  TempDir tmp;
  dosfs::HostFileSystem disk;
  FaultyFileSystem faulty(disk);
  const std::string dir = tmp / "vorlindex";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
  for (const std::string& target : {tmp / "fifo", std::string("/dev/null")}) {
    std::filesystem::remove(dir + "/history");
    std::filesystem::create_symlink(target, dir + "/history");
    bool opened = false;
    faulty.observer = [&](FaultyFileSystem::Op op, const std::string& path) {
      if (op == FaultyFileSystem::Op::kOpen && path.ends_with("/history")) opened = true;
    };
    HistoryFile file(faulty, dir, "1");
    std::vector<HistoryEntry> entries;
    std::string problem;
    EXPECT_FALSE(file.Load(&entries, &problem)) << target;
    EXPECT_NE(problem.find("not a plain file"), std::string::npos) << problem;
    EXPECT_FALSE(opened) << target;
  }
}

struct RunFixture {
  TempDir tmp;
  dosfs::HostFileSystem disk;
  FaultyFileSystem faulty{disk};
  HistoryFile file{faulty, tmp / "vorlindex", "1"};
  int64_t clock = 1000;
  int writes = 0;
  RunFixture() {
    faulty.observer = [this](FaultyFileSystem::Op op, const std::string& path) {
      if (op == FaultyFileSystem::Op::kRename && path.find(".tmp") != std::string::npos) ++writes;
    };
  }
  RunHistory Run(std::string id) {
    return RunHistory(file, std::move(id), [this] { return clock++; });
  }
  std::vector<HistoryEntry> OnDisk() {
    std::vector<HistoryEntry> entries;
    std::string problem;
    EXPECT_TRUE(file.Load(&entries, &problem)) << problem;
    return entries;
  }
};

TEST(RunHistoryTest, OneWritePerChangeAndTheOutcomeAtTheEnd) {
  RunFixture f;
  RunHistory run = f.Run("r1");
  run.Built("$e[0m");  // nothing built yet
  run.Finish();
  EXPECT_EQ(f.writes, 0);
  EXPECT_FALSE(run.prompt_kept());
  run.Built("$e[0m$e[1;32m$p");
  run.Finish();
  run.Built("$e[0m$e[1;32m$p");  // an invalid key changes nothing
  run.Finish();
  EXPECT_EQ(f.writes, 1);
  ASSERT_EQ(f.OnDisk().size(), 1u);
  EXPECT_EQ(f.OnDisk()[0].prompt, "$e[0m$e[1;32m$p$e[0;1m");
  EXPECT_EQ(f.OnDisk()[0].outcome, kUnfinishedOutcome);
  EXPECT_TRUE(run.prompt_kept());
  run.Built("$e[0m$e[1;32m$p$g");
  run.Finish();
  run.Ended("written to PRMPT.BAT");
  run.Finish();
  EXPECT_EQ(f.writes, 3);
  std::vector<HistoryEntry> disk = f.OnDisk();
  ASSERT_EQ(disk.size(), 1u) << "one entry per run, whatever it went through";
  EXPECT_EQ(disk[0].prompt, "$e[0m$e[1;32m$p$g$e[0;1m");
  EXPECT_EQ(disk[0].outcome, "written to PRMPT.BAT");
}

// The file is read once a run: a write finds the file as the run last
// wrote it, and takes what it holds as known. Once another run has written,
// the next write reads it again, and keeps that run's entry.
TEST(RunHistoryTest, TheFileIsReadOnlyWhenAnotherRunHasWritten) {
  RunFixture f;
  int reads = 0;
  f.faulty.observer = [&](FaultyFileSystem::Op op, const std::string& path) {
    if (op == FaultyFileSystem::Op::kRead && path.ends_with("/history")) ++reads;
  };
  RunHistory earlier = f.Run("r0");
  earlier.Built("$e[0m$t");
  earlier.Ended("written to PRMPT.BAT");
  earlier.Finish();
  RunHistory run = f.Run("r1");
  run.Built("$e[0m$p");
  run.Finish();
  const int first = reads;
  EXPECT_GT(first, 0) << "the first write reads what the file holds";
  for (std::string codes : {"$e[0m$p$g", "$e[0m$p$g$t", "$e[0m$p$g$t$d"}) {
    run.Built(codes);
    run.Finish();
  }
  run.Replaced("PRMPT.BAT", "$n$g");
  run.Finish();
  EXPECT_EQ(reads, first) << "read again after every item";

  // Another run writes (through a file of its own, as another process
  // does): the next write reads the file again.
  HistoryFile other_file(f.disk, f.tmp / "vorlindex", "2");
  RunHistory other(other_file, "r2", [] { return int64_t{5000}; });
  other.Built("$e[0m$v");
  other.Finish();
  run.Ended("written to PRMPT.BAT");
  run.Finish();
  EXPECT_GT(reads, first);
  EXPECT_EQ(run.problem(), "");
  std::vector<std::string> ids;
  for (const HistoryEntry& e : f.OnDisk()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"r1", "r1/1", "r2", "r0"}));

  // A run that has read the history at its start (--resume) takes what it
  // read: even its first write reads nothing, and keeps every entry.
  const std::vector<HistoryEntry> read = f.OnDisk();
  const int at_start = reads;
  RunHistory resumed = f.Run("r3");
  resumed.Read(read);
  resumed.ResumedFrom(read[2].prompt);
  resumed.Built("$e[0m$v$g");
  resumed.Finish();
  EXPECT_EQ(reads, at_start);
  ids.clear();
  for (const HistoryEntry& e : f.OnDisk()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"r3", "r2", "r1", "r1/1", "r0"}));  // by time
}

// A prompt hidden for a while by this run's, the same, comes back when this
// run's moves on; another run's entries written meanwhile stay.
TEST(RunHistoryTest, HiddenEntriesComeBackAndOthersRunsStay) {
  RunFixture f;
  RunHistory first = f.Run("r1");
  first.Built("$e[0m$p");
  first.Finish();
  first.Ended("written to PRMPT.BAT");
  first.Finish();
  RunHistory second = f.Run("r2");
  second.Built("$e[0m$p");
  second.Finish();
  ASSERT_EQ(f.OnDisk().size(), 1u);
  EXPECT_EQ(f.OnDisk()[0].id, "r2");
  RunHistory third = f.Run("r3");  // at the same time
  third.Built("$e[0m$t");
  third.Finish();
  second.Built("$e[0m$p$g");
  second.Finish();
  std::vector<std::string> ids;
  for (const HistoryEntry& e : f.OnDisk()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"r2", "r3", "r1"}));
}

// A run started from an entry (--resume) that builds nothing new has no
// entry of its own: the entry it came from keeps its outcome and its place,
// however the run ends. Once it builds something, its entry comes in on
// top; back at the entry's prompt, its own goes again.
TEST(RunHistoryTest, AResumedRunLeavesTheEntryItCameFrom) {
  RunFixture f;
  RunHistory a = f.Run("a");
  a.Built("$e[0m$p");
  a.Finish();
  a.Ended("written to C:\\AUTOEXEC.BAT and PRMPT.BAT");
  a.Finish();
  RunHistory b = f.Run("b");
  b.Built("$e[0m$t");
  b.Finish();
  b.Ended("written to PRMPT.BAT");
  b.Finish();
  const std::vector<HistoryEntry> before = f.OnDisk();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(before[1].id, "a");

  RunHistory resumed = f.Run("c");
  resumed.ResumedFrom(before[1].prompt);
  resumed.Built("$e[0m$p");  // start-up: the entry's prompt
  resumed.Finish();
  EXPECT_TRUE(resumed.prompt_kept()) << "the prompt is in the history as entry 2";
  resumed.Ended("not written: broken off by Ctrl+C or a signal, Error:255");
  resumed.Finish();
  EXPECT_EQ(f.OnDisk(), before);

  RunHistory grown = f.Run("d");
  grown.ResumedFrom(before[1].prompt);
  grown.Built("$e[0m$p");
  grown.Finish();
  grown.Built("$e[0m$p$g");
  grown.Finish();
  grown.Ended("written to PRMPT.BAT");
  grown.Finish();
  std::vector<HistoryEntry> after = f.OnDisk();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].id, "d");
  EXPECT_EQ(std::vector<HistoryEntry>(after.begin() + 1, after.end()), before);

  RunHistory undone = f.Run("e");
  undone.ResumedFrom(before[1].prompt);
  undone.Built("$e[0m$p$t");
  undone.Finish();
  undone.Built("$e[0m$p");  // undone, back where it began
  undone.Finish();
  undone.Ended("written to PRMPT.BAT");
  undone.Finish();
  EXPECT_EQ(f.OnDisk(), after);
}

// Runs at once, in lockstep: eight of them write their entries after every
// item and at their ends at the same moments. The history's lock makes each
// reading and writing one step, so no run's entry, nor its last state, is
// lost.
TEST(RunHistoryTest, RunsInLockstepLoseNoEntry) {
  constexpr int kRuns = 8, kItems = 6;
  TempDir tmp;
  dosfs::HostFileSystem disk;
  std::barrier step(kRuns);
  std::vector<std::thread> runs;
  std::vector<std::string> problems(kRuns);
  for (int r = 0; r < kRuns; ++r) {
    runs.emplace_back([&, r] {
      HistoryFile file(disk, tmp / "vorlindex", std::to_string(r));
      RunHistory run(file, "run" + std::to_string(r), [] { return int64_t{7}; });
      std::string codes = "$e[0m";
      for (int i = 0; i < kItems; ++i) {
        codes += "$e[1;3" + std::to_string(r) + "m" + std::to_string(i);
        step.arrive_and_wait();
        run.Built(codes);
        run.Finish();
      }
      step.arrive_and_wait();
      run.Ended("written to PRMPT.BAT by run " + std::to_string(r));
      run.Finish();
      problems[r] = run.problem();
    });
  }
  for (std::thread& t : runs) t.join();
  for (const std::string& p : problems) EXPECT_EQ(p, "");
  HistoryFile file(disk, tmp / "vorlindex", "x");
  std::vector<HistoryEntry> entries;
  std::string problem;
  ASSERT_TRUE(file.Load(&entries, &problem)) << problem;
  std::set<std::string> outcomes;
  for (const HistoryEntry& e : entries) outcomes.insert(e.id + ": " + e.outcome);
  std::set<std::string> want;
  for (int r = 0; r < kRuns; ++r)
    want.insert("run" + std::to_string(r) + ": written to PRMPT.BAT by run " + std::to_string(r));
  EXPECT_EQ(outcomes, want);
  EXPECT_EQ(testing::Names(tmp / "vorlindex"), (std::set<std::string>{"history", "history.lock"}));
}

// The temporary file of a run killed while it wrote is removed by the next
// write, under the lock; a file of another user, or one that is no plain
// file, is left.
TEST(HistoryFileOnDisk, TemporariesOfEndedRunsAreRemoved) {
  TempDir tmp;
  dosfs::HostFileSystem disk;
  const std::string dir = tmp / "vorlindex";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/history.4242.tmp") << "vorlindex history 1\nentry half";
  std::ofstream(dir + "/history.77.tmp") << "another user's";
  std::filesystem::create_directory(dir + "/history.9.tmp");
  const bool other_owner = chown((dir + "/history.77.tmp").c_str(), 65534, 65534) == 0;
  HistoryFile file(disk, dir, "1");
  std::string problem;
  ASSERT_TRUE(file.Lock(&problem)) << problem;
  EXPECT_TRUE(file.Save({Entry("a", 1, "$p")}, false, &problem)) << problem;
  file.Unlock();
  std::set<std::string> want = {"history", "history.9.tmp", "history.lock"};
  if (other_owner) want.insert("history.77.tmp");
  EXPECT_EQ(testing::Names(dir), want);
}

// As ssh does for its files: the history is used only where no one but the
// effective user could have put it. A state directory, or a directory
// between it and $HOME, that is a link or another user's, or a $HOME that
// is neither the user's nor root's, is refused: nothing is read, made or
// written there, and a link's target is never touched.
TEST(HistoryFileOnDisk, OnlyInDirectoriesOfTheUsersOwn) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& home, const std::string& elsewhere)> plant;
    std::string problem;  // after the home directory's path
  };
  auto chowned = [](const std::string& path) { return chown(path.c_str(), 65534, 65534) == 0; };
  const Case cases[] = {
      {"all the user's", [](const std::string&, const std::string&) { return true; }, ""},
      {"nothing there yet",
       [](const std::string& home, const std::string&) {
         std::filesystem::remove_all(home + "/.local");
         return true;
       },
       ""},
      {"the state directory a link",
       [](const std::string& home, const std::string& elsewhere) {
         std::filesystem::create_symlink(elsewhere, home + "/.local/state/vorlindex");
         return true;
       },
       "/.local/state/vorlindex is a symbolic link, which the history does not follow"},
      {"a parent a link",
       [](const std::string& home, const std::string& elsewhere) {
         std::filesystem::remove_all(home + "/.local/state");
         std::filesystem::create_symlink(elsewhere, home + "/.local/state");
         return true;
       },
       "/.local/state is a symbolic link, which the history does not follow"},
      {"the state directory another user's, open to all",
       [&](const std::string& home, const std::string&) {
         const std::string dir = home + "/.local/state/vorlindex";
         std::filesystem::create_directory(dir);
         chmod(dir.c_str(), 0777);
         return chowned(dir);
       },
       "/.local/state/vorlindex belongs to another user (uid 65534)"},
      {"the home another user's",
       [&](const std::string& home, const std::string&) {
         std::filesystem::remove_all(home + "/.local");
         return chowned(home);
       },
       " belongs to another user (uid 65534)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    dosfs::HostFileSystem disk;
    const std::string home = tmp / "home", elsewhere = tmp / "elsewhere";
    std::filesystem::create_directories(home + "/.local/state");
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere + "/history") << "vorlindex history 1\n";
    if (!c.plant(home, elsewhere)) GTEST_SKIP() << "files cannot be given away here";
    const std::string dir = *StateDirectory(nullptr, home.c_str());
    HistoryFile file(disk, dir, "1", *StateBase(nullptr, home.c_str()));
    RunHistory run(file, "run", [] { return int64_t{5}; });
    run.Built("$e[0m$p");
    run.Finish();
    run.Ended("written to PRMPT.BAT");
    run.Finish();
    std::vector<HistoryEntry> entries;
    std::string problem;
    const bool loaded = file.Load(&entries, &problem);
    if (c.problem.empty()) {
      EXPECT_EQ(run.problem(), "");
      EXPECT_TRUE(loaded) << problem;
      EXPECT_EQ(entries.size(), 1u);
      continue;
    }
    EXPECT_EQ(run.problem(), home + c.problem);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(problem, home + c.problem);
    EXPECT_EQ(ReadAll(elsewhere + "/history"), "vorlindex history 1\n");
    EXPECT_EQ(testing::Names(elsewhere), std::set<std::string>{"history"});
    if (c.problem == " belongs to another user (uid 65534)") {
      EXPECT_FALSE(std::filesystem::exists(home + "/.local")) << "made in another user's home";
    }
  }
}

TEST(RunHistoryTest, ReplacedPromptsGoInAfterTheRunsOwn) {
  RunFixture f;
  RunHistory run = f.Run("r1");
  run.Replaced("c:\\AUTOEXEC.BAT", "$p$g");
  run.Finish();
  run.Replaced("PRMPT.BAT", "$e[0m$t$e[0;1m");
  run.Finish();
  run.Ended("written to PRMPT.BAT");  // with nothing built of its own
  run.Finish();
  std::vector<HistoryEntry> disk = f.OnDisk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[0].prompt, "$e[0m$t$e[0;1m");
  EXPECT_EQ(disk[0].outcome, "was in PRMPT.BAT until a run replaced it");
  EXPECT_EQ(disk[1].outcome, "was in C:\\AUTOEXEC.BAT until a run replaced it");
  EXPECT_FALSE(run.prompt_kept());
  // One too long to be a prompt DOS could read is not kept.
  RunHistory later = f.Run("r2");
  later.Replaced("PRMPT.BAT", std::string(history::kHistoryPromptLimit + 1, 'x'));
  later.Finish();
  EXPECT_EQ(f.OnDisk().size(), 2u);
}

TEST(RunHistoryTest, AFailureIsToldOnceAndNothingMoreIsTried) {
  RunFixture f;
  f.faulty.FailOn(FaultyFileSystem::Op::kWrite, ".tmp", ENOSPC);
  int calls = 0;
  f.faulty.observer = [&](FaultyFileSystem::Op, const std::string&) { ++calls; };
  RunHistory run = f.Run("r1");
  run.Built("$e[0m$p");
  run.Finish();
  EXPECT_NE(run.problem().find("No space left on device"), std::string::npos) << run.problem();
  EXPECT_FALSE(run.prompt_kept());
  const int after_first = calls;
  run.Built("$e[0m$p$g");
  run.Finish();
  run.Replaced("PRMPT.BAT", "$t");
  run.Finish();
  run.Ended("written to PRMPT.BAT");
  run.Finish();
  EXPECT_EQ(calls, after_first);
}

// The closing warning says what the history holds: nothing of the run, or
// the prompt without what became of it, when the last write failed. The
// line on stderr then says the prompt is kept, and it is.
TEST(RunHistoryTest, TheWarningSaysWhatIsKept) {
  RunFixture f;
  RunHistory run = f.Run("r1");
  run.Built("$e[0m$p");
  run.Finish();
  f.faulty.FailOn(FaultyFileSystem::Op::kSync, ".tmp", ENOSPC);
  run.Ended("written to PRMPT.BAT");
  run.Finish();
  EXPECT_TRUE(run.prompt_kept());
  ASSERT_EQ(f.OnDisk().size(), 1u);
  EXPECT_EQ(f.OnDisk()[0].prompt, "$e[0m$p$e[0;1m");
  const std::string late = HistoryWarning(run.problem(), run.prompt_kept());
  EXPECT_TRUE(late.starts_with("Warning: the prompt history is not up to date: ")) << late;
  EXPECT_TRUE(late.ends_with("; the prompt is in it as last built (--no-history turns it off)."))
      << late;

  const std::string never = HistoryWarning("cannot write x", false);
  EXPECT_EQ(never,
            "Warning: the prompt history is not kept: cannot write x (--no-history turns it off).");
  EXPECT_EQ(HistoryWarning("", false), "");
}

TEST(RunHistoryTest, Outcomes) {
  install::InstallSummary none;
  install::InstallSummary both;
  both.written = {{"c:\\AUTOEXEC.BAK", "/x"}, {"c:\\AUTOEXEC.BAT", "/y"}, {"PRMPT.BAT", "/z"}};
  both.finished = true;
  install::InstallSummary autoexec_only;
  autoexec_only.written = {{"C:\\AUTOEXEC.BAT", "/y"}};
  EXPECT_EQ(RunOutcome(0, false, both), "written to C:\\AUTOEXEC.BAT and PRMPT.BAT");
  EXPECT_EQ(RunOutcome(103, false, none), "not written: ended by Error:103");
  EXPECT_EQ(RunOutcome(0, false, none), "not written: quit without saving");  // --edit: Esc, y
  // No brackets of their own: the listing puts the outcome in brackets.
  EXPECT_EQ(RunOutcome(255, false, none),
            "not written: broken off by Ctrl+C or a signal, Error:255");
  EXPECT_EQ(RunOutcome(255, true, none), "not written: standard input ended, Error:255");
  EXPECT_EQ(RunOutcome(5, false, autoexec_only),
            "written to C:\\AUTOEXEC.BAT, then ended by Error:5");
}

TEST(RunHistoryTest, StateDirectory) {
  EXPECT_EQ(StateDirectory("/s", "/home/u"), "/s/vorlindex");
  EXPECT_EQ(StateDirectory(nullptr, "/home/u"), "/home/u/.local/state/vorlindex");
  EXPECT_EQ(StateDirectory("", "/home/u/"), "/home/u/.local/state/vorlindex");
  EXPECT_EQ(StateDirectory("relative", "/home/u"), "/home/u/.local/state/vorlindex");
  EXPECT_EQ(StateDirectory(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(StateDirectory(nullptr, ""), std::nullopt);
}

TEST(RunHistoryTest, ListingOneLinePerEntry) {
  compose::RenderContext context;
  context.style = compose::Style::kNamed;
  context.glyphs = console::cp437::GlyphSet::kAscii;
  const std::vector<HistoryEntry> entries = {
      {"a", 1, "written to PRMPT.BAT", "$e[0m$e[1;32m$p$_$g$e[0;1m"},
      {"b", 2, "bad \x1b[2J outcome", ""},
  };
  const std::string listing =
      HistoryListing(entries, context, [](int64_t t) { return "T" + std::to_string(t); });
  EXPECT_EQ(listing,
            " 1  T1  [light green]C:\\<line break>[light green]>  (written to PRMPT.BAT)\n"
            " 2  T2  (an empty prompt)  (bad ^[[2J outcome)\n");
  // A clear screen is a marker before the prompt, not a line break; "%"
  // is replaced as the block's batch line runs it.
  const std::vector<HistoryEntry> more = {
      {"c", 3, "written", "$e[2J$p$g"},
      {"d", 4, "written", "100% off"},
  };
  EXPECT_EQ(HistoryListing(more, context, [](int64_t t) { return "T" + std::to_string(t); }),
            " 1  T3  <clear screen>[light grey]C:\\>  (written)\n"
            " 2  T4  [light grey]100 off  (written)\n");
}

}  // namespace
}  // namespace vorlindex

namespace vorlindex {
namespace {

// Whole sessions in-process with the history kept in a scratch directory.
struct HistorySession {
  TempDir state;
  dosfs::HostFileSystem disk;
  FaultyFileSystem faulty{disk};
  HistoryFile file{faulty, state / "vorlindex", "1"};
  int64_t clock = 1000;

  // Runs keys in `s` (which may have been started from a prompt) with the
  // history on; returns the status.
  int Run(testing::Session& s, std::string_view keys, std::string id) {
    // Kept: the program asks it after the run, for its stderr line.
    RunHistory& run = runs.emplace_back(file, std::move(id), [this] { return clock++; });
    s.program.KeepHistory(&run);
    int status = s.Run(keys);
    run.Finish();
    problem = run.problem();
    return status;
  }
  std::vector<HistoryEntry> Entries() {
    std::vector<HistoryEntry> entries;
    std::string why;
    EXPECT_TRUE(file.Load(&entries, &why)) << why;
    return entries;
  }
  std::string problem;
  std::deque<RunHistory> runs;
};

TEST(HistorySessions, AWrongDriveKeyLeavesThePromptAndTheLineSaysSo) {
  HistorySession h;
  testing::Session s;
  EXPECT_EQ(h.Run(s, "3c8hHello\rQyD", "r1"), 1);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "PRMPT.BAT"));
  std::vector<HistoryEntry> entries = h.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].prompt, "$e[0m$e[1;32m$p$e[1;37mHello$e[0;1m");
  EXPECT_EQ(entries[0].outcome, "not written: ended by Error:103");
  EXPECT_EQ(s.program.ErrorLine(),
            "vorlindex: error 103: no drive D: is mapped (use --drive D=DIR); the prompt built is "
            "kept: vorlindex --resume brings it back\n");

  // Started from the entry, as --resume does, and quit at once: the prompt
  // line the failed run would have written.
  testing::Session again;
  again.program.StartFrom(entries[0].prompt);
  EXPECT_EQ(h.Run(again, "Qn", "r2"), 0);
  EXPECT_EQ(
      ReadAll(again.dir / "PRMPT.BAT"),
      "Echo off\r\nEcho Vorlindex ver. " VORLINDEX_VERSION
      ", Installing new prompt!\r\nPrompt $e[0m$e[1;32m$p$e[1;37mHello$e[0;1m\r\nEcho on\r\n");
  ASSERT_EQ(h.Entries().size(), 1u) << "the same prompt once";
  EXPECT_EQ(h.Entries()[0].outcome, "written to PRMPT.BAT");
}

TEST(HistorySessions, ABreakBeforeAnyItemSaysNothingOfThePrompt) {
  HistorySession h;
  testing::Session s;
  s.keys.Type("1");
  s.keys.Break();
  EXPECT_EQ(h.Run(s, "", "r1"), 1);
  EXPECT_TRUE(h.Entries().empty());
  EXPECT_EQ(s.program.ErrorLine().find("--resume"), std::string::npos) << s.program.ErrorLine();
}

// Page Down (0, "Q") quits, and Esc declines the update: PRMPT.BAT gets an
// empty prompt, and the one it held goes into the history.
TEST(HistorySessions, TheReplacedPromptsComeBack) {
  HistorySession h;
  testing::Session s;
  const std::string old_prmpt =
      "Echo off\r\nEcho Vorlindex ver. " VORLINDEX_VERSION
      ", Installing new prompt!\r\nPrompt $e[0m$e[1;33m$t $e[1;36m$$ 100%%$e[0;1m\r\nEcho on\r\n";
  std::ofstream(s.dir / "PRMPT.BAT", std::ios::binary) << old_prmpt;
  std::ofstream(s.dir / "AUTOEXEC.BAT", std::ios::binary) << "@echo off\r\nPROMPT $n$g\r\n";
  s.keys.Extended(81);
  s.keys.Type("\x1b");
  EXPECT_EQ(h.Run(s, "", "r1"), 0);
  std::vector<HistoryEntry> entries = h.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].outcome, "was in PRMPT.BAT until a run replaced it");

  testing::Session again;
  again.program.StartFrom(entries[0].prompt);
  EXPECT_EQ(h.Run(again, "Qn", "r2"), 0);
  EXPECT_EQ(ReadAll(again.dir / "PRMPT.BAT"), old_prmpt);

  // An update keeps the prompt of the AUTOEXEC.BAT it replaces.
  testing::Session update;
  std::ofstream(update.dir / "AUTOEXEC.BAT", std::ios::binary)
      << "@echo off\r\nPROMPT $n$g\r\nset path=c:\\dos\r\n";
  EXPECT_EQ(h.Run(update, "3cQyC", "r3"), 0);
  entries = h.Entries();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].outcome, "written to C:\\AUTOEXEC.BAT and PRMPT.BAT");
  EXPECT_EQ(entries[1].outcome, "was in C:\\AUTOEXEC.BAT until a run replaced it");
  EXPECT_EQ(entries[1].prompt, "$n$g");
}

// With --edit, Backspace takes an item back and the entry follows; Esc, y
// quits without saving, and the entry says so.
TEST(HistorySessions, TheEditingModeUndoAndQuitWithoutSaving) {
  install::InstallOptions edit;
  edit.edit = true;
  HistorySession h;
  testing::Session s(edit);
  EXPECT_EQ(h.Run(s, "3c1a\b\x1by", "r1"), 0);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "PRMPT.BAT"));
  std::vector<HistoryEntry> entries = h.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].prompt, "$e[0m$e[1;32m$p$e[0;1m");
  EXPECT_EQ(entries[0].outcome, "not written: quit without saving");
}

// A file system whose calls on the history wait until the test lets them
// go: the writes are held, and the test sees where they are made.
struct HeldWrites {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int held = 0;              // calls waiting now
  bool on_key_path = false;  // a call made on the item loop's thread
  bool signals_blocked = true;
  const std::thread::id loop = std::this_thread::get_id();

  void Hold(FaultyFileSystem& fs) {
    fs.observer = [this](FaultyFileSystem::Op, const std::string&) {
      if (std::this_thread::get_id() == loop) {
        on_key_path = true;  // it would wait for ever: not held
        return;
      }
      // The writer takes no signal meant for the item loop.
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGCHLD})
        signals_blocked = signals_blocked && sigismember(&mask, sig) == 1;
      std::unique_lock lock(mutex);
      ++held;
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
      --held;
    };
  }
  // Waits for the writer to be held; false at once when the history was
  // written on the key path instead, or if the writer never comes (a guard
  // against a hang, not a wait for time to pass).
  bool WriterHeld() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(2), [this] {
      return held > 0 || on_key_path;
    }) && held > 0;
  }
  void Release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// Keys are read, items shown, the files written and the run ended, by Q,
// by a break or by Esc, y, while the history's write is held: nothing waits
// for it. Esc, y says that --resume brings the prompt back: it is on its
// way, with no write failed. Let go, the history gets the run's last prompt
// and its outcome.
TEST(HistorySessions, NoKeyAndNoEndWaitsForTheHistorysWrite) {
  install::InstallOptions edit;
  edit.edit = true;
  struct Case {
    const char* name;
    install::InstallOptions options;
    std::string after;  // keys typed once the write is held
    int status;
    std::string outcome;
  } cases[] = {
      {"Q", {}, "6Qn", 0, "written to PRMPT.BAT"},
      {"break", {}, "6", 1, "not written: broken off by Ctrl+C or a signal, Error:255"},
      {"--edit: Esc, y", edit, "6\x1by", 0, "not written: quit without saving"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistorySession h;
    HeldWrites writes;
    writes.Hold(h.faulty);
    testing::Session s(c.options);
    RunHistory& run = h.runs.emplace_back(h.file, "r1", [&h] { return h.clock++; });
    s.program.KeepHistory(&run);
    bool held = false;
    std::string shown;
    s.keys.Type("3c1a");
    s.keys.on_exhausted = [&] {
      held = writes.WriterHeld();
      shown = testing::RowTrimmed(s.screen, 23);
      s.keys.Type(c.after);
      if (c.status != 0) s.keys.Break();
    };
    EXPECT_EQ(s.program.Run(), c.status);
    if (c.options.edit) {
      EXPECT_NE(
          testing::RowTrimmed(s.screen, 19).find("vorlindex --resume brings the prompt back."),
          std::string::npos)
          << testing::RowTrimmed(s.screen, 19);
    }
    EXPECT_TRUE(held) << "the write never began";
    EXPECT_FALSE(writes.on_key_path) << "the history was written on the key path";
    EXPECT_TRUE(writes.signals_blocked);
    EXPECT_NE(shown.find("<DIR>"), std::string::npos) << shown;
    EXPECT_NE(shown.find("<TIME>"), std::string::npos) << shown;
    EXPECT_EQ(std::filesystem::exists(s.dir / "PRMPT.BAT"), c.outcome.starts_with("written"));
    EXPECT_FALSE(std::filesystem::exists(h.state / "vorlindex/history")) << "not held";
    writes.Release();
    run.Finish();
    EXPECT_EQ(run.problem(), "");
    const std::vector<HistoryEntry> entries = h.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].prompt, "$e[0m$e[1;32m$p$e[1;30m$t$_$e[0;1m");
    EXPECT_EQ(entries[0].outcome, c.outcome);
  }
}

// A history that cannot be written changes nothing of the run: the same
// status, screen, files and stderr line as a run without one.
TEST(HistorySessions, AFailingHistoryChangesNothingOfTheRun) {
  using Op = FaultyFileSystem::Op;
  for (std::string_view keys : {"3c1aQn", "3c1aQyD"}) {
    for (Op op : {Op::kMakeDir, Op::kOpen, Op::kWrite, Op::kRename}) {
      testing::Session plain;
      const int want_status = plain.Run(keys);
      HistorySession h;
      h.faulty.FailOn(op, h.state.path(), ENOSPC, FaultyFileSystem::kEvery);
      testing::Session s;
      EXPECT_EQ(h.Run(s, keys, "r1"), want_status) << keys;
      EXPECT_EQ(ReadAll(s.dir / "PRMPT.BAT"), ReadAll(plain.dir / "PRMPT.BAT"));
      for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(testing::RowText(s.screen, row), testing::RowText(plain.screen, row)) << row;
      EXPECT_EQ(s.program.ErrorLine(), plain.program.ErrorLine());
      EXPECT_NE(h.problem.find("No space left on device"), std::string::npos) << h.problem;
    }
  }
}

}  // namespace
}  // namespace vorlindex
