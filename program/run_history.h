// What a run keeps of its prompt in the history: its entry, written after
// every item and again at the end with what became of the prompt, and the
// prompts of the files it replaced. The history never changes the run: a
// failure to keep it is remembered for one closing warning, and from then on
// nothing more is tried.
//
// The writing is off the key path: each change hands the run's entries as
// they now stand to a thread of their own, which writes them at once (the
// history's lock around the reading and the writing, as before); a change
// that comes while a write is under way waits for it and is written next,
// and one that a newer change overtakes before its turn is not written at
// all. No key and no break waits for the disk. At the end of the run the
// outcome is handed over the same way, and Finish() waits until it is
// written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compose/prompt_render.h"
#include "history/prompt_history.h"
#include "install/install_summary.h"

namespace vorlindex {

// The state directory of vorlindex: $XDG_STATE_HOME/vorlindex, or
// $HOME/.local/state/vorlindex when XDG_STATE_HOME is unset, empty or not
// an absolute path; nothing when HOME is not set either.
std::optional<std::string> StateDirectory(const char* xdg_state_home, const char* home);
// The directory that one is found in: $XDG_STATE_HOME, or $HOME.
std::optional<std::string> StateBase(const char* xdg_state_home, const char* home);

// What a run's entry says while the run is on: a run killed keeps it.
inline constexpr std::string_view kUnfinishedOutcome =
    "unfinished: the run was killed, or is still going";

// In words, what became of the prompt of a run that ended with `code`.
// `replaced` names a file that was replaced whole although the step that
// would have counted it as written failed (closing it, syncing its
// directory): it was written all the same.
std::string RunOutcome(int code, bool input_ended, const install::InstallSummary& summary,
                       std::string_view replaced = {});

class RunHistory {
 public:
  // `run_id` is unique to the run; `now` gives seconds since 1970.
  RunHistory(history::HistoryFile& file, std::string run_id, std::function<int64_t()> now);
  // Waits for what is handed over to be written.
  ~RunHistory();
  RunHistory(const RunHistory&) = delete;
  RunHistory& operator=(const RunHistory&) = delete;

  // A run started from a history entry whose prompt is `prompt` (as an
  // entry holds it): while the run's prompt is that one, the run has no
  // entry of its own, and the entry it came from stays as it is, with its
  // outcome and its place.
  void ResumedFrom(std::string prompt) { resumed_from_ = std::move(prompt); }
  // Before the first change: `entries` are what the history file read last
  // (its Load()) held, so that the first write need not read it again
  // unless another run has written since.
  void Read(const std::vector<history::HistoryEntry>& entries);
  // After start-up and after every pass of the item loop: the run's entry,
  // if the prompt has changed and holds anything but the start value.
  void Built(std::string_view prompt_codes);
  // Before a file that sets `prompt` is replaced.
  void Replaced(std::string_view dos_name, std::string_view prompt);
  // At the end of the run, however it ended; synced to the disk.
  void Ended(std::string_view outcome);
  // Waits until everything handed over is written, or has failed.
  void Finish();

  // The run's prompt, as last built, is in the history, or on its way there
  // with no write failed so far; after Finish(), exactly whether it is in.
  bool prompt_kept() const;
  // What went wrong, the first time; empty while all is well.
  std::string problem() const;

 private:
  // The run's entries as they stand at a change, to be written.
  struct Change {
    std::optional<history::HistoryEntry> own;
    std::vector<history::HistoryEntry> replaced;
    bool durable = false;
    uint64_t prompt_version = 0;
    bool prompt_in = false;  // the prompt as last built is in the history with these
  };
  // Hands the run's entries as they stand to the writer.
  void Hand(bool durable);
  void Fail(std::string problem);
  bool Failed() const;
  // The writer's loop, and one write: the run's entries over what the file
  // holds now, the history's lock held from the reading to the writing.
  void Writer();
  bool Write(const Change& change, std::string* problem);
  void Remember(const std::vector<history::HistoryEntry>& entries);

  history::HistoryFile& file_;
  std::string run_id_;
  std::function<int64_t()> now_;
  // The run's own, as the item loop's thread has them.
  std::optional<history::HistoryEntry> own_;
  std::optional<std::string> resumed_from_;
  std::vector<history::HistoryEntry> replaced_;  // newest first
  int replaced_count_ = 0;
  uint64_t prompt_version_ = 0;  // counts the changes of the prompt kept
  bool prompt_in_ = false;       // with the entries as they stand

  // The writer's own: every other entry seen in the file during the run
  // (one hidden for a while by this run's prompt comes back when the prompt
  // moves on), and the file as the writer last saw it.
  std::vector<history::HistoryEntry> seen_;
  uint64_t known_ = 0;

  // Between the two, under the mutex.
  mutable std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::optional<Change> pending_;
  bool writing_ = false;
  bool stop_ = false;
  std::optional<uint64_t> written_version_;  // of the last change written
  bool written_prompt_in_ = false;
  std::string problem_;
  std::thread writer_;
};

// The line after the run when the history met `problem` (empty: none, and
// no line): the prompt is not kept, or, when `prompt_kept` (a write failed
// after the prompt was in), the history is not up to date.
std::string HistoryWarning(std::string_view problem, bool prompt_kept);

// The listing of --history: one line per entry, numbered from 1 (the
// newest), with its time (as `time_text` gives it), its prompt in one line
// as DOS shows it, and its outcome.
std::string HistoryListing(const std::vector<history::HistoryEntry>& entries,
                           const compose::RenderContext& context,
                           const std::function<std::string(int64_t)>& time_text);

// Local time as "2025-06-30 14:05".
std::string LocalTimeText(int64_t time);

}  // namespace vorlindex
