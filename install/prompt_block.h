// The prompt block, the four batch lines that set the composed prompt, and
// the PRMPT.BAT step that ends the program.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "install/dos_files.h"
#include "install/install_summary.h"
#include "install/text_file.h"

namespace vorlindex::install {

// What the block's prompt ends with: all attributes reset, then bold.
inline constexpr std::string_view kPromptEndCode = "$e[0;1m";

// The banner lines of the block at the top of AUTOEXEC.BAT and of PRMPT.BAT.
std::string AutoexecBanner();
std::string PrmptBanner();

// Writes the block into f, open for writing, with the I/O check after each
// line. The prompt line goes out in pieces, so the prompt is never cut.
void WritePromptBlock(DosFiles& files, TextFile& f, std::string_view banner,
                      const std::string& prompt_codes);

// Writes PRMPT.BAT in the current directory through `file`, shows the
// closing message and halts with 0, the summary completed.
[[noreturn]] void PrmptStep(console::Console& con, DosFiles& files, TextFile& file,
                            const std::string& prompt_codes, InstallSummary& summary);

}  // namespace vorlindex::install
