// A batch file named on the command line, read for its prompt settings:
// "X:" is drive X's AUTOEXEC.BAT, "X:\..." a DOS path on a mapped drive,
// anything else a host path (a bare name in the current directory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "install/drives.h"
#include "install/file_system.h"
#include "install/prompt_setting.h"

namespace vorlindex {

struct PromptSource {
  std::string shown;                       // the file as messages name it
  char drive = 'C';                        // the drive whose root $p shows
  std::vector<install::PromptLine> lines;  // the lines that set the prompt
  int16_t error = 0;                       // DOS error number of a failed read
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

PromptSource ReadPromptSource(std::string_view name, const install::Drives& drives);
// The same through `disk`, where the drives' roots are (disk images among
// them).
PromptSource ReadPromptSource(std::string_view name, const install::Drives& drives,
                              install::FileSystem& disk);

}  // namespace vorlindex
