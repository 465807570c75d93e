#include "install/dosbox_conf.h"

#include "base/ascii.h"
#include "base/prompt_block_lines.h"
#include "base/upper_case.h"
#include "console/cp437.h"
#include "install/line_filter.h"
#include "install/prompt_setting.h"

namespace vorlindex::install::dosbox {

namespace {

// DOSBox trims every line of the file of these before it looks at it.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii::ToLower(c);
  return out;
}

// The section a line opens ("autoexec" for "[AutoExec]"), or nothing.
std::optional<std::string> SectionName(std::string_view trimmed) {
  if (trimmed.empty() || trimmed[0] != '[') return std::nullopt;
  const std::size_t close = trimmed.find(']');
  return Lower(trimmed.substr(1, close == std::string_view::npos ? close : close - 1));
}

// A line DOSBox skips: empty, or a comment.
bool Skipped(std::string_view trimmed) {
  return trimmed.empty() || trimmed[0] == '#' || trimmed[0] == '%';
}

struct Span {
  std::size_t first = 0, end = 0;  // the section's lines after its header: [first, end)
  std::size_t header = 0;
};

std::vector<Span> AutoexecSpans(std::string_view text, const std::vector<ConfLine>& lines) {
  std::vector<Span> spans;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = Trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    const std::optional<std::string> name = SectionName(t);
    if (!name) continue;
    if (inside) spans.back().end = i;
    inside = *name == "autoexec";
    if (inside) spans.push_back({i + 1, lines.size(), i});
  }
  return spans;
}

// The words of a command line as DOSBox splits them; a quoted word is kept
// with its quotes, so that it is never taken for a switch.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t end;
    if (line[i] == '"') {
      end = line.find('"', i + 1);
      end = end == std::string_view::npos ? line.size() : end + 1;
    } else {
      end = line.find_first_of(" \t", i);
      if (end == std::string_view::npos) end = line.size();
    }
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

std::string_view Unquoted(std::string_view word) {
  if (!word.empty() && word[0] == '"') {
    word.remove_prefix(1);
    if (!word.empty() && word.back() == '"') word.remove_suffix(1);
  }
  return word;
}

// "c" or "c:" as the drive's upper-case letter; 0 for anything else.
char DriveLetter(std::string_view word) {
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1 || !ascii::IsLetter(word[0])) return 0;
  return ascii::ToUpper(word[0]);
}

bool Contains(std::string_view text, std::string_view part) {
  return Upper(text).find(Upper(part)) != std::string::npos;
}

std::optional<Flavour> FlavourInHeader(std::string_view line) {
  if (Contains(line, "DOSBox-X")) return Flavour::kX;
  if (Contains(line, "DOSBox Staging") || Contains(line, "dosbox-staging"))
    return Flavour::kStaging;
  if (Contains(line, "DOSBox 0.")) return Flavour::kDosbox074;
  return std::nullopt;
}

}  // namespace

std::optional<Flavour> FlavourFromOption(std::string_view option) {
  const std::string lower = Lower(option);
  for (const FlavourName& f : kFlavours)
    if (f.option == lower) return f.flavour;
  return std::nullopt;
}

std::string_view NameOf(Flavour flavour) {
  for (const FlavourName& f : kFlavours)
    if (f.flavour == flavour) return f.name;
  return {};
}

FlavourFound TellFlavour(std::string_view file_name, std::string_view text) {
  // The header: the comment lines at the top of the file.
  for (const ConfLine& l : SplitLines(text)) {
    const std::string_view t = Trim(text.substr(l.begin, l.end - l.begin));
    if (t.empty()) continue;
    if (t[0] != '#') break;
    if (std::optional<Flavour> f = FlavourInHeader(t))
      return {*f, "its header comment names " + std::string(NameOf(*f))};
  }
  const std::string name = Lower(file_name.substr(file_name.rfind('/') + 1));
  const auto by_name = [&](Flavour f) {
    return FlavourFound{f, "its name " + std::string(file_name.substr(file_name.rfind('/') + 1)) +
                               " is " + std::string(NameOf(f)) + "'s"};
  };
  if (name.starts_with("dosbox-x")) return by_name(Flavour::kX);
  if (name.starts_with("dosbox-staging")) return by_name(Flavour::kStaging);
  if (name.starts_with("dosbox-0.")) return by_name(Flavour::kDosbox074);
  return {Flavour::kDosbox074,
          "neither its header comment nor its name tells the flavour: DOSBox 0.74 is taken "
          "(--dosbox-flavour names another)"};
}

std::vector<ConfLine> SplitLines(std::string_view text) {
  std::vector<ConfLine> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    ConfLine l;
    l.begin = at;
    if (lf == std::string_view::npos) {
      l.end = l.next = text.size();
    } else {
      l.end = lf > at && text[lf - 1] == '\r' ? lf - 1 : lf;
      l.next = lf + 1;
    }
    lines.push_back(l);
    at = l.next;
  }
  return lines;
}

std::optional<Mount> ReadMountLine(std::string_view line) {
  line = Trim(line);
  std::vector<std::string_view> words = Words(line);
  if (words.empty()) return std::nullopt;
  std::string_view command = words[0];
  if (command.starts_with('@')) command.remove_prefix(1);
  const std::string name = Lower(command);
  if (name != "mount" && name != "imgmount") return std::nullopt;
  Mount m;
  m.kind = name == "mount" ? Mount::Kind::kDirectory : Mount::Kind::kImage;
  m.text = std::string(line);
  std::vector<std::string_view> operands;
  bool unmount = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view w = words[i];
    if (!w.starts_with('-')) {
      operands.push_back(Unquoted(w));
      continue;
    }
    const std::string option = Lower(w);
    if (option == "-u") {
      unmount = true;
    } else if (option == "-t" || option == "-label" || option == "-size" || option == "-freesize" ||
               option == "-usecd" || option == "-fs" || option == "-ide" || option == "-o") {
      // These take the next word as their value.
      if (i + 1 < words.size()) {
        const std::string value = Lower(Unquoted(words[i + 1]));
        if (option == "-t" && m.kind == Mount::Kind::kDirectory && value == "cdrom")
          m.kind = Mount::Kind::kCdrom;
        if (m.kind == Mount::Kind::kImage &&
            ((option == "-t" && (value == "iso" || value == "cdrom")) ||
             (option == "-fs" && value == "none")))
          m.fat_image = false;
        ++i;
      }
    }
  }
  if (!operands.empty()) m.letter = DriveLetter(operands[0]);
  if (m.kind == Mount::Kind::kImage) {
    if (operands.size() >= 2) m.path = std::string(operands[1]);
    return m;
  }
  if (m.letter == 0) return std::nullopt;
  if (unmount) {
    m.kind = Mount::Kind::kUnmount;
    return m;
  }
  if (operands.size() < 2 || operands[1].empty()) return std::nullopt;  // MOUNT refuses it
  m.path = std::string(operands[1]);
  return m;
}

ConfDrives DrivesOf(std::string_view text) {
  ConfDrives drives;
  std::array<std::optional<Mount>, 26> by_letter;
  const std::vector<ConfLine> lines = SplitLines(text);
  for (const Span& span : AutoexecSpans(text, lines)) {
    for (std::size_t i = span.first; i < span.end; ++i) {
      std::optional<Mount> m =
          ReadMountLine(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
      if (!m) continue;
      m->line = static_cast<long>(i + 1);
      const int index = m->letter ? ascii::LetterIndex(m->letter) : -1;
      switch (m->kind) {
        case Mount::Kind::kImage:
          drives.images.push_back(std::move(*m));
          break;
        case Mount::Kind::kUnmount:
          by_letter[index].reset();
          break;
        case Mount::Kind::kDirectory:
        case Mount::Kind::kCdrom:
          // MOUNT refuses a letter that is mounted already: the first stays.
          if (!by_letter[index]) by_letter[index] = std::move(*m);
          break;
      }
    }
  }
  for (std::optional<Mount>& m : by_letter)
    if (m) drives.mapped.push_back(std::move(*m));
  return drives;
}

std::string ExpandHome(std::string_view path,
                       const std::function<std::optional<std::string>(std::string_view)>& home_of) {
  if (!path.starts_with('~')) return std::string(path);
  const std::size_t slash = path.find('/');
  const std::string_view user =
      path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  const std::optional<std::string> home = home_of(user);
  if (!home) return std::string(path);
  return *home + std::string(slash == std::string_view::npos ? "" : path.substr(slash));
}

std::vector<AutoexecLine> AutoexecLines(std::string_view text) {
  std::vector<AutoexecLine> out;
  const std::vector<ConfLine> lines = SplitLines(text);
  for (const Span& span : AutoexecSpans(text, lines)) {
    for (std::size_t i = span.first; i < span.end; ++i) {
      const std::string_view t = Trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
      if (!Skipped(t)) out.push_back({static_cast<long>(i + 1), t});
    }
  }
  return out;
}

std::size_t AutoexecBytes(std::string_view text) {
  const std::vector<ConfLine> lines = SplitLines(text);
  std::size_t bytes = 0;
  for (const Span& span : AutoexecSpans(text, lines)) {
    for (std::size_t i = span.first; i < span.end; ++i) {
      const std::string_view t = Trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
      if (!Skipped(t)) bytes += t.size() + 1;
    }
  }
  return bytes + 3;  // the line end after the whole, and its end mark
}

std::vector<std::string> BlockLines(const Install& install) {
  std::string prompt(install.flavour == Flavour::kX ? block::kPromptCommand : "SET PROMPT=");
  if (install.flavour == Flavour::kStaging) {
    // Staging reads its configuration as UTF-8.
    for (char c : install.prompt_codes) {
      if (static_cast<unsigned char>(c) < 0x80)
        prompt += c;
      else
        console::cp437::AppendGlyph(prompt, static_cast<uint8_t>(c));
    }
  } else {
    prompt += install.prompt_codes;
  }
  prompt += block::kEndCode;
  return {std::string(block::kEchoOff), block::Banner(block::Variant::kAutoexec), std::move(prompt),
          std::string(block::kEchoOn)};
}

std::vector<std::string> ShellLines(std::string_view shell) {
  if (shell.empty()) return {};
  return {"SET COMSPEC=" + std::string(shell), std::string(shell)};
}

Rewritten Rewrite(std::string_view text, const Install& install) {
  Rewritten r;
  const std::vector<ConfLine> lines = SplitLines(text);
  const std::vector<Span> spans = AutoexecSpans(text, lines);
  r.sections = spans.size();
  // The lines written end as the first line does (a CR that ends the file
  // becomes a CR LF once a line follows it).
  const bool crlf = !lines.empty() && (lines[0].next == lines[0].end + 2 ||
                                       (lines[0].next == text.size() && text.ends_with('\r')));
  const std::string eol = crlf ? "\r\n" : "\n";
  std::string block;
  for (const std::string& line : BlockLines(install)) block += line + eol;
  const std::vector<std::string> shell_lines = ShellLines(install.shell);
  std::string shell_line;
  for (const std::string& line : shell_lines) shell_line += line + eol;
  const auto ends_line = [&](std::string& out) {
    if (!out.empty() && out.back() != '\n') out += out.back() == '\r' ? "\n" : eol;
  };
  const auto line_number = [](std::string_view s) {
    long n = 1;
    for (char c : s) n += c == '\n';
    return n;
  };

  if (spans.empty()) {
    r.section_added = true;
    r.text = std::string(text);
    ends_line(r.text);
    r.text += "[autoexec]" + eol;
    r.block_line = line_number(r.text);
    r.text += block + shell_line;
  } else {
    const Span& s = spans.back();
    const auto text_of = [&](std::size_t i) {
      return Trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    };
    // The filter: earlier prompt lines, banners and the lines around a
    // banner that made up an earlier block, and earlier lines that start
    // the same shell.
    std::vector<bool> drop(s.end - s.first, false);
    const auto is = [&](std::size_t i, std::string_view what) {
      return i >= s.first && i < s.end && SameUpper(text_of(i), what);
    };
    for (std::size_t i = s.first; i < s.end; ++i) {
      const std::string_view t = text_of(i);
      const FilterVerdict v = FilterLine(t, {});
      if (v.prompt || v.banner || PromptSetBy(t)) drop[i - s.first] = true;
      for (const std::string& line : shell_lines)
        if (SameUpper(t, line)) drop[i - s.first] = true;
    }
    for (std::size_t i = s.first; i < s.end; ++i) {
      if (!FilterLine(text_of(i), {}).banner) continue;
      if (is(i - 1, block::kEchoOff)) drop[i - 1 - s.first] = true;
      if (i + 1 < s.end && drop[i + 1 - s.first] && is(i + 2, block::kEchoOn))
        drop[i + 2 - s.first] = true;
    }
    // After the last mount line kept, else at the top; the shell after the
    // last line that does something.
    std::size_t after = s.header;  // the line the block follows
    std::size_t last = s.header;   // the last line kept that DOSBox runs
    for (std::size_t i = s.first; i < s.end; ++i) {
      if (drop[i - s.first]) {
        ++r.dropped;
        continue;
      }
      if (!Skipped(text_of(i))) last = i;
      if (ReadMountLine(text_of(i))) after = i;
    }
    r.text.reserve(text.size() + block.size() + shell_line.size());
    r.text.append(text.substr(0, lines[s.header].next));
    if (after == s.header) {
      ends_line(r.text);
      r.block_line = line_number(r.text);
      r.text += block;
      if (last == s.header) r.text += shell_line;
    }
    for (std::size_t i = s.first; i < s.end; ++i) {
      if (drop[i - s.first]) continue;
      r.text.append(text.substr(lines[i].begin, lines[i].next - lines[i].begin));
      if (i == after) {
        ends_line(r.text);
        r.block_line = line_number(r.text);
        r.text += block;
      }
      if (i == last) {
        ends_line(r.text);
        r.text += shell_line;
      }
    }
    if (s.end < lines.size()) r.text.append(text.substr(lines[s.end].begin));
  }
  r.autoexec_bytes = AutoexecBytes(r.text);
  if (install.flavour != Flavour::kStaging && r.autoexec_bytes > kAutoexecLimit)
    r.problem = "its [autoexec] would take " + std::to_string(r.autoexec_bytes) +
                " bytes, more than the " + std::to_string(kAutoexecLimit) + " that " +
                std::string(NameOf(install.flavour)) +
                " holds (it stops with \"Autoexec.bat file overflow\")";
  return r;
}

}  // namespace vorlindex::install::dosbox
