#include "batch/run.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "base/dos_limits.h"
#include "base/upper_case.h"
#include "batch/words.h"

namespace vorlindex::batch {

namespace {

// No DOS path is longer.
constexpr std::size_t kPathMax = 127;
// Batch files CALLed one inside the other, and files read, at most.
constexpr std::size_t kCallDepth = 8;
constexpr std::size_t kFilesRead = 16;
// No DOS environment is larger.
constexpr std::size_t kMostEnvironment = 32768;

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kOutOfEnvironment = "Out of environment space";
constexpr std::string_view kLabelNotFound = "Label not found";

// Whether a command's name may name a batch file: no extension, ".BAT", or
// a name a "%" makes.
bool MayNameBatch(std::string_view name) {
  if (name.find('%') != std::string_view::npos) return true;
  const std::size_t last_part = name.find_last_of("\\:") + 1;  // npos + 1 == 0
  const std::size_t dot = name.find('.', last_part);
  return dot == std::string_view::npos || IsWord(name.substr(dot + 1), "BAT");
}

}  // namespace

std::string FindBatch(std::string_view name, char drive, std::string_view path,
                      const std::function<bool(const std::string&)>& exists) {
  if (name.empty() || name.size() > kPathMax || name.find('%') != std::string_view::npos) return {};
  if (!MayNameBatch(name)) return {};
  const std::size_t last_part = name.find_last_of("\\:") + 1;  // npos + 1 == 0
  const std::size_t dot = name.find('.', last_part);
  // Where the shell looks: the place named, or the current directory (the
  // root of the drive the file runs from) and then each PATH directory.
  std::vector<std::string> dirs;
  std::string file(name);
  if (last_part > 0) {
    std::string dir(name.substr(0, last_part));
    file = std::string(name.substr(last_part));
    if (dir.size() >= 2 && dir[1] == ':') {
      if (dir.size() == 2) dir += '\\';
    } else {
      dir = std::string(1, drive) + ":" + dir;
    }
    dirs.push_back(dir);
  } else {
    dirs.push_back(std::string(1, drive) + ":\\");
    while (!path.empty()) {
      const std::size_t semi = std::min(path.find(';'), path.size());
      std::string dir(path.substr(0, semi));
      path.remove_prefix(std::min(semi + 1, path.size()));
      if (dir.empty()) continue;
      if (dir.size() < 2 || dir[1] != ':') dir = std::string(1, drive) + ":" + dir;
      if (dir.back() != '\\') dir += '\\';
      dirs.push_back(std::move(dir));
    }
  }
  for (const std::string& dir : dirs) {
    if (dot != std::string_view::npos) {
      if (exists(dir + file)) return Upper(dir + file);
      continue;
    }
    // A program of the same name comes first.
    for (std::string_view ext : {".COM", ".EXE", ".BAT"}) {
      if (exists(dir + file + std::string(ext))) {
        if (ext != ".BAT") return {};
        return Upper(dir + file + std::string(ext));
      }
    }
  }
  return {};
}

bool LineMatters(std::string_view line, DosTarget target, bool batch_files) {
  std::size_t i = 0;
  bool at_sign = false;
  while (i < line.size() && (IsBlank(line[i]) || line[i] == '@')) at_sign |= line[i++] == '@';
  if (i == line.size()) return false;
  // The shell answers "Bad command or file name" to it.
  if (at_sign && !Rules(target).at_sign) return true;
  const std::string_view rest = line.substr(i);
  if (rest[0] == ':') return true;
  // A command a variable or a parameter names may be any command.
  if (Word(rest).find('%') != std::string_view::npos) return true;
  const BatchLine b = ReadBatchLine(rest, target);
  switch (b.kind) {
    case BatchLine::Kind::kNothing:
      return (b.conditional || b.repeated) && rest.find('%') != std::string_view::npos;
    case BatchLine::Kind::kEcho:
      return std::any_of(b.value.begin(), b.value.end(),
                         [](char c) { return c == '\x1b' || c == '%'; });
    case BatchLine::Kind::kRun:
      return batch_files && MayNameBatch(b.name);
    default:
      return true;
  }
}

namespace {

// The arguments after a command's name, split where the shell splits them.
std::vector<std::string> Arguments(std::string_view rest) {
  std::vector<std::string> out;
  for (;;) {
    rest = SkipDelimiters(rest);
    if (rest.empty() || out.size() == 9) break;
    std::size_t i = 0;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    out.emplace_back(rest.substr(0, i));
    rest.remove_prefix(i);
  }
  return out;
}

class Runner {
 public:
  Runner(const RunOptions& options, BatchWorld* world, BatchRun& out)
      : options_(options), rules_(Rules(options.target)), world_(world), out_(out) {
    variables_.push_back({"COMSPEC", std::string(1, options.drive) + ":\\COMMAND.COM"});
    for (const auto& [n, v] : variables_) wanted_.emplace_back(n, dos::VariableBytes(n, v));
    for (const auto& [n, b] : wanted_) wanted_bytes_ += b;
  }

  // The first file, fed line by line: a line runs as soon as the run gets
  // to it. Its lines are held only while a GOTO may jump back to them.
  void Begin(std::string name) {
    first_.name = std::move(name);
    drive_named_ = first_.name.size() > 1 && first_.name[1] == ':';
    out_.file = first_.name;
    frames_.push_back({&first_,
                       0,
                       BatchNameFor(first_.name, options_.target, options_.boot),
                       options_.arguments,
                       ++frame_ids_,
                       {},
                       {}});
    out_.own_peak = WantedBytes(false);
  }

  void Feed(long number, std::string_view line) {
    if (stopped_ || first_left_) return;
    const std::string_view rest = SkipBlanks(line);
    const bool label = !rest.empty() && rest[0] == ':';
    std::string key;
    if (label) key = LabelKey(Word(SkipBlanks(rest.substr(1))));
    // A line the run has jumped past, with no label before it to come
    // back to, is never run.
    if (seeking_ && !label_seen_ && !label) return;
    if (held_ + line.size() > kMostHeld) {
      // More than a view can hold: the run is followed no further.
      out_.finished = false;
      stopped_ = true;
      ++changes_;
      return;
    }
    const std::size_t index = first_.lines.size();
    if (spare_.empty()) {
      first_.lines.emplace_back(line);
    } else {
      first_.lines.push_back(std::move(spare_.back()));
      spare_.pop_back();
      first_.lines.back().assign(line);
    }
    first_.numbers.push_back(number);
    held_ += line.size();
    if (label) {
      ++changes_;
      label_seen_ = true;
      first_labels_.emplace(key, index);  // the first one stays
      if (seeking_ && *seeking_ == key) {
        seeking_.reset();
        for (Frame& f : frames_)
          if (f.file == &first_) f.next = index + 1;
      }
    }
    Pump();
    // Lines that have run, with no label among them, are not held.
    if (!label_seen_ && !seeking_ && frames_.size() == 1 && frames_.back().file == &first_ &&
        frames_.back().next >= first_.lines.size()) {
      for (std::string& l : first_.lines) spare_.push_back(std::move(l));
      first_.lines.clear();
      first_.numbers.clear();
      std::vector<bool>& ran = frames_.back().ran;
      ran.assign(ran.size(), false);
      frames_.back().next = 0;
      held_ = 0;
    } else {
      ++changes_;  // held for a jump back, or run by another file
    }
  }

  unsigned long Changes() const { return changes_; }

  bool Listening() const { return !stopped_ && !first_left_; }

  void End() {
    feeding_ = false;
    if (seeking_) {
      seeking_.reset();
      if (out_.notes.size() < BatchRun::kKept) out_.notes.push_back(seek_note_);
      for (Frame& f : frames_)
        if (f.file == &first_) f.next = first_.lines.size();  // the file ends
    }
    if (!stopped_) Pump();
    Finish();
  }

 private:
  struct Frame {
    const BatchFile* file;
    std::size_t next;  // the index of the line to run next
    std::string name;  // %0
    std::vector<std::string> arguments;
    long id;                  // a file run in the place of another is another frame
    std::vector<Caller> via;  // the lines that ran it
    std::vector<bool> ran;    // the lines that have run
  };

  // Runs lines until the run ends or waits for more of the first file.
  void Pump() {
    while (!frames_.empty() && !stopped_) {
      Frame& f = frames_.back();
      if (f.file == &first_ && (seeking_ || (feeding_ && f.next >= first_.lines.size()))) return;
      if (f.next >= f.file->lines.size()) {
        frames_.pop_back();
        ++changes_;
        continue;
      }
      const std::size_t index = f.next++;
      // A loop runs lines again; inert lines, which a file may be held
      // without, are not counted.
      if (f.ran.size() < f.file->lines.size()) f.ran.resize(f.file->lines.size());
      again_here_ = f.ran[index];
      if (again_here_) {
        ++changes_;
        if (LineMatters(f.file->lines[index], options_.target) && ++again_ > kMostLines) {
          out_.finished = false;
          stopped_ = true;
          return;
        }
      } else {
        f.ran[index] = true;
      }
      Line(f, index);
    }
  }

  long Number(const Frame& f, std::size_t index) const { return f.file->Number(index); }

  // The line of the first file that this line stands for.
  FirstFileLine First(const Frame& f, std::size_t index) const {
    if (!f.via.empty()) return {f.via.front().number, f.via.front().line};
    return {Number(f, index), f.file->lines[index]};
  }

  void Note(const Frame& f, std::size_t index, std::string_view answer) {
    if (out_.notes.size() >= BatchRun::kKept) return;
    out_.notes.push_back(
        {f.file->name, Number(f, index), f.file->lines[index], std::string(answer)});
    ++changes_;
  }

  // One line of a file: "%" replaced, then the command run.
  void Line(Frame& f, std::size_t index) {
    const std::string& raw = f.file->lines[index];
    std::string_view rest = SkipBlanks(raw);
    if (rest.empty() || rest[0] == ':') return;  // a label runs nothing
    // The line as run, in storage kept from line to line.
    std::string& expanded = expanded_;
    ExpandPercentInto(raw, variables_, f.name, f.arguments, options_.target, expanded);
    std::string_view command = SkipBlanks(expanded);
    bool at_sign = false;
    if (!command.empty() && command[0] == '@') {
      if (!rules_.at_sign) {
        Note(f, index, kBadCommand);
        // The prompt it would set is not set.
        if (PromptSetBy(command, options_.target)) Setting(f, index, command, false, true, 0);
        return;
      }
      at_sign = true;
      while (!command.empty() && (command[0] == '@' || IsBlank(command[0])))
        command.remove_prefix(1);
    }
    Command(f, index, command, at_sign, 0, false);
  }

  // `decided`: the line of the IF or FOR the command stands behind.
  void Command(Frame& f, std::size_t index, std::string_view command, bool at_sign, long decided,
               bool in_for) {
    command = SkipBlanks(command);
    const std::string_view word = Word(command);
    const std::string_view after = command.substr(word.size());
    const long number = Number(f, index);
    if (IsWord(word, "IF")) {
      const std::optional<Condition> c = ReadCondition(after);
      if (!c) return;
      bool holds = false;
      switch (c->kind) {
        case Condition::Kind::kErrorlevel:
          // No program has ended with an error: the level is 0.
          holds = c->left == "0" || c->left.empty();
          break;
        case Condition::Kind::kExist:
          // What the drives answer may change what they answer next.
          if (world_ != nullptr) ++changes_;
          holds = world_ != nullptr && world_->Exists(Qualified(c->left));
          break;
        case Condition::Kind::kEqual:
          holds = c->left == c->right;
          break;
      }
      if (IsWord(Word(SkipBlanks(c->command)), "GOTO") && flow_if_ != number) {
        flow_if_ = number;
        ++changes_;
      }
      if (holds != c->negated) Command(f, index, c->command, at_sign, number, in_for);
      return;
    }
    if (IsWord(word, "FOR")) {
      const std::optional<ForLoop> loop = ReadFor(after);
      if (!loop || in_for) return;
      std::string_view set = loop->set;
      for (;;) {
        set = SkipDelimiters(set);
        if (set.empty()) break;
        std::size_t n = 0;
        while (n < set.size() && !IsSeparator(set[n])) ++n;
        const std::string_view item = set.substr(0, n);
        set.remove_prefix(n);
        // Names with wildcards stand for the files they match: not known here.
        if (item.find_first_of("*?") != std::string_view::npos) continue;
        std::string each;
        std::string_view body = loop->command;
        for (std::size_t at; (at = body.find(loop->variable)) != std::string_view::npos &&
                             !loop->variable.empty();) {
          each.append(body.substr(0, at));
          each.append(item);
          body.remove_prefix(at + loop->variable.size());
        }
        each.append(body);
        const long id = f.id;
        Command(f, index, each, at_sign, number, true);
        if (f.id != id) return;  // the file was left for another
      }
      return;
    }
    // PROMPT, PROMPT= and SET PROMPT=, with their redirections taken off
    // (most lines have none to take).
    const bool sets =
        !HasRedirection(command)
            ? PromptSetBy(command, options_.target).has_value()
            : PromptSetBy(SplitRedirections(command).command, options_.target).has_value();
    if (sets) {
      Setting(f, index, command, at_sign, false, decided);
      return;
    }
    // The rest as ReadBatchLine() tells it.
    const BatchLine b = ReadBatchLine(command, options_.target);
    const auto after_name = [&] {
      return command.substr(static_cast<std::size_t>(b.name.data() - command.data()) +
                            b.name.size());
    };
    switch (b.kind) {
      case BatchLine::Kind::kGoto:
        Goto(f, index, b.name);
        break;
      case BatchLine::Kind::kCall:
        if (!rules_.call)
          Note(f, index, kBadCommand);
        else
          RunBatchFile(f, index, b.name, after_name(), true, decided);
        break;
      case BatchLine::Kind::kSet:
        Set(f, index, b.name, b.value);
        break;
      case BatchLine::Kind::kPath:
        Set(f, index, "PATH", b.value);
        break;
      case BatchLine::Kind::kRun:
        RunBatchFile(f, index, b.name, after_name(), false, decided);
        break;
      case BatchLine::Kind::kEcho:
        if (f.via.empty() && LeavesColours(b.value, false)) {
          ++changes_;
          if (out_.colours.size() < BatchRun::kKept)
            out_.colours.push_back({f.file->name, number, f.file->lines[index], {}});
          else
            ++out_.more_colours;
        }
        break;
      default:
        break;
    }
  }

  // A file name as the shell finds it: on the file's drive when it names
  // none (a file named without its drive looks beside itself).
  std::string Qualified(std::string_view name) const {
    std::string out;
    if (drive_named_ && (name.size() < 2 || name[1] != ':')) {
      out += options_.drive;
      out += ':';
      if (name.empty() || name[0] != '\\') out += '\\';
    }
    out += name;
    return Upper(out);
  }

  // The shell looks for the first line of the file with the label; the
  // labels of a file are read once, at its first GOTO.
  void Goto(Frame& f, std::size_t index, std::string_view label) {
    ++changes_;
    if (f.file == &first_) {
      const auto it = first_labels_.find(LabelKey(label));
      if (it != first_labels_.end()) {
        f.next = it->second + 1;
      } else if (feeding_) {
        // Further down, or nowhere.
        seeking_ = LabelKey(label);
        seek_note_ = {f.file->name, Number(f, index), f.file->lines[index],
                      std::string(kLabelNotFound)};
        f.next = f.file->lines.size();
      } else {
        Note(f, index, kLabelNotFound);
        f.next = f.file->lines.size();  // the file ends
      }
      return;
    }
    std::unordered_map<std::string, std::size_t>& labels = labels_[f.file];
    if (labels.empty()) {
      for (std::size_t i = f.file->lines.size(); i-- > 0;) {
        std::string_view line = SkipBlanks(f.file->lines[i]);
        if (line.empty() || line[0] != ':') continue;
        labels[LabelKey(Word(SkipBlanks(line.substr(1))))] = i;  // the first one stays
      }
      labels.emplace("", f.file->lines.size());  // read: not again
    }
    const auto it = labels.find(LabelKey(label));
    if (it == labels.end() || it->second == f.file->lines.size()) {
      Note(f, index, kLabelNotFound);
      f.next = f.file->lines.size();  // the file ends
      return;
    }
    f.next = it->second + 1;
  }

  void RunBatchFile(Frame& f, std::size_t index, std::string_view name, std::string_view rest,
                    bool call, long decided) {
    if (world_ == nullptr || files_.size() >= kFilesRead) return;
    if (call && frames_.size() >= kCallDepth) return;
    ++changes_;  // the drives are asked
    std::string_view path;
    for (const auto& [n, v] : variables_)
      if (n == "PATH") path = v;
    std::optional<BatchFile> file = world_->Batch(name, options_.drive, path);
    if (!file) return;
    files_.push_back(std::move(*file));
    // %0 is the name as the command wrote it.
    Frame next{&files_.back(), 0, std::string(name), Arguments(rest), ++frame_ids_, f.via, {}};
    next.via.push_back(
        {f.file->name, Number(f, index), f.file->lines[index], decided != 0 ? decided : flow_if_});
    if (call) {
      frames_.push_back(std::move(next));
    } else {
      // The file that ran it ends there.
      if (frames_.back().file == &first_) first_left_ = true;
      frames_.back() = std::move(next);
    }
  }

  // The bytes of the variables and, with `prompt`, of the prompt: as they
  // are, or as the lines asked for them.
  std::size_t Bytes() const {
    std::size_t bytes = dos::kEnvironmentEnd + BasePath();
    for (const auto& [n, v] : variables_) bytes += dos::VariableBytes(n, v);
    if (prompt_set_ && !prompt_.empty()) bytes += dos::VariableBytes("PROMPT", prompt_);
    return bytes;
  }
  std::size_t WantedBytes(bool prompt) const {
    std::size_t bytes = dos::kEnvironmentEnd + BasePath();
    bytes += wanted_bytes_;
    if (prompt) bytes += wanted_prompt_;
    return bytes;
  }
  // MS-DOS 2's environment holds an empty "PATH=" until PATH is set.
  std::size_t BasePath() const {
    if (!rules_.empty_path_variable) return 0;
    for (const auto& [n, v] : variables_)
      if (n == "PATH") return 0;
    return dos::VariableBytes("PATH", "");
  }

  // What the lines asked of the environment, measured against the sizes of
  // the DOS versions.
  void Measure(const Frame& f, std::size_t index) {
    if (WantedBytes(false) > out_.own_peak) {
      out_.own_peak = WantedBytes(false);
      ++changes_;
    }
    const std::size_t bytes = WantedBytes(true);
    for (auto [over, size] : {std::pair{&out_.over_160, dos::kEnvironmentDos2},
                              std::pair{&out_.over_256, dos::kEnvironmentDos5}}) {
      if (bytes > size && over->at.number == 0) {
        *over = {First(f, index), bytes};
        ++changes_;
      }
    }
  }

  // The most the environment holds: MS-DOS 2 grows it while AUTOEXEC.BAT
  // runs at start-up, as far as DOS lets an environment grow.
  std::size_t Capacity() const {
    return options_.boot && rules_.environment_grows_at_boot ? kMostEnvironment
                                                             : rules_.environment;
  }

  // Whether the environment can take `bytes` more.
  bool Fits(std::size_t before, std::size_t after) const {
    return after <= before || after <= Capacity();
  }

  void Set(const Frame& f, std::size_t index, std::string_view name, std::string_view value) {
    const std::string key = Upper(name);
    if (key == "PROMPT") return;  // told by PromptSetBy()
    const std::size_t now = value.empty() ? 0 : dos::VariableBytes(key, value);
    auto w =
        std::find_if(wanted_.begin(), wanted_.end(), [&](const auto& v) { return v.first == key; });
    if (w != wanted_.end()) {
      if (w->second != now) ++changes_;
      wanted_bytes_ -= w->second;
      if (now == 0)
        wanted_.erase(w);
      else
        w->second = now;
    } else if (now != 0) {
      ++changes_;
      if (wanted_.size() < kWantedKept) wanted_.emplace_back(key, now);
    }
    wanted_bytes_ += now;
    Measure(f, index);
    auto it = std::find_if(variables_.begin(), variables_.end(),
                           [&](const auto& v) { return v.first == key; });
    const std::size_t before = Bytes();
    const std::size_t old = it == variables_.end() ? 0 : dos::VariableBytes(key, it->second);
    if (!Fits(before, before - old + now)) {
      Note(f, index, kOutOfEnvironment);
      return;
    }
    if (it != variables_.end()) {
      if (value.empty()) {
        variables_.erase(it);
        ++changes_;
      } else if (it->second != value) {
        it->second.assign(value);
        ++changes_;
      }
    } else if (!value.empty()) {
      variables_.emplace_back(key, std::string(value));
      ++changes_;
    }
  }

  void Setting(const Frame& f, std::size_t index, std::string_view command, bool at_sign,
               bool refused, long decided) {
    ++changes_;
    PromptSet s;
    s.file = f.file->name;
    s.number = Number(f, index);
    s.line = f.file->lines[index];
    s.at_sign = at_sign;
    s.if_line = decided != 0 ? decided : flow_if_;
    s.via = f.via;
    BatchCommand split = SplitRedirections(command);
    s.redirections = std::move(split.redirections);
    s.value = std::string(PromptSetBy(split.command, options_.target).value_or(""));
    for (const Redirection& r : s.redirections)
      if ((r.kind != Redirection::Kind::kPipe) && r.target.empty()) refused = true;
    if (!refused) {
      wanted_prompt_ = s.value.empty() ? 0 : dos::VariableBytes("PROMPT", s.value);
      const std::size_t before = Bytes();
      const std::size_t old =
          prompt_set_ && !prompt_.empty() ? dos::VariableBytes("PROMPT", prompt_) : 0;
      const std::size_t now = s.value.empty() ? 0 : dos::VariableBytes("PROMPT", s.value);
      if (!Fits(before, before - old + now)) {
        // The shell keeps the part of the prompt that fits.
        Note(f, index, kOutOfEnvironment);
        const std::size_t room = Capacity() - std::min(Capacity(), before - old);
        const std::size_t keep =
            room > dos::VariableBytes("PROMPT", "") ? room - dos::VariableBytes("PROMPT", "") : 0;
        s.value.resize(std::min(s.value.size(), keep));
      }
      prompt_set_ = true;
      prompt_ = s.value;
      Measure(f, index);
      s.environment = Bytes();
      out_.winner = s;
    }
    s.refused = refused;
    out_.last_ran = s;
    // A line run again (a loop) is told once.
    if (again_here_) return;
    const long top = s.via.empty() ? 0 : s.via.front().number;
    for (const PromptSet& t : out_.settings)
      if (t.number == s.number && t.file == s.file &&
          (t.via.empty() ? 0 : t.via.front().number) == top)
        return;
    if (out_.settings.size() < BatchRun::kKept)
      out_.settings.push_back(std::move(s));
    else
      ++out_.more_settings;
  }

  void Finish() {
    out_.variables = variables_;
    out_.environment = Bytes();
  }

  const RunOptions& options_;
  const DosRules& rules_;
  BatchWorld* world_;
  BatchRun& out_;
  std::deque<Frame> frames_;
  std::deque<BatchFile> files_;  // the files run from the first, kept while they run
  std::unordered_map<const BatchFile*, std::unordered_map<std::string, std::size_t>> labels_;
  Variables variables_;
  // The variables as the lines asked for them, each with its bytes: set
  // whether or not they fitted.
  // The first kWantedKept by name; `wanted_bytes_` counts them all.
  static constexpr std::size_t kWantedKept = 64;
  std::vector<std::pair<std::string, std::size_t>> wanted_;
  std::size_t wanted_bytes_ = 0;
  std::size_t wanted_prompt_ = 0;
  std::string expanded_;
  // The first file as far as it is held, its labels, and how far it is fed.
  BatchFile first_;
  std::unordered_map<std::string, std::size_t> first_labels_;
  std::vector<std::string> spare_;  // lines no longer held, their storage kept
  std::size_t held_ = 0;            // the bytes of the lines held
  bool feeding_ = true;
  bool label_seen_ = false;
  bool first_left_ = false;             // it ran a batch file without CALL
  std::optional<std::string> seeking_;  // the label a GOTO looks for further down
  RunNote seek_note_;                   // what the shell answers if it is not found
  bool stopped_ = false;
  long again_ = 0;
  bool again_here_ = false;  // the line running has run before in its file
  long frame_ids_ = 0;
  long flow_if_ = 0;  // the last IF with a GOTO run
  bool drive_named_ = true;
  bool prompt_set_ = false;
  std::string prompt_;
  // Every change a line's run makes that a later line could tell: a line
  // run with the count unchanged changed nothing.
  unsigned long changes_ = 0;
};

}  // namespace

BatchRun RunBatch(const BatchFile& file, const RunOptions& options, BatchWorld* world) {
  FedRun run(file.name, options, world);
  for (std::size_t i = 0; i < file.lines.size(); ++i) run.Feed(file.Number(i), file.lines[i]);
  return run.End();
}

struct FedRun::State {
  State(const RunOptions& o, BatchWorld* w) : options(o), runner(options, w, out) {}
  RunOptions options;
  BatchRun out;
  Runner runner;
};

FedRun::FedRun(std::string name, const RunOptions& options, BatchWorld* world)
    : state_(std::make_unique<State>(options, world)) {
  state_->runner.Begin(std::move(name));
}

FedRun::~FedRun() = default;

void FedRun::Feed(long number, std::string_view line) {
  state_->runner.Feed(number, line);
}

bool FedRun::Listening() const {
  return state_->runner.Listening();
}

unsigned long FedRun::Changes() const {
  return state_->runner.Changes();
}

BatchRun FedRun::End() {
  state_->runner.End();
  return std::move(state_->out);
}

}  // namespace vorlindex::batch
