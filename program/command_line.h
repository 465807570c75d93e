// The command line: --help, --version, the --drive mappings, the preview
// of a batch file's prompt, the options of a run and the glyph set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compose/dos_target.h"
#include "console/cp437.h"
#include "install/dosbox_conf.h"

namespace vorlindex {

struct CommandLine {
  enum class Action { kRun, kShowHelp, kShowVersion, kPreview, kListHistory, kUsageError };
  Action action = Action::kRun;
  std::string error;                  // for kUsageError: one line, no program name
  std::vector<std::string> drives;    // the values of --drive, "X=DIR", in order
  std::string preview_file;           // for kPreview: PRMPT.BAT unless named
  std::optional<std::string> from;    // --from: the batch file to start from
  std::optional<int> resume;          // --resume [N]: the history entry to start from
  std::optional<std::string> preset;  // --preset NAME: the preset to start from
  bool no_history = false;            // --no-history: keep nothing in the history
  bool no_config = false;             // --no-config: no configuration file, no VORLINDEX_OPTIONS
  bool backup = false;                // --backup: keep AUTOEXEC.BAK
  bool quiet = false;                 // --quiet: no report after the run
  bool edit = false;                  // --edit: undo, the live DOS row, Esc quits unsaved
  compose::DosTarget dos = compose::kDefaultDosTarget;  // --dos: the DOS the prompt is for
  bool dos_named = false;  // --dos given: else a DOSBox configuration's flavour chooses
  // --dosbox [CONF]: the DOSBox configuration to install into (empty: the
  // one DOSBox would load); --dosbox-flavour, --dosbox-shell.
  std::optional<std::string> dosbox;
  std::optional<install::dosbox::Flavour> dosbox_flavour;
  std::optional<std::string> dosbox_shell;
  // --autoexec NAME: the start-up file the update rewrites instead of
  // AUTOEXEC.BAT.
  std::optional<std::string> autoexec;
  // --ascii or --utf8 (never both); nothing: as the locale says.
  std::optional<console::cp437::GlyphSet> glyphs;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char kHelpText[];

}  // namespace vorlindex
