// The prompt block: the four batch lines that set the composed prompt, at
// the top of AUTOEXEC.BAT and as the whole of PRMPT.BAT, each ended by
// CR LF:
//
//   Echo off
//   echo Vorlindex ver. N, Installing new prompt..   (PRMPT.BAT: "Echo", "!")
//   Prompt <the composed codes>$e[0;1m
//   Echo on
//
// The writer, the read-back of an existing prompt, the report and the line
// filter's rule for old banners all take the block from here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vorlindex::block {

inline constexpr std::string_view kEchoOff = "Echo off";
// The prompt line: this, the composed codes, then kEndCode.
inline constexpr std::string_view kPromptCommand = "Prompt ";
// After the composed codes: every attribute reset, then bold.
inline constexpr std::string_view kEndCode = "$e[0;1m";
inline constexpr std::string_view kEchoOn = "Echo on";
// The composed codes begin with it: every attribute reset.
inline constexpr std::string_view kStartCodes = "$e[0m";

// The bytes that no prompt line may hold: a CR or an LF would end the line
// there (and the rest would run as a command of its own at every start), a
// Ctrl-Z would end the batch file, a NUL cuts the line where the shell
// reads it. The place of the first of them in `codes`, or npos.
inline std::size_t LineBreakingByte(std::string_view codes) {
  return codes.find_first_of(std::string_view("\r\n\x1a\0", 4));
}

// The two variants differ only in their banner line.
enum class Variant { kAutoexec, kPrmpt };
std::string Banner(Variant variant);

// The block's four lines in order, without their line ends, for the
// composed codes.
std::array<std::string, 4> Lines(Variant variant, std::string_view prompt_codes);

// The line filter drops a line that begins, in upper case, with the first
// twelve characters of either banner ("ECHO VORLIND"): an earlier install's
// banner, whatever its version.
std::string_view BannerMark();

}  // namespace vorlindex::block
