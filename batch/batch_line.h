// How COMMAND.COM reads a line of a batch file and what the line does: the
// lines that set the prompt ("PROMPT text", "PROMPT=text", "SET
// PROMPT=text", in any case, with blanks and "@" in front), "%" replaced by
// parameters and variables, ">", ">>", "<" and "|" taken off the line, and
// the commands that change which line runs next (labels, GOTO, IF, FOR,
// CALL and batch files run without it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/dos_target.h"

namespace vorlindex::batch {

// PromptSetBy() past its first character's test.
std::optional<std::string_view> PromptSetByWords(std::string_view line,
                                                 DosTarget target = kDefaultDosTarget);
// The prompt text the line sets as the target's shell reads it (the end of
// the line; empty for the shell's default prompt), or nothing if it sets
// none. Most lines are told inline by their first character (a blank, "@",
// or the first letter of PROMPT or SET).
inline std::optional<std::string_view> PromptSetBy(std::string_view line,
                                                   DosTarget target = kDefaultDosTarget) {
  if (line.empty()) return std::nullopt;
  const char c = static_cast<char>(line[0] & ~0x20);  // "p" to "P", " " to 0
  if (c != 'P' && c != 'S' && c != '\0' && line[0] != '\t' && line[0] != '@') return std::nullopt;
  return PromptSetByWords(line, target);
}

// The variables of the environment: names in upper case, in the order they
// were set.
using Variables = std::vector<std::pair<std::string, std::string>>;

struct BatchEnvironment {
  std::string batch_name = "PRMPT";    // %0
  std::vector<std::string> arguments;  // %1 to %9; those not given are empty
  Variables variables = {{"COMSPEC", "C:\\COMMAND.COM"}};
};

// %0 of a batch file as the target's shell gives it: the command as typed,
// taken to be the file's name (a host path or a DOS name) without its
// drive, directory or extension, in capitals ("PRMPT"); for AUTOEXEC.BAT
// run at start-up (`boot`) by MS-DOS 2 to 6, nothing, as their COMMAND.COM
// starts it with no name.
std::string BatchNameFor(std::string_view file_name, DosTarget target, bool boot);

// The environment a batch file on `drive` runs in, as far as a view
// assumes one when it does not run the file's lines: COMSPEC alone, and the
// file's %0 (BatchNameFor(); AUTOEXEC.BAT runs at start-up).
BatchEnvironment EnvironmentFor(char drive, std::string_view file_name,
                                DosTarget target = kDefaultDosTarget);

// The line as the target's shell runs it, "%" replaced: "%%" is one "%",
// "%0" to "%9" the batch file's name and its arguments, "%NAME%" the
// variable's value. A "%NAME%" of a variable not set stays as "NAME%" in
// MS-DOS 2 and is dropped whole by the later shells; a "%" with no second
// one after it is dropped, except in DOSBox's own shell, which keeps it.
std::string ExpandPercent(std::string_view line, const BatchEnvironment& environment,
                          DosTarget target = kDefaultDosTarget);
// The same into `out` (cleared first, its storage reused), with no more
// than `limit` characters kept.
void ExpandPercentInto(std::string_view line, const Variables& variables,
                       std::string_view batch_name, const std::vector<std::string>& arguments,
                       DosTarget target, std::string& out,
                       std::size_t limit = std::string_view::npos);

struct Redirection {
  enum class Kind { kOutput, kAppend, kInput, kPipe };
  Kind kind;
  std::string target;  // the file; for a pipe, the command after the "|"
};

struct BatchCommand {
  std::string command;                    // what runs: the line less its redirections
  std::vector<Redirection> redirections;  // in order; a pipe ends the list
};

BatchCommand SplitRedirections(std::string_view line);

// What the redirections of a line that sets the prompt do, as sentences
// for the user (empty when there are none), and whether the shell refuses
// the command, leaving the prompt as it was.
std::vector<std::string> RedirectionWarnings(const BatchCommand& command, bool* refused);

// Whether the SGR codes in `text` ("ESC[...m", the escape character written
// as "$e" in prompt codes when `prompt_codes`) leave colours or attributes
// set that a reset ("ESC[0m") or the closing bold would not: a colour other
// than grey or white, a background other than black, blinking, reverse or
// hidden text.
bool LeavesColours(std::string_view text, bool prompt_codes);

// "IF [NOT] ERRORLEVEL n command", "IF [NOT] EXIST file command" and "IF
// [NOT] a==b command", read from the text after the IF.
struct Condition {
  enum class Kind { kErrorlevel, kExist, kEqual };
  Kind kind = Kind::kEqual;
  bool negated = false;
  std::string_view left;   // the number, the file, or the first string
  std::string_view right;  // the second string
  std::string_view command;
};
// Nothing for a condition the shell refuses.
std::optional<Condition> ReadCondition(std::string_view after_if);

// "FOR %%v IN (set) DO command", read from the text after the FOR.
struct ForLoop {
  std::string_view variable;  // "%%v" as written ("%v" once "%" is replaced)
  std::string_view set;       // between the brackets
  std::string_view command;
};
std::optional<ForLoop> ReadFor(std::string_view after_for);

// Labels are told apart by their first eight characters, in any case.
std::string LabelKey(std::string_view name);

// One batch line as the shell runs it, as far as the line itself tells.
struct BatchLine {
  enum class Kind {
    kNothing,  // empty, rem, or a command that changes nothing looked at here
    kPrompt,   // sets the prompt: `value`
    kLabel,    // ":name"
    kGoto,     // GOTO `name`
    kCall,     // CALL `name`: runs that batch file and comes back
    kRun,      // runs the program or batch file `name` (a batch file: no way back)
    kSet,      // SET `name`=`value` (an empty value removes the variable)
    kPath,     // PATH `value` (";" clears it: an empty value)
    kEcho,     // ECHO `value`
  };
  Kind kind = Kind::kNothing;
  bool at_sign = false;      // "@" in front of the command, a DOS 3.3 addition
  bool conditional = false;  // behind IF: it runs or not
  bool repeated = false;     // behind FOR ... DO: once for each item, or never
  std::string_view name;
  std::string_view value;
};
// The prompt text of a line that sets it is read as the target's shell reads it.
BatchLine ReadBatchLine(std::string_view line, DosTarget target = kDefaultDosTarget);

}  // namespace vorlindex::batch
