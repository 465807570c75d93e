#include "program/run_history.h"

#include <ctime>
#include <new>

#include "base/dos_error.h"
#include "batch/batch_line.h"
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
                      : "broken off by Ctrl+C or a signal, Error:255";
  else
    how = "ended by Error:" + std::to_string(code);
  if (n == 0) return "not written: " + how;
  return "written to " + written + ", then " + how;
}

RunHistory::RunHistory(history::HistoryFile& file, std::string run_id, std::function<int64_t()> now)
    : file_(file), run_id_(std::move(run_id)), now_(std::move(now)) {}

void RunHistory::Built(std::string_view prompt_codes) {
  if (!problem_.empty() || prompt_codes == kStartCodes) return;
  try {
    std::string value = BlockPromptValue(prompt_codes);
    if (own_ && own_->prompt == value) return;  // nothing new: no write
    if (value == resumed_from_) {
      // Back at the entry it came from: that entry stands for the run.
      if (own_) {
        own_.reset();
        kept_ = false;
        Save(false);
      }
      kept_ = problem_.empty();
      return;
    }
    if (!own_) own_ = history::HistoryEntry{run_id_, 0, std::string(kUnfinishedOutcome), {}};
    own_->prompt = std::move(value);
    own_->time = now_();
    kept_ = false;
    Save(false);
  } catch (const std::bad_alloc&) {
    problem_ = "out of memory";
  }
}

void RunHistory::Replaced(std::string_view dos_name, std::string_view prompt) {
  if (!problem_.empty() || prompt.size() > history::kHistoryPromptLimit) return;
  try {
    const std::string name = DosName(dos_name);
    replaced_.insert(
        replaced_.begin(),
        history::HistoryEntry{run_id_ + "/" + std::to_string(++replaced_count_), now_(),
                              "was in " + name + " until a run replaced it", std::string(prompt)});
    Save(false);
  } catch (const std::bad_alloc&) {
    problem_ = "out of memory";
  }
}

void RunHistory::Ended(std::string_view outcome) {
  if (!problem_.empty() || (!own_ && replaced_.empty())) return;
  try {
    if (own_) {
      own_->outcome = outcome;
      own_->time = now_();
    }
    Save(true);
  } catch (const std::bad_alloc&) {
    problem_ = "out of memory";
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

void RunHistory::Save(bool durable) {
  if (!file_.Lock(&problem_)) return;
  struct Unlocked {
    history::HistoryFile& file;
    ~Unlocked() { file.Unlock(); }
  } unlocked{file_};
  // Read again each time: another run may have added its entries since.
  std::vector<history::HistoryEntry> on_disk;
  if (!file_.Load(&on_disk, &problem_)) return;
  Remember(on_disk);
  std::vector<history::HistoryEntry> newest;
  if (own_) newest.push_back(*own_);
  newest.insert(newest.end(), replaced_.begin(), replaced_.end());
  if (!file_.Save(history::KeptEntries(newest, seen_), durable, &problem_)) return;
  kept_ = own_.has_value();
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
