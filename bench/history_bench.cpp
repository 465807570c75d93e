// What keeping the history costs: one write into a full history, with the
// file read and parsed again (as after every item before, and now only
// when another run has written since) and without (the file as the run
// left it), and what an item costs the item loop's thread, which only hands
// the entries to the writer.
//
// The history goes to $XDG_STATE_HOME/vorlindex-bench (bench/run sets it to
// its scratch directory), else to a new directory in /tmp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dosfs/file_system.h"
#include "history/prompt_history.h"
#include "program/run_history.h"

namespace {

using vorlindex::RunHistory;
using vorlindex::history::HistoryEntry;
using vorlindex::history::HistoryFile;

std::string StateDir() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string dir = state != nullptr && state[0] == '/'
                        ? std::string(state)
                        : std::filesystem::temp_directory_path().string();
  dir += "/vorlindex-bench-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  return dir;
}

// A full history of other runs' entries, of typical prompts.
void FillHistory(vorlindex::dosfs::FileSystem& disk, const std::string& dir) {
  std::vector<HistoryEntry> entries;
  for (std::size_t i = 0; i < vorlindex::history::kHistoryLimit; ++i)
    entries.push_back({"1751285109.50399211" + std::to_string(i) + "-4242",
                       1751285109 + static_cast<int64_t>(i),
                       "written to C:\\AUTOEXEC.BAT and PRMPT.BAT",
                       "$e[0m$e[1;32m$p$e[1;33m" + std::to_string(i) + "$e[1;37m$g$e[0;1m"});
  HistoryFile file(disk, dir, "fill");
  std::string problem;
  if (!file.Save(entries, false, &problem)) std::abort();
}

std::string Codes(int64_t n) {
  return "$e[0m$e[1;32m$p$e[1;31m" + std::to_string(n);
}

// One write of the history as the writer makes it, in this thread: the
// lock, then (arg 0) a look whether the file is as this run left it, as a
// write does now, or (arg 1) the file read and parsed again, as every item
// did before; then the entries written and the lock let go.
void BM_HistoryWrite(benchmark::State& state) {
  const bool read_again = state.range(0) == 1;
  vorlindex::dosfs::HostFileSystem disk;
  const std::string dir = StateDir();
  FillHistory(disk, dir);
  HistoryFile file(disk, dir, "run");
  std::vector<HistoryEntry> entries;
  std::string problem;
  if (!file.Load(&entries, &problem)) std::abort();
  uint64_t known = file.seen() + 1;  // nothing written yet
  int64_t n = 0;
  for (auto _ : state) {
    bool ok = file.Lock(&problem);
    if (ok && (read_again || !file.Unchanged(known))) ok = file.Load(&entries, &problem);
    entries.front().prompt = Codes(n++);
    ok = ok && file.Save(entries, false, &problem);
    known = file.seen();
    file.Unlock();
    if (!ok) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HistoryWrite)->Arg(0)->Arg(1);

// An item on the item loop's thread: the entries handed over, the write
// going on beside it.
void BM_HistoryItemOnTheKeyPath(benchmark::State& state) {
  vorlindex::dosfs::HostFileSystem disk;
  const std::string dir = StateDir();
  FillHistory(disk, dir);
  HistoryFile file(disk, dir, "run");
  RunHistory run(file, "run", [] { return int64_t{1751290000}; });
  int64_t n = 0;
  for (auto _ : state) run.Built(Codes(n++));
  run.Finish();
  if (!run.problem().empty()) state.SkipWithError(run.problem().c_str());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HistoryItemOnTheKeyPath);

}  // namespace
