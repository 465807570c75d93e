// The command line: --help, --version and the --drive mappings.
#pragma once

#include <string>
#include <vector>

namespace vorlindex {

struct CommandLine {
  enum class Action { kRun, kShowHelp, kShowVersion, kUsageError };
  Action action = Action::kRun;
  std::string error;                // for kUsageError: one line, no program name
  std::vector<std::string> drives;  // the values of --drive, "X=DIR", in order
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char kHelpText[];

}  // namespace vorlindex
