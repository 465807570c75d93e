// A batch file run as the target's COMMAND.COM runs it, line by line: "%"
// replaced by the arguments and by the variables the file itself sets,
// "@", labels and GOTO, IF (EXIST, ERRORLEVEL, ==, NOT), FOR %%v IN (...)
// DO, CALL and batch files run without it, SET, PATH and PROMPT, and the
// environment they fill. What the drives hold is asked of a BatchWorld, so
// that the run itself reads no file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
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
  // A file held sparse: the number (from 1, rising) of each of `lines`,
  // which are only the lines that may change what the run does
  // (LineMatters()); the lines left out are inert and run as nothing.
  // Empty: `lines` are all of the file's lines.
  std::vector<long> numbers = {};
  long Number(std::size_t index) const {
    return numbers.empty() ? static_cast<long>(index + 1) : numbers[index];
  }
};

// Whether a line may change what a run of its file does, as far as the
// line itself tells: a label, a line that sets the prompt or a variable,
// IF, FOR, GOTO, CALL, a command that may run a batch file, an ECHO that
// may write an escape sequence, a command named by a "%", and, where the
// target has no "@", a line that begins with one. Any other line runs as
// nothing that a view looks at, so a file may be held without it. Without
// `batch_files` (no batch file can be found any more), a command that may
// name one matters no more than any other.
bool LineMatters(std::string_view line, DosTarget target, bool batch_files = true);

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

// A line that ran a batch file, on the way to a line of that file.
struct Caller {
  std::string file;  // the DOS name of the file it stands in
  long number = 0;
  std::string line;
  long if_line = 0;  // as PromptSet's: what decided that it ran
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
  // The lines that ran the file it stands in, the first file's line first;
  // empty for a line of the first file.
  std::vector<Caller> via;
  std::size_t environment = 0;  // the environment's bytes once it ran
};

// A line of the first file, or the line of the first file that ran the
// batch file it stands in.
struct FirstFileLine {
  long number = 0;  // 0: none
  std::string line;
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
  std::vector<PromptSet> settings;  // in the order they first ran, each once, the first kKept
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
  bool finished = true;  // false: it ran lines again kMostLines times (a loop) and was stopped
  // ECHO lines of the first file that ran and leave the screen's colours
  // set (LeavesColours()), the first kKept.
  std::vector<RunNote> colours;
  long more_colours = 0;
  // The environment the file's lines ask for, as if each variable fitted:
  // the most bytes its variables took (COMSPEC and the closing 0 included,
  // PROMPT not), and the first line at which, with the prompt, it would
  // hold more than the 160 bytes of DOS 2 to 4.01 and more than the 256 of
  // DOS 5 and later, with those bytes.
  std::size_t own_peak = 0;
  struct Over {
    FirstFileLine at;
    std::size_t bytes = 0;
  };
  Over over_160, over_256;
};

// Lines run again, a loop's, at most; the run stops there. A file run from
// its top to its end runs no line again, however long it is.
inline constexpr long kMostLines = 20000;

BatchRun RunBatch(const BatchFile& file, const RunOptions& options, BatchWorld* world);

// The same run, fed the first file's lines as they are read, so that a file
// of any size is run without being held: a line runs as soon as the run
// gets to it, and only the lines a GOTO may jump back to (from the first
// label on) are kept. A file may be fed only the lines that matter
// (LineMatters()), each with its number; the rest run as nothing.
class FedRun {
 public:
  FedRun(std::string name, const RunOptions& options, BatchWorld* world);
  ~FedRun();
  FedRun(const FedRun&) = delete;
  FedRun& operator=(const FedRun&) = delete;
  void Feed(long number, std::string_view line);
  // Whether a line fed now may still run: not once the run was stopped or
  // the file ran another without CALL.
  bool Listening() const;
  // Counts what the lines fed have changed in the run (the environment, the
  // lines held, what the drives were asked, what the run reports): a line
  // fed with the count unchanged ran as nothing, and, while the count stays
  // as it is, the same line would again.
  unsigned long Changes() const;
  // The file has no more lines: the run goes to its end.
  BatchRun End();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The most bytes of the first file's lines held for the jumps back of a
// fed run; a run that would need more is followed no further.
inline constexpr std::size_t kMostHeld = std::size_t{1} << 20;

}  // namespace vorlindex::batch
