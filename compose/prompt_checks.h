// What a prompt setting does that its author may not expect, as sentences
// for the user: a batch line too long for DOS, a prompt too large for a
// default environment, a screen cleared before every prompt, a sequence left
// open, and "$" codes hidden in typed text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compose/prompt_codes.h"

namespace vorlindex::prompt {

// The longest batch line DOS reads whole.
inline constexpr std::size_t kBatchLineMax = 127;
// The environment of COMMAND.COM is 256 bytes unless CONFIG.SYS asks for
// more. COMSPEC=C:\COMMAND.COM takes 23 of them, the closing 0 one, and a
// PATH of a few directories with a TEMP setting some 120 more: about 112
// bytes are left for the prompt.
inline constexpr std::size_t kDefaultEnvironmentRoom = 112;

// The bytes a prompt takes in the DOS environment: "PROMPT=", the text and
// its closing 0.
inline std::size_t EnvironmentBytes(std::string_view value) {
  return 7 + value.size() + 1;
}

struct Setting {
  std::string_view line;   // the batch line that sets the prompt, or its start
  std::string_view value;  // the prompt text: the end of that line, or of its start
  char drive = 'C';        // the drive whose COMMAND.COM the remedy names
  // The texts typed into the prompt, with their places in `value`.
  const std::vector<TypedText>* typed = nullptr;
  // The whole line's length, when `line` is only its start.
  std::size_t line_length = 0;
};

std::vector<std::string> PromptWarnings(const Setting& setting);

}  // namespace vorlindex::prompt
