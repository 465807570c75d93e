// The command line: --help, --version, the --drive mappings, the preview
// of a batch file's prompt and the options of a run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorlindex {

struct CommandLine {
  enum class Action { kRun, kShowHelp, kShowVersion, kPreview, kUsageError };
  Action action = Action::kRun;
  std::string error;                // for kUsageError: one line, no program name
  std::vector<std::string> drives;  // the values of --drive, "X=DIR", in order
  std::string preview_file;         // for kPreview: PRMPT.BAT unless named
  std::optional<std::string> from;  // --from: the batch file to start from
  bool backup = false;              // --backup: keep AUTOEXEC.BAK
  bool quiet = false;               // --quiet: no report after the run
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char kHelpText[];

}  // namespace vorlindex
