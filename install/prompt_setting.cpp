#include "install/prompt_setting.h"

#include <algorithm>

#include "base/dos_limits.h"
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

using batch::IsWord;
using batch::LeavesColours;

bool IsBlankLine(std::string_view line) {
  return batch::SkipBlanks(line).empty();
}

// Most variables an estimate follows by name; more are only counted.
constexpr std::size_t kVariablesKept = 64;
// Values are kept as far as the environment could hold them.
constexpr std::size_t kValueKept = 1024;
// Looks for batch files and batch files followed, at most: the rest of the
// lines are taken as they stand.
constexpr int kLookups = 48;
constexpr int kFollowed = 8;
constexpr int kDepth = 2;
// How often a batch file that is followed looks for a break, in lines.
constexpr long kLinesPerBreakLook = 64;
// AUTOEXEC.BAT runs with no arguments.
const std::vector<std::string> kNoArguments;

}  // namespace

std::string KeptText(std::string_view line, std::size_t length) {
  if (length == std::string_view::npos) length = line.size();
  std::string out(line.substr(0, kLineKept));
  if (length > kLineKept) out += "... (" + std::to_string(length) + " characters)";
  return out;
}

PromptLine HeldPromptLine(long number, std::string_view line) {
  return {number, std::string(line.substr(0, kLineKept)), line.size()};
}

int16_t ReadPromptLines(dosfs::DosFiles& files, std::string_view dos_name,
                        std::vector<PromptLine>* lines) {
  dosfs::TextFile f;
  files.Assign(f, dos_name);
  files.Reset(f);
  int16_t err = files.TakeIoResult();
  long number = 0;
  bool eof = false;
  while (err == 0 && !eof) {
    // The line is looked at where the file's buffer holds it: no copy.
    std::string_view line = files.ReadLine(f);
    ++number;
    if ((err = files.TakeIoResult())) break;
    if (PromptSetBy(line)) lines->push_back(HeldPromptLine(number, line));
    eof = files.Eof(f);
    err = files.TakeIoResult();
  }
  return err;
}

LaterLinesScan::LaterLinesScan(dosfs::DosFiles& files, char drive, std::string_view prompt_value,
                               LaterLines& out, std::function<void()> look_for_break)
    : files_(files),
      drive_(drive),
      out_(out),
      look_for_break_(std::move(look_for_break)),
      prompt_bytes_(dos::VariableBytes("PROMPT", prompt_value)),
      var_bytes_(dos::kComspecBytes) {
  out_.at_prompt = var_bytes_ + prompt_bytes_ + dos::kEnvironmentEnd;
  out_.own_peak = var_bytes_ + dos::kEnvironmentEnd;
}

bool LaterLinesScan::Skips(const BatchFlow& flow, std::string_view line) const {
  return !CanLook() && !flow.Heeds(MayBeLabel(line));
}

void LaterLinesScan::Read(long number, std::string_view line) {
  top_number_ = number;
  if (!Skips(flow_, line)) Step(number, line, flow_, 0, nullptr, line);
  // Looks are only ever spent, and the flow opens again only at a label.
  sealed_ = lookups_ >= kLookups && !flow_.Heeds(false);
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

void LaterLinesScan::Step(long number, std::string_view line, BatchFlow& flow, int depth,
                          Chained* in_chained, std::string_view top_line) {
  using Kind = BatchLine::Kind;
  BatchLine b = ReadBatchLine(line);
  // The shell answers "Bad command or file name" to what it does not know.
  const batch::DosRules& rules = batch::Rules(target_);
  if ((b.at_sign && !rules.at_sign) || (b.kind == Kind::kCall && !rules.call)) {
    b.kind = Kind::kNothing;
    b.at_sign = false;
  }
  std::string batch;
  if (b.kind == Kind::kRun || b.kind == Kind::kCall) batch = FindBatch(b.name);
  const BatchFlow::Step st = flow.Next(number, b, b.kind == Kind::kRun && !batch.empty());
  if (st.reach == BatchFlow::Reach::kNever) return;
  switch (b.kind) {
    case Kind::kPrompt:
      if (in_chained != nullptr) {
        in_chained->sets = true;
        in_chained->surely = in_chained->surely || st.reach == BatchFlow::Reach::kSurely;
        in_chained->number = number;
        in_chained->text = KeptText(line);
        in_chained->at_sign = b.at_sign;
        in_chained->file = in_chained->name;
      } else {
        Setting(number, line, st, b);
      }
      prompt_bytes_ = b.value.empty() ? 0 : dos::VariableBytes("PROMPT", b.value);
      Measure(top_line);
      break;
    case Kind::kSet:
      Variable(top_line, b.name, b.value);
      break;
    case Kind::kPath:
      Variable(top_line, "PATH", b.value);
      break;
    case Kind::kEcho:
      if (depth == 0 && LeavesColours(b.value, false)) {
        if (out_.colours.size() < LaterLines::kKept)
          out_.colours.push_back({number, false, KeptText(line, top_length_)});
        else
          ++out_.more_colours;
      }
      break;
    case Kind::kRun:
    case Kind::kCall:
      if (!batch.empty() && depth < kDepth) {
        const Chained c = Follow(batch, depth + 1, top_line);
        if (c.sets && in_chained != nullptr) {
          in_chained->sets = true;
          in_chained->surely =
              in_chained->surely || (st.reach == BatchFlow::Reach::kSurely && c.surely);
          in_chained->number = c.number;
          in_chained->text = c.text;
          in_chained->at_sign = c.at_sign;
          in_chained->file = c.file;
        } else if (c.sets) {
          ChainedSetting(number, line, st, batch, c);
        }
      }
      break;
    default:
      break;
  }
}

void LaterLinesScan::Record(LaterLines::Setting s) {
  const bool surely = s.surely();
  if (out_.settings.size() < LaterLines::kKept)
    out_.settings.push_back(std::move(s));
  else
    ++out_.more_settings;
  if (surely) {
    last_sure_ = top_number_;
    maybe_after_ = false;
  } else {
    maybe_after_ = true;
  }
  out_.winner = last_sure_ != 0 && !maybe_after_ ? last_sure_ : 0;
}

void LaterLinesScan::Setting(long number, std::string_view line, const BatchFlow::Step& step,
                             const BatchLine& b) {
  LaterLines::Setting s;
  s.number = number;
  s.text = KeptText(line, top_length_);
  s.step = step;
  s.at_sign = b.at_sign;
  Record(std::move(s));
}

void LaterLinesScan::ChainedSetting(long number, std::string_view line, const BatchFlow::Step& step,
                                    const std::string& batch, const Chained& c) {
  LaterLines::Setting s;
  s.number = number;
  s.text = KeptText(line, top_length_);
  s.step = step;
  s.at_sign = c.at_sign;
  s.chained = batch;
  s.chained_file = c.file;
  s.chained_number = c.number;
  s.chained_text = c.text;
  s.chained_surely = c.surely;
  Record(std::move(s));
}

void LaterLinesScan::Variable(std::string_view top_line, std::string_view name,
                              std::string_view value) {
  // A batch file puts the value of %NAME% in its place; %% is one %. The
  // value is built in a buffer the scan keeps, so that a line costs no
  // allocation once the buffers have grown.
  std::string& expanded = expanded_;
  batch::ExpandPercentInto(value, vars_, "AUTOEXEC", kNoArguments, target_, expanded, kValueKept);
  UpperInto(name, key_);
  const std::string& key = key_;
  auto it = std::find_if(vars_.begin(), vars_.end(), [&](const auto& v) { return v.first == key; });
  if (it != vars_.end()) {
    var_bytes_ -= dos::VariableBytes(it->first, it->second);
    if (expanded.empty()) {
      vars_.erase(it);
      return;  // removed
    }
    // The variable keeps its place; its value is taken into the storage it had.
    it->second.assign(expanded);
  } else {
    if (expanded.empty()) return;  // nothing to remove
    if (vars_.size() < kVariablesKept) vars_.emplace_back(key, expanded);
  }
  var_bytes_ += dos::VariableBytes(key, expanded);
  out_.own_peak = std::max(out_.own_peak, var_bytes_ + dos::kEnvironmentEnd);
  Measure(top_line);
}

void LaterLinesScan::Measure(std::string_view top_line) {
  const std::size_t bytes = var_bytes_ + prompt_bytes_ + dos::kEnvironmentEnd;
  for (auto [risk, size] : {std::pair{&out_.over_dos2, dos::kEnvironmentDos2},
                            std::pair{&out_.over_dos5, dos::kEnvironmentDos5}}) {
    if (bytes > size && risk->number == 0)
      *risk = {top_number_, KeptText(top_line, top_length_), bytes};
  }
}

bool LaterLinesScan::CanLook() const {
  return lookups_ < kLookups && !files_.io_result().pending();
}

bool LaterLinesScan::Exists(const std::string& dos_name) {
  if (!CanLook()) return false;
  ++lookups_;
  return FileOpens(files_, dos_name);
}

std::string LaterLinesScan::FindBatch(std::string_view name) {
  // Once no look is left, nothing more is found: no names are built.
  if (!CanLook()) return {};
  std::string_view path;
  for (const auto& [n, v] : vars_)
    if (n == "PATH") path = v;
  return batch::FindBatch(name, drive_, path,
                          [this](const std::string& dos_name) { return Exists(dos_name); });
}

LaterLinesScan::Chained LaterLinesScan::Follow(const std::string& dos_name, int depth,
                                               std::string_view top_line) {
  Chained c;
  c.name = dos_name;
  if (followed_ >= kFollowed || files_.io_result().pending()) return c;
  ++followed_;
  dosfs::TextFile f;
  files_.Assign(f, dos_name);
  files_.Reset(f);
  if (files_.TakeIoResult() != 0) return c;
  BatchFlow flow;
  long number = 0;
  const long top = top_number_;
  for (;;) {
    if (look_for_break_ && number % kLinesPerBreakLook == kLinesPerBreakLook - 1) look_for_break_();
    std::string_view line = files_.ReadLine(f);
    if (files_.TakeIoResult() != 0) break;
    ++number;
    if (!Skips(flow, line)) Step(number, line, flow, depth, &c, top_line);
    top_number_ = top;
    const bool eof = files_.Eof(f);
    if (files_.TakeIoResult() != 0 || eof) break;
  }
  files_.Close(f);
  files_.TakeIoResult();
  return c;
}

int16_t ReadBatchFile(dosfs::DosFiles& files, std::string_view dos_name, batch::BatchFile* file) {
  dosfs::TextFile f;
  files.Assign(f, dos_name);
  files.Reset(f);
  int16_t err = files.TakeIoResult();
  if (err != 0) return err;
  file->name = Upper(dos_name);
  bool eof = false;
  while (err == 0 && !eof) {
    std::string_view line = files.ReadLine(f);
    if ((err = files.TakeIoResult())) break;
    file->lines.emplace_back(line.substr(0, kLineKept));
    eof = files.Eof(f);
    err = files.TakeIoResult();
  }
  files.Close(f);
  files.TakeIoResult();
  return err;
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

}  // namespace vorlindex::install
