#include "program/defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "program/command_line.h"

namespace vorlindex {

namespace {

// The options that take a value in the next word; --resume takes one only
// when it is a number.
bool TakesValue(std::string_view option) {
  return option == "--drive" || option == "--from" || option == "--dos" || option == "--preset";
}

bool IsNumber(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// The long name of an option word, without "=VALUE".
std::string_view NameOf(std::string_view word) {
  return word.substr(0, word.find('='));
}

// Options that do something other than start a run, or end the options:
// no default for every run.
bool OnlyOnTheCommandLine(std::string_view name) {
  return name == "--help" || name == "-h" || name == "--version" || name == "--preview" ||
         name == "--history" || name == "--" || name == "--no-config";
}

// What is wrong with one option of the defaults; empty when it is fine.
std::string Problem(const std::vector<std::string>& words) {
  const std::string_view name = NameOf(words[0]);
  if (OnlyOnTheCommandLine(name))
    return "'" + std::string(name) + "' only applies on the command line";
  std::vector<const char*> argv = {"vorlindex"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  const CommandLine cl = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (cl.action == CommandLine::Action::kUsageError) return cl.error;
  return {};
}

void Add(std::vector<std::string> words, std::string where, Defaults& defaults) {
  const std::string problem = Problem(words);
  if (!problem.empty()) {
    defaults.warnings.push_back("vorlindex: " + where + ": " + problem + "; ignored");
    return;
  }
  defaults.options.push_back({std::move(words), std::move(where)});
}

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

// Options separated by blanks, each with its value in the next word where
// it takes one.
void AddWords(std::string_view text, const std::string& where, Defaults& defaults) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && Blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !Blank(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    std::vector<std::string> words = {tokens[t]};
    if (t + 1 < tokens.size() &&
        (TakesValue(tokens[t]) || (tokens[t] == "--resume" && IsNumber(tokens[t + 1]))))
      words.push_back(tokens[++t]);
    Add(std::move(words), where, defaults);
  }
}

// The group an option belongs to: two options of one group are one choice,
// and the command line's choice replaces the defaults'.
int GroupOf(std::string_view name) {
  if (name == "--from" || name == "--resume" || name == "--preset") return 1;
  if (name == "--ascii" || name == "--utf8") return 2;
  if (name == "--dos") return 3;
  return 0;
}

// The drive letter of a --drive option's words, upper-cased; 0 if none.
char DriveLetter(const std::vector<std::string>& words) {
  std::string_view value = words[0].size() > 8 ? std::string_view(words[0]).substr(8)
                           : words.size() > 1  ? std::string_view(words[1])
                                               : std::string_view();
  if (value.empty()) return 0;
  char c = value[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::optional<std::string> ConfigFile(const char* xdg_config_home, const char* home) {
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
    return std::string(xdg_config_home) + "/vorlindex/config";
  if (home != nullptr && home[0] != '\0') {
    std::string dir(home);
    if (dir.back() != '/') dir += '/';
    return dir + ".config/vorlindex/config";
  }
  return std::nullopt;
}

void AddConfigText(std::string_view text, const std::string& where, Defaults& defaults) {
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line[0] == '#') continue;
    // An option that takes a value: the rest of the line, blanks and all.
    // Else options separated by blanks.
    std::size_t cut = 0;
    while (cut < line.size() && !Blank(line[cut])) ++cut;
    const std::string_view value = Trimmed(line.substr(cut));
    if (TakesValue(line.substr(0, cut)) && !value.empty())
      Add({std::string(line.substr(0, cut)), std::string(value)},
          where + ":" + std::to_string(number), defaults);
    else
      AddWords(line, where + ":" + std::to_string(number), defaults);
  }
}

void AddEnvironmentOptions(std::string_view value, Defaults& defaults) {
  AddWords(value, "VORLINDEX_OPTIONS", defaults);
}

Defaults ReadDefaults(const std::optional<std::string>& path, const char* env_options) {
  Defaults defaults;
  if (path) {
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
      defaults.warnings.push_back("vorlindex: " + *path + ": " + std::strerror(errno) +
                                  "; its options are ignored");
    } else if (fd >= 0) {
      std::string text;
      std::array<char, 65536> block;
      int error = 0;
      for (;;) {
        const ssize_t n = read(fd, block.data(), block.size());
        if (n > 0) {
          text.append(block.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
          break;
        } else if (errno != EINTR) {
          error = errno;
          break;
        }
      }
      close(fd);
      if (error != 0)
        defaults.warnings.push_back("vorlindex: " + *path + ": " + std::strerror(error) +
                                    "; its options are ignored");
      else
        AddConfigText(text, *path, defaults);
    }
  }
  if (env_options != nullptr) AddEnvironmentOptions(env_options, defaults);
  return defaults;
}

bool NoConfigGiven(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--no-config") return true;
  }
  return false;
}

std::vector<std::string> MergedArguments(const Defaults& defaults, int argc,
                                         const char* const* argv) {
  // What the command line gives: option names, groups, drive letters, and
  // whether it only lists or previews.
  std::vector<int> groups;
  std::string letters;
  bool no_run = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (!arg.starts_with("-")) continue;
    const std::string_view name = NameOf(arg);
    if (int g = GroupOf(name)) groups.push_back(g);
    if (name == "--drive") {
      const std::vector<std::string> words =
          arg.size() > 8 || i + 1 >= argc ? std::vector<std::string>{std::string(arg)}
                                          : std::vector<std::string>{std::string(arg), argv[i + 1]};
      if (char c = DriveLetter(words)) letters += c;
    }
    if (name == "--preview" || name == "--history" || name == "--help" || name == "-h" ||
        name == "--version")
      no_run = true;
  }
  std::vector<std::string> merged = {argc > 0 ? argv[0] : "vorlindex"};
  // Of the defaults' own choices the later wins: the file's, then the
  // variable's.
  std::vector<const DefaultOption*> kept;
  for (const DefaultOption& option : defaults.options) {
    const std::string_view name = NameOf(option.words[0]);
    const int group = GroupOf(name);
    if (group != 0 && std::find(groups.begin(), groups.end(), group) != groups.end()) continue;
    if (name == "--drive" && letters.find(DriveLetter(option.words)) != std::string::npos) continue;
    // A run that only lists or previews takes none of the options of a
    // screen.
    if (no_run && (group == 1 || name == "--edit" || name == "--backup")) continue;
    if (group != 0)
      std::erase_if(kept,
                    [&](const DefaultOption* k) { return GroupOf(NameOf(k->words[0])) == group; });
    if (name == "--drive") {
      const char letter = DriveLetter(option.words);
      std::erase_if(kept, [&](const DefaultOption* k) {
        return NameOf(k->words[0]) == "--drive" && DriveLetter(k->words) == letter;
      });
    }
    kept.push_back(&option);
  }
  for (const DefaultOption* option : kept)
    merged.insert(merged.end(), option->words.begin(), option->words.end());
  for (int i = 1; i < argc; ++i) merged.emplace_back(argv[i]);
  return merged;
}

}  // namespace vorlindex
