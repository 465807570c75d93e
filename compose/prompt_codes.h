// The "$" codes of the DOS PROMPT command, as the shell reads a prompt text:
// "$" and one character (in either case) stand for a value or a character,
// every other character is shown as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compose/dos_target.h"

namespace vorlindex::compose {

enum class Code {
  kText,        // characters shown as they are
  kTime,        // $t
  kDate,        // $d
  kPath,        // $p: the current drive and directory
  kVersion,     // $v
  kDrive,       // $n
  kNewLine,     // $_
  kGreater,     // $g
  kLess,        // $l
  kBar,         // $b
  kEquals,      // $q
  kDollar,      // $$
  kEscape,      // $e: the escape character
  kBackspace,   // $h: erases the character shown before it
  kAmpersand,   // $a: "&" (DOSBox-X's shell)
  kOpenParen,   // $c: "(" (DOSBox-X's shell)
  kCloseParen,  // $f: ")" (DOSBox-X's shell)
  kSpace,       // $s: a blank (DOSBox-X's shell)
  kNothing,     // "$" and a character that is no code: the shell drops both
  kLoneDollar   // a "$" with nothing after it: dropped as well
};

// One piece of a prompt text: a run of plain characters or one code.
struct Part {
  Code code;
  std::size_t pos;   // where it starts in the text
  std::size_t size;  // how many characters of the text it takes
};

// A text typed by the user, and where its escaped form (| > < as $b $g $l)
// stands in the prompt codes: `size` characters from `pos`, fewer than the
// escaped form has when the prompt reached its limit.
struct TypedText {
  std::string text;
  std::size_t pos = 0;
  std::size_t size = 0;
};

// What DOS shows for a PROMPT command without text.
inline constexpr std::string_view kDefaultPrompt = "$n$g";

// The code a "$" and `c` form in the target's shell.
Code CodeAfterDollar(char c, DosTarget target = kDefaultDosTarget);

// The text in its pieces, in order; plain runs end at each "$".
std::vector<Part> SplitPromptCodes(std::string_view text, DosTarget target = kDefaultDosTarget);

// What a code stands for, in words ("the time", "a >").
std::string_view Meaning(Code code);

}  // namespace vorlindex::compose
