// What a prompt setting does that its author may not expect, as sentences
// for the user: a batch line too long for a DOS version, a prompt too large
// for a default environment, a screen cleared before every prompt, a
// sequence left open, and "$" codes hidden in typed text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/dos_limits.h"
#include "batch/dos_target.h"
#include "compose/prompt_codes.h"

namespace vorlindex::compose {

// Without the file that sets the prompt, the environment is taken to hold,
// besides the prompt, COMSPEC and a PATH of a few directories with a TEMP
// setting, some 120 bytes: of the 256 bytes of DOS 5 and later about 112
// are left for the prompt.
inline constexpr std::size_t kOthersAssumed = dos::kComspecBytes + 120;
inline constexpr std::size_t kDefaultEnvironmentRoom =
    dos::kEnvironmentDos5 - kOthersAssumed - dos::kEnvironmentEnd;

// The bytes a prompt takes in the DOS environment: "PROMPT=", the text and
// its closing 0.
inline std::size_t EnvironmentBytes(std::string_view value) {
  return dos::VariableBytes("PROMPT", value);
}

struct Setting {
  std::string_view line;   // the batch line that sets the prompt, or its start
  std::string_view value;  // the prompt text: the end of that line, or of its start
  char drive = 'C';        // the drive whose COMMAND.COM the remedy names
  // The texts typed into the prompt, with their places in `value`.
  const std::vector<TypedText>* typed = nullptr;
  // Where the prompt block's closing code begins in `value` (npos: none).
  std::size_t closing_at = std::string_view::npos;
  // The bytes the environment holds besides the prompt when the line sets
  // it, when the file it stands in tells (the block at the top of
  // AUTOEXEC.BAT: COMSPEC alone); 0 when unknown, for an estimate.
  std::size_t others = 0;
  // The whole line's length, when `line` and `value` are only its start.
  std::size_t line_length = 0;
  // The DOS the prompt is for: what the preview shows is its shell's.
  batch::DosTarget target = batch::kDefaultDosTarget;
};

std::vector<std::string> PromptWarnings(const Setting& setting);

// How near a setting comes to the limits that the first two warnings watch:
// the line's length against the characters DOS 3.3 and later read of a
// batch line, and the environment bytes the prompt takes against the room
// the environment has for it (as the warning reckons it).
struct Gauge {
  std::size_t line = 0, line_limit = 0;
  std::size_t environment = 0, environment_room = 0;
  // Whether the nearer one has come within a quarter of its limit (or past it).
  bool Near() const {
    return line * 4 >= line_limit * 3 || environment * 4 >= environment_room * 3;
  }
  bool Over() const { return line > line_limit || environment > environment_room; }
};
Gauge PromptGauge(const Setting& setting);
// "line 42/127 env 50/112"
std::string GaugeText(const Gauge& gauge);

// How to give the environment more room: the CONFIG.SYS line for the
// versions that have it, and what DOS 2 does with it.
std::string EnvironmentRemedy(char drive);

}  // namespace vorlindex::compose
