// A batch file named on the command line, read for its prompt settings:
// "X:" is drive X's AUTOEXEC.BAT, "X:\..." a DOS path on a mapped drive,
// anything else a host path (a bare name in the current directory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/drives.h"
#include "dosfs/file_system.h"
#include "install/prompt_setting.h"

namespace vorlindex {

struct PromptSource {
  std::string shown;                       // the file as messages name it
  char drive = 'C';                        // the drive whose root $p shows
  std::vector<install::PromptLine> lines;  // the lines that set the prompt
  int16_t error = 0;                       // DOS error number of a failed read
  // The DOS whose shell reads it.
  batch::DosTarget target = batch::kDefaultDosTarget;
  // The file run as the target's shell runs it, with the drives as they
  // are now: the prompt that shows in the end and how it came to.
  batch::BatchRun run;
  // A one-line message for a file that could not be read or sets no
  // prompt; empty when `lines` has the setting that takes effect.
  std::string Problem() const;
};

// What --from starts from: the prompt text of the setting that takes
// effect, a message when the program cannot hold it (empty otherwise), and
// a note for the user about that line (empty when there is none).
struct StartPoint {
  std::string value;
  std::string problem;
  std::string note;
};
StartPoint StartPointOf(const PromptSource& source);
// The same for a prompt text from elsewhere (the history), `where` naming it
// in the message; `cut` characters of it were not kept (a line read cut).
StartPoint StartPointOf(std::string value, const std::string& where, std::size_t cut = 0);

// What a failure to read was, in a few words: "access denied".
std::string_view ErrorText(int16_t error);

PromptSource ReadPromptSource(std::string_view name, const dosfs::Drives& drives,
                              batch::DosTarget target = batch::kDefaultDosTarget);
// The same through `disk`, where the drives' roots are (disk images among
// them).
PromptSource ReadPromptSource(std::string_view name, const dosfs::Drives& drives,
                              dosfs::FileSystem& disk,
                              batch::DosTarget target = batch::kDefaultDosTarget);

}  // namespace vorlindex
