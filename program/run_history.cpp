#include "program/run_history.h"

#include <ctime>
#include <new>
#include <system_error>

#include "base/dos_error.h"
#include "base/quiet_thread.h"
#include "batch/batch_line.h"
#include "console/keys.h"
#include "program/report.h"

namespace vorlindex {

namespace {

// The codes of a run that has added nothing yet.
constexpr std::string_view kStartCodes = "$e[0m";

// "c:\AUTOEXEC.BAT" as "C:\AUTOEXEC.BAT": the drive key may have been typed
// in either case.
std::string DosName(std::string_view name) {
  std::string out(name);
  if (out.size() >= 2 && out[1] == ':' && out[0] >= 'a' && out[0] <= 'z') out[0] -= 'a' - 'A';
  return out;
}

}  // namespace

std::optional<std::string> StateDirectory(const char* xdg_state_home, const char* home) {
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/')
    return std::string(xdg_state_home) + "/vorlindex";
  if (home != nullptr && home[0] != '\0') {
    std::string dir(home);
    if (dir.back() != '/') dir += '/';
    return dir + ".local/state/vorlindex";
  }
  return std::nullopt;
}

std::optional<std::string> StateBase(const char* xdg_state_home, const char* home) {
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') return std::string(xdg_state_home);
  if (home != nullptr && home[0] != '\0') return std::string(home);
  return std::nullopt;
}

std::string RunOutcome(int code, bool input_ended, const install::InstallSummary& summary,
                       std::string_view replaced) {
  std::string written;
  std::size_t n = 0;
  bool replaced_named = replaced.empty();
  for (const auto& f : summary.written) {
    if (f.dos_name.ends_with(".BAK")) continue;  // the old file's copy, not the prompt
    if (n++ > 0) written += " and ";
    written += DosName(f.dos_name);
    replaced_named = replaced_named || DosName(f.dos_name) == DosName(replaced);
  }
  if (!replaced_named) {
    if (n++ > 0) written += " and ";
    written += DosName(replaced);
  }
  if (code == 0)
    return summary.finished ? "written to " + written : "not written: quit without saving";
  std::string how;
  if (code == dos_error::kBreak)
    how = input_ended ? "standard input ended, Error:255"
                      : "broken off by " VORLINDEX_KEY_CTRL_C " or a signal, Error:255";
  else
    how = "ended by Error:" + std::to_string(code);
  if (n == 0) return "not written: " + how;
  return "written to " + written + ", then " + how;
}

RunHistory::RunHistory(history::HistoryFile& file, std::string run_id, std::function<int64_t()> now)
    : file_(file), run_id_(std::move(run_id)), now_(std::move(now)) {}

RunHistory::~RunHistory() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  if (writer_.joinable()) writer_.join();  // once what is handed over is written
}

void RunHistory::Read(const std::vector<history::HistoryEntry>& entries) {
  try {
    Remember(entries);
    known_ = file_.seen();
  } catch (const std::bad_alloc&) {
    seen_.clear();  // the first write reads the file itself
  }
}

void RunHistory::Built(std::string_view prompt_codes) {
  if (prompt_codes == kStartCodes || Failed()) return;
  try {
    std::string value = BlockPromptValue(prompt_codes);
    if (own_ && own_->prompt == value) return;  // nothing new: no write
    if (value == resumed_from_) {
      // Back at the entry it came from: that entry stands for the run.
      if (own_) {
        own_.reset();
        ++prompt_version_;
        prompt_in_ = true;
        Hand(false);
      } else if (!prompt_in_) {
        ++prompt_version_;  // in already, as that entry: nothing to write
        prompt_in_ = true;
      }
      return;
    }
    if (!own_) own_ = history::HistoryEntry{run_id_, 0, std::string(kUnfinishedOutcome), {}};
    own_->prompt = std::move(value);
    own_->time = now_();
    ++prompt_version_;
    prompt_in_ = true;
    Hand(false);
  } catch (const std::bad_alloc&) {
    Fail("out of memory");
  }
}

void RunHistory::Replaced(std::string_view dos_name, std::string_view prompt) {
  if (Failed() || prompt.size() > history::kHistoryPromptLimit) return;
  try {
    const std::string name = DosName(dos_name);
    replaced_.insert(
        replaced_.begin(),
        history::HistoryEntry{run_id_ + "/" + std::to_string(++replaced_count_), now_(),
                              "was in " + name + " until a run replaced it", std::string(prompt)});
    Hand(false);
  } catch (const std::bad_alloc&) {
    Fail("out of memory");
  }
}

void RunHistory::Ended(std::string_view outcome) {
  if (Failed() || (!own_ && replaced_.empty())) return;
  try {
    if (own_) {
      own_->outcome = outcome;
      own_->time = now_();
    }
    Hand(true);
  } catch (const std::bad_alloc&) {
    Fail("out of memory");
  }
}

void RunHistory::Hand(bool durable) {
  Change change{own_, replaced_, durable, prompt_version_, prompt_in_};
  {
    std::lock_guard lock(mutex_);
    if (!problem_.empty()) return;
    // Only the newest waiting change is written; it takes the sync of one
    // it overtakes.
    if (pending_) change.durable |= pending_->durable;
    pending_ = std::move(change);
    if (!writer_.joinable()) {
      // The writer takes no signal meant for the item loop.
      try {
        writer_ = StartQuietThread([this] { Writer(); });
      } catch (const std::system_error& e) {
        problem_ = std::string("cannot start the thread that writes it: ") + e.what();
        pending_.reset();
      }
      return;
    }
  }
  work_.notify_one();
}

void RunHistory::Finish() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

bool RunHistory::prompt_kept() const {
  std::lock_guard lock(mutex_);
  if (written_version_ == prompt_version_) return written_prompt_in_;
  return problem_.empty() && prompt_in_;
}

std::string RunHistory::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

bool RunHistory::Failed() const {
  std::lock_guard lock(mutex_);
  return !problem_.empty();
}

void RunHistory::Fail(std::string problem) {
  std::lock_guard lock(mutex_);
  if (problem_.empty()) problem_ = std::move(problem);
  pending_.reset();
}

void RunHistory::Writer() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return pending_ || stop_; });
    if (!pending_) return;  // stopped, with everything written
    const Change change = std::move(*pending_);
    pending_.reset();
    writing_ = true;
    lock.unlock();
    std::string problem;
    bool ok = false;
    try {
      ok = Write(change, &problem);
    } catch (const std::bad_alloc&) {
      problem = "out of memory";
    }
    lock.lock();
    writing_ = false;
    if (ok) {
      written_version_ = change.prompt_version;
      written_prompt_in_ = change.prompt_in;
    } else if (problem_.empty()) {
      problem_ = std::move(problem);
      pending_.reset();  // nothing more is tried
    }
    idle_.notify_all();
  }
}

void RunHistory::Remember(const std::vector<history::HistoryEntry>& entries) {
  for (const history::HistoryEntry& e : entries) {
    if (e.id == run_id_ || e.id.starts_with(run_id_ + "/"))
      continue;  // this run's own, as an earlier save wrote them
    bool known = false;
    for (history::HistoryEntry& s : seen_)
      if (s.id == e.id) {
        s = e;  // as another run has it now
        known = true;
      }
    if (!known) seen_.push_back(e);
  }
}

bool RunHistory::Write(const Change& change, std::string* problem) {
  if (!file_.Lock(problem)) return false;
  struct Unlocked {
    history::HistoryFile& file;
    ~Unlocked() { file.Unlock(); }
  } unlocked{file_};
  // Read again only when another run has written since: then its entries
  // are taken in. A file just as this run last wrote it holds nothing new.
  if (!file_.Unchanged(known_)) {
    std::vector<history::HistoryEntry> on_disk;
    if (!file_.Load(&on_disk, problem)) return false;
    Remember(on_disk);
  }
  std::vector<history::HistoryEntry> newest;
  if (change.own) newest.push_back(*change.own);
  newest.insert(newest.end(), change.replaced.begin(), change.replaced.end());
  if (!file_.Save(history::KeptEntries(newest, seen_), change.durable, problem)) return false;
  known_ = file_.seen();
  return true;
}

std::string HistoryWarning(std::string_view problem, bool prompt_kept) {
  if (problem.empty()) return {};
  std::string line = prompt_kept ? "Warning: the prompt history is not up to date: "
                                 : "Warning: the prompt history is not kept: ";
  line += problem;
  if (prompt_kept) line += "; the prompt is in it as last built";
  line += " (--no-history turns it off).";
  return line;
}

std::string HistoryListing(const std::vector<history::HistoryEntry>& entries,
                           const compose::RenderContext& context,
                           const std::function<std::string(int64_t)>& time_text) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const history::HistoryEntry& e = entries[i];
    std::string number = std::to_string(i + 1);
    if (number.size() < 2) number.insert(0, 1, ' ');
    // One line: a line break shows as a marker, as the renderer shows other
    // codes that do more than show text; the markers of those codes come
    // first, with no break after them. The prompt is shown as the block's
    // batch line runs it, "%" replaced.
    const std::string run = batch::ExpandPercent(
        e.prompt, batch::EnvironmentFor('C', "AUTOEXEC.BAT", context.target), context.target);
    const compose::PromptScreen screen = compose::RenderScreen(run, context);
    std::string shown;
    for (const std::string& m : screen.markers) shown += compose::Marker(m, context.glyphs);
    for (int row = 0; row <= screen.last_row; ++row) {
      if (row > 0) shown += compose::Marker("line break", context.glyphs);
      shown += compose::RowText(screen, row, context);
    }
    if (shown.empty()) shown = "(an empty prompt)";
    out += number + "  " + time_text(e.time) + "  " + shown + "  (" +
           compose::VisibleText(e.outcome, context.glyphs) + ")\n";
  }
  return out;
}

std::string LocalTimeText(int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  char buf[32];
  if (localtime_r(&t, &tm) == nullptr || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm) == 0)
    return "(unknown time)";
  return buf;
}

}  // namespace vorlindex
