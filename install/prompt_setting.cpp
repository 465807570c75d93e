#include "install/prompt_setting.h"

#include <algorithm>

#include "base/dos_limits.h"
#include "base/prompt_block_lines.h"
#include "base/upper_case.h"
#include "batch/run.h"
#include "batch/words.h"
#include "dosfs/dos_files.h"
#include "dosfs/text_file.h"

namespace vorlindex::install {

namespace {

// Whether the DOS file opens for reading; the pending result is left clear.
bool FileOpens(dosfs::DosFiles& files, std::string_view dos_name) {
  dosfs::TextFile f;
  files.Assign(f, dos_name);
  files.Reset(f);
  const bool found = files.TakeIoResult() == 0;
  if (found) {
    files.Close(f);
    files.TakeIoResult();
  }
  return found;
}

using batch::LeavesColours;

bool IsBlankLine(std::string_view line) {
  return batch::SkipBlanks(line).empty();
}

// Looks for files and batch files read, at most: the rest of the lines run
// as if the files they name were not there.
constexpr int kLookups = 48;
constexpr int kFollowed = 8;
// How often the reading of a batch file that is run looks for a break, in
// lines.
constexpr long kLinesPerBreakLook = 64;
// The block's prompt line is the third of the rewritten file.
constexpr long kBlockPromptLine = 3;

// Reads the DOS text file `dos_name` through `files` line by line, a line
// longer than kLineHeld held by its start: `each(number, line, length)`
// gets each line's number (from 1), its start and its whole length, where
// the file's buffer holds it. Returns 0 or the DOS error number; the
// pending result is left clear.
template <typename Each>
int16_t EachLine(dosfs::DosFiles& files, std::string_view dos_name, Each&& each) {
  dosfs::TextFile f;
  files.Assign(f, dos_name);
  files.Reset(f);
  int16_t err = files.TakeIoResult();
  if (err != 0) return err;
  f.BoundLines(kLineHeld);
  long number = 0;
  bool eof = false;
  while (err == 0 && !eof) {
    const std::string_view line = files.ReadLine(f);
    if ((err = files.TakeIoResult())) break;
    each(++number, line, f.LineLength());
    eof = files.Eof(f);
    err = files.TakeIoResult();
  }
  files.Close(f);
  files.TakeIoResult();
  return err;
}

// Reads a DOS text file as a batch file to run: each line's first
// kLineKept characters, or, for a target, only the lines that matter to a
// run of it (and no more of them than a run holds). Returns 0 or the DOS
// error number; the pending result is left clear.
int16_t ReadLines(dosfs::DosFiles& files, std::string_view dos_name, batch::BatchFile* file,
                  std::optional<batch::DosTarget> sparse,
                  const std::function<void()>& look_for_break) {
  file->name = Upper(dos_name);
  std::size_t held = 0;
  return EachLine(files, dos_name, [&](long number, std::string_view line, std::size_t) {
    if (look_for_break && number % kLinesPerBreakLook == 0) look_for_break();
    line = line.substr(0, kLineKept);
    if (!sparse ||
        (batch::LineMatters(line, *sparse) && (held += line.size()) <= batch::kMostHeld)) {
      file->lines.emplace_back(line);
      if (sparse) file->numbers.push_back(number);
    }
  });
}

}  // namespace

std::string KeptText(std::string_view line, std::size_t length) {
  if (length == std::string_view::npos) length = line.size();
  std::string out(line.substr(0, kLineKept));
  if (length > kLineKept) out += "... (" + std::to_string(length) + " characters)";
  return out;
}

PromptLine HeldPromptLine(long number, std::string_view line, std::size_t length) {
  return {number, std::string(line.substr(0, kLineKept)),
          length == std::string_view::npos ? line.size() : length};
}

int16_t ReadPromptLines(dosfs::DosFiles& files, std::string_view dos_name,
                        std::vector<PromptLine>* lines) {
  return EachLine(files, dos_name, [&](long number, std::string_view line, std::size_t length) {
    if (PromptSetBy(line)) lines->push_back(HeldPromptLine(number, line, length));
  });
}

int16_t ReadAndRun(dosfs::DosFiles& files, std::string_view dos_name,
                   const batch::RunOptions& options, batch::BatchWorld* world,
                   std::vector<PromptLine>* lines, batch::BatchRun* run) {
  batch::FedRun fed(Upper(dos_name), options, world);
  const int16_t err =
      EachLine(files, dos_name, [&](long number, std::string_view line, std::size_t length) {
        if (PromptSetBy(line)) lines->push_back(HeldPromptLine(number, line, length));
        // As much of the line as is kept of any.
        const std::string_view kept = line.substr(0, kLineKept);
        if (fed.Listening() && batch::LineMatters(kept, options.target)) fed.Feed(number, kept);
      });
  if (err == 0) *run = fed.End();
  return err;
}

int16_t ReadBatchFile(dosfs::DosFiles& files, std::string_view dos_name, batch::BatchFile* file) {
  return ReadLines(files, dos_name, file, std::nullopt, {});
}

bool DriveWorld::Exists(std::string_view dos_name) {
  if (files_.io_result().pending()) return false;
  return FileOpens(files_, dos_name);
}

std::optional<batch::BatchFile> DriveWorld::Batch(std::string_view command, char drive,
                                                  std::string_view path) {
  const std::string name = batch::FindBatch(
      command, drive, path, [this](const std::string& dos_name) { return Exists(dos_name); });
  if (name.empty()) return std::nullopt;
  batch::BatchFile file;
  if (ReadBatchFile(files_, name, &file) != 0) return std::nullopt;
  return file;
}

// The drives as the run below the block asks about them, within the lookup
// limits: a file of any length costs no more looks than these.
class LaterLinesScan::World : public batch::BatchWorld {
 public:
  World(dosfs::DosFiles& files, batch::DosTarget target,
        const std::function<void()>& look_for_break)
      : files_(files), target_(target), look_for_break_(look_for_break) {}
  bool LooksLeft() const { return lookups_ < kLookups && followed_ < kFollowed; }
  bool Exists(std::string_view dos_name) override {
    if (lookups_ >= kLookups || files_.io_result().pending()) return false;
    ++lookups_;
    return FileOpens(files_, dos_name);
  }
  std::optional<batch::BatchFile> Batch(std::string_view command, char drive,
                                        std::string_view path) override {
    // Once no look is left, nothing more is found: no names are built.
    if (followed_ >= kFollowed || lookups_ >= kLookups || files_.io_result().pending())
      return std::nullopt;
    const std::string name = batch::FindBatch(
        command, drive, path, [this](const std::string& dos_name) { return Exists(dos_name); });
    if (name.empty()) return std::nullopt;
    ++followed_;
    batch::BatchFile file;
    if (ReadLines(files_, name, &file, target_, look_for_break_) != 0) return std::nullopt;
    return file;
  }

 private:
  dosfs::DosFiles& files_;
  batch::DosTarget target_;
  const std::function<void()>& look_for_break_;
  int lookups_ = 0;
  int followed_ = 0;
};

LaterLinesScan::LaterLinesScan(dosfs::DosFiles& files, char drive, std::string_view prompt_value,
                               LaterLines& out, std::function<void()> look_for_break)
    : files_(files),
      drive_(drive),
      prompt_line_(std::string(block::kPromptCommand) + std::string(prompt_value)),
      out_(out),
      look_for_break_(std::move(look_for_break)) {}

LaterLinesScan::~LaterLinesScan() = default;

void LaterLinesScan::Start() {
  world_ = std::make_unique<World>(files_, target_, look_for_break_);
  batch::RunOptions options;
  options.target = target_;
  options.drive = drive_;
  options.boot = true;
  run_ = std::make_unique<batch::FedRun>(std::string(1, drive_) + ":\\AUTOEXEC.BAT", options,
                                         world_.get());
  // The block's own lines: the prompt line is the one that matters.
  run_->Feed(kBlockPromptLine, prompt_line_);
}

void LaterLinesScan::NoteLength(long number, std::string_view line, std::size_t length) {
  const std::size_t whole = length == std::string_view::npos ? line.size() : length;
  if (whole > kLineKept && lengths_.size() < kPromptLinesKept) lengths_.emplace_back(number, whole);
}

void LaterLinesScan::Remember(long number, std::string_view line, std::size_t length) {
  if (prompt_lines_.size() < kPromptLinesKept) {
    prompt_lines_.push_back(number);
    NoteLength(number, line, length);
  } else {
    more_prompt_lines_ = true;
  }
}

unsigned long LaterLinesScan::Changes() const {
  return run_ ? run_->Changes() : 0;
}

void LaterLinesScan::Run(long number, std::string_view line, std::size_t length) {
  const unsigned long before = Changes();
  ++lines_run_;
  if (batch::LineMatters(line, target_, looks_left_)) {
    // A line that sets the prompt is listed, and a long one's length kept,
    // whatever it does: neither is passed over.
    if (Feed(number, line, length) || (length != std::string_view::npos && length != line.size()))
      return;
    if (!listening_ || Changes() != before) return;
  }
  // It changed nothing; with nothing changed, the same line would not.
  idle_.Add(line, before);
}

bool LaterLinesScan::Feed(long number, std::string_view line, std::size_t length) {
  if (!run_) Start();
  const bool sets = PromptSetBy(line, target_).has_value();
  if (sets)
    Remember(number, line, length);
  else
    NoteLength(number, line, length);
  // As much of the line as is kept of any.
  run_->Feed(number, line.substr(0, kLineKept));
  listening_ = run_->Listening();
  looks_left_ = world_->LooksLeft();
  return sets;
}

void LaterLinesScan::Dropped(long number, std::string_view line, bool repeat,
                             std::optional<std::string_view> prompt, std::size_t length) {
  // An old prompt that left colours set at every prompt: the screen's
  // colours, which the new prompt resets.
  if (prompt && LeavesColours(*prompt, true)) {
    if (out_.colours.size() < LaterLines::kKept)
      out_.colours.push_back({number, true, KeptText(line, length)});
    else
      ++out_.more_colours;
  }
  if (!repeat || IsBlankLine(line)) return;
  ++out_.repeat_lines;
  if (!out_.repeats.empty() && out_.repeats.back().first + out_.repeats.back().count == number) {
    ++out_.repeats.back().count;
  } else if (out_.repeats.size() < LaterLines::kRepeatsKept) {
    out_.repeats.push_back({number, 1, KeptText(line, length)});
  }
}

void LaterLinesScan::Finish() {
  if (!run_) Start();
  const batch::BatchRun run = run_->End();
  run_.reset();
  const auto in_first = [&](const batch::PromptSet& s) { return s.via.empty(); };
  // A line of the file as it is quoted: cut, with its whole length.
  const auto quoted = [&](long number, const std::string& line) {
    for (const auto& [n, length] : lengths_)
      if (n == number) return KeptText(line, length);
    return KeptText(line);
  };
  const auto is_block = [&](const batch::PromptSet& s) {
    return in_first(s) && s.number == kBlockPromptLine;
  };
  for (const batch::PromptSet& s : run.settings) {
    if (is_block(s)) out_.at_prompt = s.environment;
    if (s.refused || is_block(s)) continue;
    if (out_.settings.size() >= LaterLines::kKept) {
      ++out_.more_settings;
      continue;
    }
    LaterLines::Setting l;
    l.at_sign = s.at_sign;
    if (in_first(s)) {
      l.number = s.number;
      l.text = quoted(s.number, s.line);
      l.decided = s.if_line;
    } else {
      const batch::Caller& top = s.via.front();
      l.number = top.number;
      l.text = quoted(top.number, top.line);
      l.decided = top.if_line;
      l.chained = s.via.size() > 1 ? s.via[1].file : s.file;
      l.chained_without_call = batch::ReadBatchLine(top.line).kind == BatchLine::Kind::kRun;
      l.chained_file = s.file;
      l.chained_number = s.number;
      l.chained_text = KeptText(s.line);
    }
    out_.settings.push_back(std::move(l));
  }
  out_.more_settings += run.more_settings;
  if (run.winner && !is_block(*run.winner))
    out_.winner = in_first(*run.winner) ? run.winner->number : run.winner->via.front().number;
  // The prompt lines that did not run, when every setting that ran is known.
  if (run.more_settings == 0 && !more_prompt_lines_) {
    for (long number : prompt_lines_) {
      bool ran = false;
      for (const batch::PromptSet& s : run.settings)
        ran = ran || (in_first(s) && s.number == number);
      if (!ran) out_.idle.push_back(number);
    }
  }
  for (const batch::RunNote& c : run.colours) {
    if (out_.colours.size() < LaterLines::kKept)
      out_.colours.push_back(
          {c.number, false, c.file == run.file ? quoted(c.number, c.line) : KeptText(c.line)});
    else
      ++out_.more_colours;
  }
  out_.more_colours += run.more_colours;
  out_.own_peak = run.own_peak;
  for (auto [risk, over] :
       {std::pair{&out_.over_dos2, &run.over_160}, std::pair{&out_.over_dos5, &run.over_256}}) {
    if (over->at.number != 0)
      *risk = {over->at.number, quoted(over->at.number, over->at.line), over->bytes};
  }
}

}  // namespace vorlindex::install
