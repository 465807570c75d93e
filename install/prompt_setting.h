// The batch lines that set the DOS prompt, as COMMAND.COM reads them:
// "PROMPT text", "PROMPT=text" and "SET PROMPT=text", in any case, with
// blanks and "@" in front.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/dos_files.h"
#include "install/prompt_line.h"

namespace vorlindex::install {

// The prompt text the line sets (the end of the line; empty for the shell's
// default prompt), or nothing if it sets none.
std::optional<std::string_view> PromptSetBy(std::string_view line);

// Reads the DOS text file `dos_name` through `files` and collects its lines
// that set the prompt, in order. Returns 0 or the DOS error number of the
// failure; the pending result is left clear either way.
int16_t ReadPromptLines(DosFiles& files, std::string_view dos_name, std::vector<PromptLine>* lines);

}  // namespace vorlindex::install
