// The options every run starts with: the configuration file
// ($XDG_CONFIG_HOME/vorlindex/config, else ~/.config/vorlindex/config), one
// option a line in the command line's words (an option that takes a value
// has the rest of the line; others may share a line), and then
// VORLINDEX_OPTIONS, options separated by blanks. The command line wins: an option of the
// defaults that it gives again, or that it refuses beside what it gives, is
// dropped. A line that is no option for every run is a warning, never a
// failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlindex {

// One option of the defaults: its words ("--dos", "6") and where it stands.
struct DefaultOption {
  std::vector<std::string> words;
  std::string where;  // "FILE:LINE" or "VORLINDEX_OPTIONS"
};

struct Defaults {
  std::vector<DefaultOption> options;
  // One line each, for standard error: what was ignored, and where.
  std::vector<std::string> warnings;
};

// The configuration file's path; nothing when neither XDG_CONFIG_HOME (an
// absolute path) nor HOME is set.
std::optional<std::string> ConfigFile(const char* xdg_config_home, const char* home);

// The options of a configuration file's text, read from `where`, and of
// VORLINDEX_OPTIONS; each checked on its own.
void AddConfigText(std::string_view text, const std::string& where, Defaults& defaults);
void AddEnvironmentOptions(std::string_view value, Defaults& defaults);

// Reads the file at `path` (none there is no warning) and the variable.
Defaults ReadDefaults(const std::optional<std::string>& path, const char* env_options);

// Whether the command line (argv[1] on) holds --no-config before a "--".
bool NoConfigGiven(int argc, const char* const* argv);

// The program name, the defaults the command line leaves in place, and the
// command line's own words.
std::vector<std::string> MergedArguments(const Defaults& defaults, int argc,
                                         const char* const* argv);

}  // namespace vorlindex
