/*
 * Reads the text of a DOS configuration file for its ANSI driver and for the directory and startup
 * file its SHELL line gives. ReadBootConfig() cuts the text into lines, Command() strips each one
 * and ValueOf() splits it at the "=". AnsiLine() builds a DEVICE line from the directory so found;
 * LoadsAnsi() and StartupPath() each work on a single line or name.
 */
#include "install/boot_config.h"

#include "base/ascii.h"
#include "base/upper_case.h"

namespace vorlindex::install {

namespace {

constexpr std::string_view kBlanks = " \t\r";

// The line past blanks and a menu prefix of digits and "?".
std::string_view Command(std::string_view line) {
  std::size_t i = line.find_first_not_of(kBlanks);
  if (i == std::string_view::npos) return {};
  std::size_t j = i;
  while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
  // Digits count as a prefix only with a "?" behind them: "12?DEVICE=X" gives "DEVICE=X", while
  // "12DEVICE=X" stays whole.
  if (j < line.size() && line[j] == '?') i = j + 1;
  line.remove_prefix(i);
  return line.substr(0, line.find_last_not_of(kBlanks) + 1);
}

// The value of "NAME=value" or "NAME = value" when the line's command is
// one of `names`.
std::optional<std::string_view> ValueOf(std::string_view command,
                                        std::initializer_list<std::string_view> names) {
  const std::size_t eq = command.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = command.substr(0, eq);
  name = name.substr(0, name.find_last_not_of(kBlanks) + 1);
  for (std::string_view n : names) {
    if (SameUpper(name, n)) {
      std::string_view value = command.substr(eq + 1);
      const std::size_t first = value.find_first_not_of(kBlanks);
      // An empty value is still a match, unlike the nullopt for another command.
      return first == std::string_view::npos ? std::string_view() : value.substr(first);
    }
  }
  return std::nullopt;
}

bool NamesAnsi(std::string_view text) {
  return Upper(text).find("ANSI") != std::string::npos;
}

}  // namespace

BootConfig ReadBootConfig(std::string_view text) {
  BootConfig boot;
  long number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view command = Command(text.substr(at, end - at));
    // Steps past the line feed; after a last line without one this lands beyond the end and stops
    // the loop.
    at = end + 1;
    ++number;
    if (std::optional<std::string_view> device = ValueOf(command, {"DEVICE", "DEVICEHIGH"})) {
      // The driver's own file name, not its switches.
      const std::string_view file = device->substr(0, device->find_first_of(" \t"));
      // Directories don't count: "C:\ANSI\MOUSE.SYS" is tested as "MOUSE.SYS". With no separator,
      // npos + 1 is 0 and the whole name is tested.
      if (NamesAnsi(file.substr(file.find_last_of("\\:") + 1))) boot.ansi = true;
      continue;
    }
    std::optional<std::string_view> shell = ValueOf(command, {"SHELL", "SHELLHIGH"});
    if (!shell) continue;
    boot.shell_line = number;
    // The last SHELL line wins, so a startup file named by an earlier one must not carry over.
    boot.startup.clear();
    const std::string_view program = shell->substr(0, shell->find_first_of(" \t"));
    const std::size_t slash = program.rfind('\\');
    // "C:\DOS\COMMAND.COM" gives "C:\DOS" and "C:\COMMAND.COM" gives "C:"; a bare name gives an
    // empty string, for which AnsiLine() has its defaults.
    boot.shell_dir =
        slash == std::string_view::npos ? std::string() : std::string(program.substr(0, slash));
    for (std::size_t i = program.size(); i < shell->size();) {
      const std::size_t word = shell->find_first_not_of(kBlanks, i);
      if (word == std::string_view::npos) break;
      std::size_t stop = shell->find_first_of(kBlanks, word);
      if (stop == std::string_view::npos) stop = shell->size();
      const std::string_view w = shell->substr(word, stop - word);
      // A bare "/P=" names no file and is passed over; of several with a name, the last counts.
      if (w.size() > 3 && UpperStartsWith(w, "/P=")) boot.startup = std::string(w.substr(3));
      i = stop;
    }
  }
  return boot;
}

bool LoadsAnsi(std::string_view line) {
  const std::string_view command = Command(line);
  if (command.empty()) return false;
  const std::string upper = Upper(command);
  if (upper.starts_with("REM") || upper.starts_with("::")) return false;
  // The word that names the driver: ANSI.SYS, NANSI.SYS, NNANSI.COM.
  for (std::string_view driver : {"ANSI.SYS", "ANSI.COM"})
    if (upper.find(driver) != std::string::npos) return true;
  return false;
}

std::string AnsiLine(std::string_view config, const BootConfig& boot) {
  const bool freedos = SameUpper(config, kFreeDosConfig);
  std::string dir =
      boot.shell_dir.empty() ? (freedos ? "C:\\FREEDOS\\BIN" : "C:\\DOS") : boot.shell_dir;
  return (freedos ? "DEVICE=" + dir + "\\NANSI.SYS" : "DEVICE=" + dir + "\\ANSI.SYS");
}

std::string StartupPath(char drive, std::string_view name) {
  std::string path;
  // A name with its own drive keeps it; otherwise, for drive C, both "\GO.BAT" and "go.bat" become
  // "C:\GO.BAT".
  if (name.size() >= 2 && name[1] == ':') {
    path = std::string(name);
  } else {
    path = std::string(1, drive) + ":";
    if (!name.starts_with('\\')) path += '\\';
    path += name;
  }
  return Upper(path);
}

}  // namespace vorlindex::install
