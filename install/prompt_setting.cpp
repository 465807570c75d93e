#include "install/prompt_setting.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/ascii.h"
#include "base/dos_limits.h"
#include "base/upper_case.h"
#include "dosfs/dos_files.h"
#include "dosfs/text_file.h"

namespace vorlindex::install {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Whether `text` begins with `word` (upper case) in any case.
bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii::ToUpper(text[i]) != word[i]) return false;
  return true;
}

// Where a command's name or a file name ends.
constexpr auto kDelimiters = [] {
  std::array<bool, 256> is{};
  for (char c : std::string_view(" \t,;=<>|\"/")) is[static_cast<unsigned char>(c)] = true;
  return is;
}();
bool IsDelimiter(char c) {
  return kDelimiters[static_cast<unsigned char>(c)];
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s[0])) s.remove_prefix(1);
  return s;
}

std::string_view SkipDelimiters(std::string_view s) {
  while (!s.empty() && IsDelimiter(s[0])) s.remove_prefix(1);
  return s;
}

std::string_view Word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !IsDelimiter(s[i])) ++i;
  return s.substr(0, i);
}

// Up to the next blank: a file name or a compared string.
std::string_view Token(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !IsBlank(s[i])) ++i;
  return s.substr(0, i);
}

bool IsWord(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() && StartsWithWord(word, upper);
}

// The command behind "IF [NOT] ERRORLEVEL n", "IF [NOT] EXIST file" or
// "IF [NOT] a==b"; nothing for a condition the shell would refuse.
std::optional<std::string_view> AfterCondition(std::string_view s) {
  s = SkipBlanks(s);
  if (IsWord(Word(s), "NOT")) s = SkipBlanks(s.substr(3));
  const std::string_view w = Word(s);
  if (IsWord(w, "ERRORLEVEL") || IsWord(w, "EXIST")) {
    s = SkipBlanks(s.substr(w.size()));
    return SkipBlanks(s.substr(Token(s).size()));
  }
  const std::size_t eq = s.find("==");
  if (eq == std::string_view::npos) return std::nullopt;
  s = SkipBlanks(s.substr(eq + 2));
  return SkipBlanks(s.substr(Token(s).size()));
}

// The command behind "FOR %%v IN (set) DO".
std::optional<std::string_view> AfterFor(std::string_view s) {
  const std::size_t close = s.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  s = SkipBlanks(s.substr(close + 1));
  if (!IsWord(Word(s), "DO")) return std::nullopt;
  return s.substr(2);
}

// Commands of the shell itself: never a program or batch file of that name.
// Told by the first letter, so that a line is compared with a few of them.
bool IsInternal(std::string_view word) {
  if (word.size() < 2 || word.size() > 8) return false;
  const auto any = [word](std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
      if (IsWord(word, name)) return true;
    return false;
  };
  switch (ascii::ToUpper(word[0])) {
    case 'B':
      return any({"BREAK"});
    case 'C':
      return any({"CD", "CHCP", "CHDIR", "CLS", "COPY", "CTTY"});
    case 'D':
      return any({"DATE", "DEL", "DIR"});
    case 'E':
      return any({"ERASE", "EXIT"});
    case 'L':
      return any({"LH", "LOADHIGH", "LOCK"});
    case 'M':
      return any({"MD", "MKDIR"});
    case 'P':
      return any({"PAUSE"});
    case 'R':
      return any({"RD", "REM", "REN", "RENAME", "RMDIR"});
    case 'S':
      return any({"SHIFT"});
    case 'T':
      return any({"TIME", "TYPE", "TRUENAME"});
    case 'U':
      return any({"UNLOCK"});
    case 'V':
      return any({"VER", "VERIFY", "VOL"});
    default:
      return false;
  }
}

// Labels are told apart by their first eight characters, in any case.
std::string LabelKey(std::string_view name) {
  if (!name.empty() && name[0] == ':') name.remove_prefix(1);
  return Upper(name.substr(0, 8));
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether the SGR codes in `text` ("ESC[...m", the escape character written
// as "$e" in prompt codes) leave colours or attributes set that a reset
// ("ESC[0m") or the closing bold would not: a colour other than grey or
// white, a background other than black, blinking, reverse or hidden text.
bool LeavesColours(std::string_view text, bool prompt_codes) {
  bool fg = false, bg = false, attr = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t at;
    if (prompt_codes) {
      if (text[i] != '$' || i + 2 >= text.size() || (text[i + 1] | 0x20) != 'e' ||
          text[i + 2] != '[')
        continue;
      at = i + 3;
    } else {
      if (text[i] != '\x1b' || i + 1 >= text.size() || text[i + 1] != '[') continue;
      at = i + 2;
    }
    std::size_t end = at;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    if (end >= text.size() || text[end] != 'm') continue;
    int p = 0;
    for (std::size_t k = at; k <= end; ++k) {
      if (k < end && text[k] != ';') {
        p = std::min(p * 10 + (text[k] - '0'), 1000);
        continue;
      }
      if (p == 0)
        fg = bg = attr = false;
      else if ((p >= 30 && p <= 36) || (p >= 90 && p <= 96))
        fg = true;
      else if (p == 37 || p == 39 || p == 97)
        fg = false;
      else if ((p >= 41 && p <= 47) || (p >= 101 && p <= 107))
        bg = true;
      else if (p == 40 || p == 49 || p == 100)
        bg = false;
      else if (p == 5 || p == 7 || p == 8)
        attr = true;
      else if (p == 25 || p == 27 || p == 28)
        attr = false;
      p = 0;
    }
    i = end;
  }
  return fg || bg || attr;
}

bool IsBlankLine(std::string_view line) {
  return SkipBlanks(line).empty();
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
// No DOS path is longer.
constexpr std::size_t kPathMax = 127;

// What COMMAND.COM skips between a command's name and its text.
bool IsSeparator(char c) {
  return IsBlank(c) || c == ',' || c == ';' || c == '=';
}

}  // namespace

std::optional<std::string_view> PromptSetByWords(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (IsBlank(line[i]) || line[i] == '@')) ++i;
  // Most lines are told by their first letter.
  if (i == line.size() || (ascii::ToUpper(line[i]) != 'P' && ascii::ToUpper(line[i]) != 'S'))
    return std::nullopt;
  std::string_view rest = line.substr(i);
  if (StartsWithWord(rest, "PROMPT")) {
    rest.remove_prefix(6);
    // PROMPTS... is another command; a redirection may follow the name.
    if (!rest.empty() && !IsDelimiter(rest[0])) return std::nullopt;
    while (!rest.empty() && IsSeparator(rest[0])) rest.remove_prefix(1);
    return rest;
  }
  if (StartsWithWord(rest, "SET") && rest.size() > 3 && IsBlank(rest[3])) {
    rest.remove_prefix(3);
    while (!rest.empty() && IsBlank(rest[0])) rest.remove_prefix(1);
    // The variable's name runs to the "=": "SET PROMPT =" names another.
    if (StartsWithWord(rest, "PROMPT") && rest.size() > 6 && rest[6] == '=') return rest.substr(7);
  }
  return std::nullopt;
}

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

}  // namespace vorlindex::install

namespace vorlindex::install {

BatchLine ReadBatchLine(std::string_view line) {
  using Kind = BatchLine::Kind;
  BatchLine b;
  std::string_view rest = line;
  for (;;) {
    while (!rest.empty() && (IsBlank(rest[0]) || rest[0] == '@')) {
      if (rest[0] == '@') b.at_sign = true;
      rest.remove_prefix(1);
    }
    if (rest.empty()) return b;
    if (rest[0] == ':') {
      b.kind = Kind::kLabel;
      b.name = Word(SkipBlanks(rest.substr(1)));
      return b;
    }
    if (std::optional<std::string_view> value = PromptSetBy(rest)) {
      b.kind = Kind::kPrompt;
      b.value = *value;
      return b;
    }
    // "ECHO." and "ECHO:" echo as well.
    if (StartsWithWord(rest, "ECHO") &&
        (rest.size() == 4 || IsDelimiter(rest[4]) || rest[4] == '.' || rest[4] == ':')) {
      b.kind = Kind::kEcho;
      b.value = rest.substr(std::min<std::size_t>(5, rest.size()));
      return b;
    }
    const std::string_view word = Word(rest);
    const std::string_view after = rest.substr(word.size());
    if (IsWord(word, "IF") || IsWord(word, "FOR")) {
      std::optional<std::string_view> command =
          word.size() == 2 ? AfterCondition(after) : AfterFor(after);
      if (!command) return b;
      (word.size() == 2 ? b.conditional : b.repeated) = true;
      rest = *command;
      continue;
    }
    if (IsWord(word, "GOTO")) {
      b.kind = Kind::kGoto;
      std::string_view target = SkipDelimiters(after);
      if (!target.empty() && target[0] == ':') target.remove_prefix(1);
      b.name = Word(target);
    } else if (IsWord(word, "CALL")) {
      b.kind = Kind::kCall;
      b.name = Word(SkipDelimiters(after));
    } else if (IsWord(word, "SET")) {
      const std::string_view assignment = SkipBlanks(after);
      const std::size_t eq = assignment.find('=');
      if (eq == std::string_view::npos || eq == 0) return b;
      b.kind = Kind::kSet;
      b.name = assignment.substr(0, eq);
      b.value = assignment.substr(eq + 1);
    } else if (IsWord(word, "PATH")) {
      std::string_view value = after;
      while (!value.empty() && (IsBlank(value[0]) || value[0] == '=')) value.remove_prefix(1);
      if (value.empty()) return b;  // shows the path
      b.kind = Kind::kPath;
      b.value = value == ";" ? std::string_view() : value;
    } else if (!word.empty() && word.back() != ':' && !IsInternal(word)) {
      b.kind = Kind::kRun;
      b.name = word;
    }
    return b;
  }
}

void BatchFlow::Diverge(Why why, long number) {
  if (why_ == Why::kNone) {
    why_ = why;
    why_line_ = number;
  }
}

BatchFlow::Step BatchFlow::Next(long number, const BatchLine& b, bool ends_file) {
  using Kind = BatchLine::Kind;
  Step st;
  if (ended_) {
    st.reach = Reach::kNever;
    return st;
  }
  if (b.kind == Kind::kLabel) {
    const std::string label = LabelKey(b.name);
    auto it = std::find(open_.begin(), open_.end(), label);
    const bool jumped = it != open_.end() || any_label_;
    if (it != open_.end()) open_.erase(it);
    if (jumped) fallthrough_ = true;
    // Every path that left the straight run comes back here.
    if (jumped && !lost_ && open_.empty()) {
      why_ = Why::kNone;
      why_line_ = 0;
    }
    if (seen_.size() < kLabelsKept && !Contains(seen_, label)) seen_.push_back(label);
  }
  if (!fallthrough_) {
    st.reach = Reach::kNever;
    return st;
  }
  if (lost_ || !open_.empty()) {
    st.reach = Reach::kMaybe;
    st.why = why_;
    st.why_line = why_line_;
  }
  const bool maybe_here = b.conditional || b.repeated;
  if (maybe_here) {
    st.reach = Reach::kMaybe;
    st.why = b.repeated ? Why::kFor : Why::kIf;
    st.why_line = number;
  }
  if (b.kind == Kind::kGoto) {
    const std::string label = LabelKey(b.name);
    if (b.name.find('%') != std::string_view::npos) {
      // Any label may be next.
      any_label_ = lost_ = true;
      Diverge(Why::kGoto, number);
      if (!maybe_here) fallthrough_ = false;
    } else if (Contains(seen_, label)) {
      // Back: the lines after it run only once the loop is left.
      if (maybe_here) {
        lost_ = true;
        Diverge(Why::kGoto, number);
      } else {
        fallthrough_ = false;
      }
    } else {
      if (maybe_here) Diverge(Why::kGoto, number);
      if (!Contains(open_, label)) {
        if (open_.size() < kLabelsKept)
          open_.push_back(label);
        else
          lost_ = true;
      }
      if (!maybe_here) fallthrough_ = false;
    }
  } else if (ends_file) {
    if (maybe_here) {
      lost_ = true;
      Diverge(Why::kEnd, number);
    } else if (st.reach == Reach::kSurely) {
      ended_ = true;
    } else {
      lost_ = true;
      fallthrough_ = false;
    }
  }
  return st;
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
                             std::optional<std::string_view> prompt) {
  // An old prompt that left colours set at every prompt: the screen's
  // colours, which the new prompt resets.
  if (prompt && LeavesColours(*prompt, true)) {
    if (out_.colours.size() < LaterLines::kKept)
      out_.colours.push_back({number, true, KeptText(line)});
    else
      ++out_.more_colours;
  }
  if (!repeat || IsBlankLine(line)) return;
  ++out_.repeat_lines;
  if (!out_.repeats.empty() && out_.repeats.back().first + out_.repeats.back().count == number) {
    ++out_.repeats.back().count;
  } else if (out_.repeats.size() < LaterLines::kRepeatsKept) {
    out_.repeats.push_back({number, 1, KeptText(line)});
  }
}

void LaterLinesScan::Step(long number, std::string_view line, BatchFlow& flow, int depth,
                          Chained* in_chained, std::string_view top_line) {
  using Kind = BatchLine::Kind;
  const BatchLine b = ReadBatchLine(line);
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
          out_.colours.push_back({number, false, KeptText(line)});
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
  s.text = KeptText(line);
  s.step = step;
  s.at_sign = b.at_sign;
  Record(std::move(s));
}

void LaterLinesScan::ChainedSetting(long number, std::string_view line, const BatchFlow::Step& step,
                                    const std::string& batch, const Chained& c) {
  LaterLines::Setting s;
  s.number = number;
  s.text = KeptText(line);
  s.step = step;
  s.at_sign = c.at_sign;
  s.chained = batch;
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
  expanded.clear();
  for (std::size_t i = 0; i < value.size() && expanded.size() < kValueKept; ++i) {
    // The characters up to the next "%", as far as the value is kept.
    const std::string_view plain = value.substr(i, kValueKept - expanded.size());
    const std::size_t run = std::min(plain.find('%'), plain.size());
    if (run > 0) {
      expanded.append(plain.substr(0, run));
      i += run - 1;
      continue;
    }
    const std::size_t close = value.find('%', i + 1);
    if (close == std::string_view::npos) break;
    const std::string_view key = value.substr(i + 1, close - i - 1);
    if (close == i + 1) expanded += '%';
    for (const auto& [n, v] : vars_)
      if (SameUpper(n, key)) expanded += v;
    i = close;
  }
  if (expanded.size() > kValueKept) expanded.resize(kValueKept);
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
    if (bytes > size && risk->number == 0) *risk = {top_number_, KeptText(top_line), bytes};
  }
}

bool LaterLinesScan::CanLook() const {
  return lookups_ < kLookups && !files_.io_result().pending();
}

bool LaterLinesScan::Exists(const std::string& dos_name) {
  if (!CanLook()) return false;
  ++lookups_;
  dosfs::TextFile f;
  files_.Assign(f, dos_name);
  files_.Reset(f);
  const bool found = files_.TakeIoResult() == 0;
  if (found) {
    files_.Close(f);
    files_.TakeIoResult();
  }
  return found;
}

std::string LaterLinesScan::FindBatch(std::string_view name) {
  // Once no look is left, nothing more is found: no names are built.
  if (!CanLook()) return {};
  if (name.empty() || name.size() > kPathMax || name.find('%') != std::string_view::npos) return {};
  const std::size_t last_part = name.find_last_of("\\:") + 1;  // npos + 1 == 0
  const std::size_t dot = name.find('.', last_part);
  if (dot != std::string_view::npos) {
    if (!IsWord(name.substr(dot + 1), "BAT")) return {};
  }
  // Where the shell looks: the place named, or the current directory (the
  // root of the drive AUTOEXEC.BAT runs from) and then each PATH directory.
  std::vector<std::string> dirs;
  std::string file(name);
  if (last_part > 0) {
    std::string dir(name.substr(0, last_part));
    file = std::string(name.substr(last_part));
    if (dir.size() >= 2 && dir[1] == ':') {
      if (dir.size() == 2) dir += '\\';
    } else {
      dir = std::string(1, drive_) + ":" + dir;
    }
    dirs.push_back(dir);
  } else {
    dirs.push_back(std::string(1, drive_) + ":\\");
    for (const auto& [n, v] : vars_) {
      if (n != "PATH") continue;
      std::string_view path = v;
      while (!path.empty()) {
        const std::size_t semi = std::min(path.find(';'), path.size());
        std::string dir(path.substr(0, semi));
        path.remove_prefix(std::min(semi + 1, path.size()));
        if (dir.empty()) continue;
        if (dir.size() < 2 || dir[1] != ':') dir = std::string(1, drive_) + ":" + dir;
        if (dir.back() != '\\') dir += '\\';
        dirs.push_back(std::move(dir));
      }
    }
  }
  for (const std::string& dir : dirs) {
    if (dot != std::string_view::npos) {
      if (Exists(dir + file)) return Upper(dir + file);
      continue;
    }
    // A program of the same name comes first.
    for (std::string_view ext : {".COM", ".EXE", ".BAT"}) {
      if (Exists(dir + file + std::string(ext))) {
        if (ext != ".BAT") return {};
        return Upper(dir + file + std::string(ext));
      }
    }
  }
  return {};
}

LaterLinesScan::Chained LaterLinesScan::Follow(const std::string& dos_name, int depth,
                                               std::string_view top_line) {
  Chained c;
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

}  // namespace vorlindex::install
