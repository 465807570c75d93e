// A batch file run as the target's COMMAND.COM runs it, line by line: "%"
// replaced by the arguments and by the variables the file itself sets,
// "@", labels and GOTO, IF (EXIST, ERRORLEVEL, ==, NOT), FOR %%v IN (...)
// DO, CALL and batch files run without it, SET, PATH and PROMPT, and the
// environment they fill. What the drives hold is asked of a BatchWorld, so
// that the run itself reads no file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_line.h"
#include "batch/dos_target.h"

namespace vorlindex::batch {

// The DOS name of the batch file a command runs ("C:\UTIL\MENU.BAT"), as
// the shell looks for it: in the place named, or in the root of `drive` and
// then along `path`, a program of the same name (.COM, .EXE) first; "" when
// the command runs no batch file or none is found. `exists` is asked of
// each name tried.
std::string FindBatch(std::string_view name, char drive, std::string_view path,
                      const std::function<bool(const std::string&)>& exists);

struct BatchFile {
  std::string name;                // as DOS names it: "C:\AUTOEXEC.BAT"
  std::vector<std::string> lines;  // each as far as it is kept
};

// What the run asks of the drives.
class BatchWorld {
 public:
  virtual ~BatchWorld() = default;
  // Whether the file exists, for IF EXIST.
  virtual bool Exists(std::string_view dos_name) = 0;
  // The batch file a command runs (FindBatch()), read; nothing when the
  // command runs none or it cannot be read.
  virtual std::optional<BatchFile> Batch(std::string_view command, char drive,
                                         std::string_view path) = 0;
};

struct RunOptions {
  DosTarget target = kDefaultDosTarget;
  char drive = 'C';  // where COMMAND.COM and the file are
  // The file is AUTOEXEC.BAT run at start-up: MS-DOS 2 grows the
  // environment while it runs.
  bool boot = false;
  std::vector<std::string> arguments;  // %1 to %9
};

// A line that set the prompt, or tried to, as it ran.
struct PromptSet {
  std::string file;   // the DOS name of the file it stands in
  long number = 0;    // its line, from 1
  std::string line;   // as written
  std::string value;  // what the shell set: "%" replaced, the FOR item in, redirections off
  // The shell did not set it: a redirection with no file, "@" or CALL
  // unknown to the target, an environment too full.
  bool refused = false;
  std::vector<Redirection> redirections;
  long if_line = 0;  // an IF (or FOR) on this line or a GOTO it jumped by decided that it ran
  bool at_sign = false;
};

// What the shell answered to a line: "Bad command or file name", "Out of
// environment space", "Label not found".
struct RunNote {
  std::string file;
  long number = 0;
  std::string line;
  std::string answer;
};

struct BatchRun {
  static constexpr std::size_t kKept = 32;
  std::string file;                 // the DOS name of the file run
  std::vector<PromptSet> settings;  // in the order they ran, the first kKept
  long more_settings = 0;
  // The setting whose prompt shows when the file has run: the last one
  // that took (an empty value: the shell's default prompt); nothing when no
  // line set the prompt.
  std::optional<PromptSet> winner;
  // The last line that set the prompt or tried to: the winner, or a line
  // after it that the shell refused.
  std::optional<PromptSet> last_ran;
  std::vector<RunNote> notes;   // the first kKept
  Variables variables;          // the environment at the end, PROMPT aside
  std::size_t environment = 0;  // its bytes, PROMPT and the closing 0 included
  bool finished = true;         // false: it ran kMostLines lines (a loop) and was stopped
};

// Most lines run, a loop's included; the run stops there.
inline constexpr long kMostLines = 20000;

BatchRun RunBatch(const BatchFile& file, const RunOptions& options, BatchWorld* world);

}  // namespace vorlindex::batch
