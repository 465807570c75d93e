// What the installation did, for the report after the run: the program owns
// one and hands it down, and the installation fills it in as it goes (the
// run ends by unwinding, so nothing is handed back).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "install/prompt_line.h"

namespace vorlindex::install {

struct InstallOptions {
  // Keep the old AUTOEXEC.BAT as AUTOEXEC.BAK beside it before it is
  // replaced.
  bool backup = false;
  // The editing mode (--edit): the drive question asks again after a key
  // that names no mapped drive, and Esc there skips the update.
  bool edit = false;
};

struct InstallSummary {
  struct File {
    std::string dos_name;
    std::string host_path;
  };
  // The files written, each once it was complete, in order.
  std::vector<File> written;

  // The AUTOEXEC.BAT update, once it has run to its end.
  bool autoexec_updated = false;
  char drive = 0;                 // the drive key
  bool autoexec_created = false;  // there was none, so one was made first
  bool backup_skipped = false;    // asked for, but there was no old file to keep
  long lines_kept = 0;            // by the line filter
  long lines_dropped = 0;
  // Lines of the rewritten file, below the prompt block, that set the
  // prompt again: the first kPromptLinesKept of them, and how many more
  // there are (a file of any size leaves a summary of the same size).
  static constexpr std::size_t kPromptLinesKept = 10;
  std::vector<PromptLine> prompt_set_again;
  long more_prompt_set_again = 0;

  // PRMPT.BAT is written and the closing message shown: the normal end.
  bool finished = false;
};

}  // namespace vorlindex::install
