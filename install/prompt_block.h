// The writing of the prompt block (base/prompt_block_lines.h), and the
// PRMPT.BAT step that ends the program.
#pragma once

#include <string>
#include <string_view>

#include "base/prompt_block_lines.h"
#include "console/console.h"
#include "dosfs/checked_files.h"
#include "dosfs/dos_files.h"
#include "dosfs/text_file.h"
#include "install/install_summary.h"

namespace vorlindex::install {

// Writes the block into f, open for writing, each write checked at the
// call. The prompt line goes out in pieces, so the prompt is never cut.
void WritePromptBlock(dosfs::CheckedFiles& files, dosfs::TextFile& f, block::Variant variant,
                      const std::string& prompt_codes);

// Writes PRMPT.BAT in the current directory through `file`, shows the
// closing message and returns, the summary completed: the program's normal
// end, with exit code 0. A failure unwinds past it as a run-time error.
void PrmptStep(console::Console& con, dosfs::DosFiles& files, dosfs::TextFile& file,
               const std::string& prompt_codes, InstallSummary& summary);

}  // namespace vorlindex::install
