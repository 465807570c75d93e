#include "batch/batch_line.h"

#include <algorithm>
#include <initializer_list>

#include "base/ascii.h"
#include "base/upper_case.h"
#include "batch/words.h"

namespace vorlindex::batch {

namespace {

// The command behind an IF's condition or a FOR's set.
std::optional<std::string_view> AfterCondition(std::string_view s) {
  const std::optional<Condition> c = ReadCondition(s);
  if (!c) return std::nullopt;
  return c->command;
}

std::optional<std::string_view> AfterFor(std::string_view s) {
  const std::optional<ForLoop> f = ReadFor(s);
  if (!f) return std::nullopt;
  return f->command;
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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<Condition> ReadCondition(std::string_view s) {
  Condition c;
  s = SkipBlanks(s);
  if (IsWord(Word(s), "NOT")) {
    c.negated = true;
    s = SkipBlanks(s.substr(3));
  }
  const std::string_view w = Word(s);
  if (IsWord(w, "ERRORLEVEL") || IsWord(w, "EXIST")) {
    c.kind = w.size() == 5 ? Condition::Kind::kExist : Condition::Kind::kErrorlevel;
    s = SkipBlanks(s.substr(w.size()));
    c.left = Token(s);
    c.command = SkipBlanks(s.substr(c.left.size()));
    return c;
  }
  const std::size_t eq = s.find("==");
  if (eq == std::string_view::npos) return std::nullopt;
  c.left = s.substr(0, eq);
  while (!c.left.empty() && IsBlank(c.left.back())) c.left.remove_suffix(1);
  s = SkipBlanks(s.substr(eq + 2));
  c.right = Token(s);
  c.command = SkipBlanks(s.substr(c.right.size()));
  return c;
}

std::optional<ForLoop> ReadFor(std::string_view s) {
  ForLoop f;
  s = SkipBlanks(s);
  f.variable = Token(s);
  const std::size_t open = s.find('(');
  const std::size_t close = s.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  if (open != std::string_view::npos && open < close) f.set = s.substr(open + 1, close - open - 1);
  s = SkipBlanks(s.substr(close + 1));
  if (!IsWord(Word(s), "DO")) return std::nullopt;
  f.command = s.substr(2);
  return f;
}

// Labels are told apart by their first eight characters, in any case.
std::string LabelKey(std::string_view name) {
  if (!name.empty() && name[0] == ':') name.remove_prefix(1);
  return Upper(name.substr(0, 8));
}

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

std::optional<std::string_view> PromptSetByWords(std::string_view line, DosTarget target) {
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
    if (Rules(target).prompt_skips_separators) {
      while (!rest.empty() && IsSeparator(rest[0])) rest.remove_prefix(1);
    } else if (!rest.empty() && IsSeparator(rest[0])) {
      rest.remove_prefix(1);
    }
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

void ExpandPercentInto(std::string_view line, const Variables& variables,
                       std::string_view batch_name, const std::vector<std::string>& arguments,
                       DosTarget target, std::string& out, std::size_t limit) {
  out.clear();
  const bool keeps_unset = Rules(target).keeps_unset_variable;
  const bool keeps_lone = Rules(target).keeps_lone_percent;
  std::size_t i = 0;
  while (i < line.size() && out.size() < limit) {
    // The characters up to the next "%" go over as they are.
    const std::size_t run = std::min(line.find('%', i), line.size()) - i;
    if (run > 0) {
      out.append(line.substr(i, std::min(run, limit - out.size())));
      i += run;
      continue;
    }
    if (i + 1 < line.size() && IsDigit(line[i + 1])) {
      const auto n = static_cast<std::size_t>(line[i + 1] - '0');
      if (n == 0)
        out += batch_name;
      else if (n <= arguments.size())
        out += arguments[n - 1];
      i += 2;
      continue;
    }
    const std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      if (keeps_lone) out += '%';
      ++i;  // a lone "%"
      continue;
    }
    const std::string_view name = line.substr(i + 1, close - i - 1);
    i = close + 1;
    if (name.empty()) {
      out += '%';  // "%%"
      continue;
    }
    bool found = false;
    for (const auto& [variable, value] : variables) {
      if (!SameUpper(variable, name)) continue;
      out += value;
      found = true;
      break;
    }
    if (!found && keeps_unset) {
      out += name;
      out += '%';
    }
  }
  if (out.size() > limit) out.resize(limit);
}

std::string BatchNameFor(std::string_view file_name, DosTarget target, bool boot) {
  if (boot && Rules(target).boot_file_unnamed) return {};
  std::size_t start = file_name.find_last_of("/\\:");
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view base = file_name.substr(start);
  return Upper(base.substr(0, base.find('.')));
}

BatchEnvironment EnvironmentFor(char drive, std::string_view file_name, DosTarget target) {
  BatchEnvironment env;
  env.variables = {{"COMSPEC", std::string(1, drive) + ":\\COMMAND.COM"}};
  std::size_t start = file_name.find_last_of("/\\:");
  start = start == std::string_view::npos ? 0 : start + 1;
  env.batch_name = BatchNameFor(file_name, target, IsWord(file_name.substr(start), "AUTOEXEC.BAT"));
  return env;
}

std::string ExpandPercent(std::string_view line, const BatchEnvironment& environment,
                          DosTarget target) {
  std::string out;
  out.reserve(line.size());
  ExpandPercentInto(line, environment.variables, environment.batch_name, environment.arguments,
                    target, out);
  return out;
}

BatchCommand SplitRedirections(std::string_view line) {
  BatchCommand result;
  result.command.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '|') {
      result.redirections.push_back({Redirection::Kind::kPipe, std::string(line.substr(i + 1))});
      break;
    }
    if (c != '>' && c != '<') {
      result.command += c;
      ++i;
      continue;
    }
    Redirection::Kind kind = c == '<' ? Redirection::Kind::kInput : Redirection::Kind::kOutput;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      kind = Redirection::Kind::kAppend;
      ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && !EndsFileName(line[i])) ++i;
    result.redirections.push_back({kind, std::string(line.substr(start, i - start))});
  }
  return result;
}

std::vector<std::string> RedirectionWarnings(const BatchCommand& command, bool* refused) {
  std::vector<std::string> out;
  *refused = false;
  for (const Redirection& r : command.redirections) {
    switch (r.kind) {
      case Redirection::Kind::kOutput:
      case Redirection::Kind::kAppend: {
        const char* op = r.kind == Redirection::Kind::kOutput ? "\">\"" : "\">>\"";
        if (r.target.empty()) {
          out.push_back(std::string("The prompt line holds a raw ") + op +
                        ", which DOS reads as sending the output to a file, but no file name "
                        "follows: DOS answers \"File creation error\" and the prompt stays as it "
                        "was (write $g for a >)");
          *refused = true;
        } else {
          out.push_back(std::string("The prompt line holds a raw ") + op +
                        ", which DOS reads as sending the output to the file " + Quoted(r.target) +
                        " (it creates it): it is not part of the prompt (write $g for a >)");
        }
        break;
      }
      case Redirection::Kind::kInput:
        if (r.target.empty()) {
          out.push_back(
              "The prompt line holds a raw \"<\", which DOS reads as taking the input from a "
              "file, but no file name follows: DOS answers \"File not found\" and the prompt "
              "stays as it was (write $l for a <)");
          *refused = true;
        } else {
          out.push_back(
              "The prompt line holds a raw \"<\", which DOS reads as taking the input "
              "from the file " +
              Quoted(r.target) +
              ": if it does not exist, DOS answers \"File not found\" and the prompt "
              "stays as it was (write $l for a <)");
        }
        break;
      case Redirection::Kind::kPipe:
        out.push_back(
            "The prompt line holds a raw \"|\", which DOS reads as a pipe: the prompt is the "
            "text before it, and " +
            Quoted(r.target) + " runs as a command of its own (write $b for a |)");
        break;
    }
  }
  return out;
}

BatchLine ReadBatchLine(std::string_view line, DosTarget target) {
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
    if (std::optional<std::string_view> value = PromptSetBy(rest, target)) {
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
      std::string_view label = SkipDelimiters(after);
      if (!label.empty() && label[0] == ':') label.remove_prefix(1);
      b.name = Word(label);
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

}  // namespace vorlindex::batch
