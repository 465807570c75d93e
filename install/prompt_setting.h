// The batch lines that set the DOS prompt, read from a DOS file, and the
// scan of the lines below a prompt block:
// which of them run, which set the prompt again, the variables they set and
// the colours they leave on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch_line.h"
#include "batch/run.h"

namespace vorlindex::dosfs {
class DosFiles;
}  // namespace vorlindex::dosfs

namespace vorlindex::install {

// How a batch line is read, as the batch layer tells it.
using batch::BatchFlow;
using batch::BatchLine;
using batch::MayBeLabel;
using batch::PromptSetBy;
using batch::PromptSetByWords;
using batch::ReadBatchLine;

// Of a batch line, what is kept to look at and to quote: its start, far
// beyond what any DOS reads of a batch line (127 characters, some more in
// DOS 2). A line of any length costs no more than that.
inline constexpr std::size_t kLineKept = 1024;

// A line as it is quoted: whole up to kLineKept characters, a longer one
// cut there and followed by "..." and its length, "... (4194304
// characters)". `line` may be the start of a line of `length` characters.
std::string KeptText(std::string_view line, std::size_t length = std::string_view::npos);

// A line that sets the prompt: its start and its length.
struct PromptLine {
  long number = 0;         // from 1
  std::string text;        // the line's first kLineKept characters at most
  std::size_t length = 0;  // the whole line's
};

PromptLine HeldPromptLine(long number, std::string_view line);

// Reads the DOS text file `dos_name` through `files` and collects its lines
// that set the prompt, in order. Returns 0 or the DOS error number of the
// failure; the pending result is left clear either way.
int16_t ReadPromptLines(dosfs::DosFiles& files, std::string_view dos_name,
                        std::vector<PromptLine>* lines);

// Reads the whole DOS text file `dos_name` as a batch file to run: each
// line's first kLineKept characters. Returns 0 or the DOS error number.
int16_t ReadBatchFile(dosfs::DosFiles& files, std::string_view dos_name, batch::BatchFile* file);

// The drives, as a batch file run asks about them: IF EXIST and the batch
// files it runs, read through `files`, leaving the pending result clear.
class DriveWorld : public batch::BatchWorld {
 public:
  explicit DriveWorld(dosfs::DosFiles& files) : files_(files) {}
  bool Exists(std::string_view dos_name) override;
  std::optional<batch::BatchFile> Batch(std::string_view command, char drive,
                                        std::string_view path) override;

 private:
  dosfs::DosFiles& files_;
};

// What the lines below the prompt block of an AUTOEXEC.BAT do that matters
// for the prompt. A file of any size leaves a summary of the same size: of
// each list the first kKept are kept and the rest counted.
struct LaterLines {
  static constexpr std::size_t kKept = 10;
  static constexpr std::size_t kRepeatsKept = 3;

  // A line that sets the prompt again, or may: itself, or through the batch
  // file it runs.
  struct Setting {
    long number = 0;  // in the rewritten AUTOEXEC.BAT
    std::string text;
    BatchFlow::Step step;  // how that line is reached
    bool at_sign = false;  // the line that sets it begins with "@"
    // Set when the line runs a batch file that sets the prompt.
    std::string chained;      // its DOS name
    long chained_number = 0;  // the line of `chained_file` that sets it
    std::string chained_text;
    std::string chained_file;    // `chained`, or a batch file that it runs
    bool chained_surely = true;  // that file surely sets it, once run
    bool surely() const { return step.reach == BatchFlow::Reach::kSurely && chained_surely; }
  };
  std::vector<Setting> settings;
  long more_settings = 0;
  // The line of the rewritten file whose prompt shows in the end, when that
  // is known and it is not the block's own; 0 otherwise.
  long winner = 0;

  // Repeated lines the line filter dropped that were neither prompt nor
  // banner lines (empty lines, which do nothing, aside): runs of the same
  // line, by their numbers in the old file.
  struct Repeats {
    long first = 0;
    long count = 0;
    std::string text;
  };
  std::vector<Repeats> repeats;
  long repeat_lines = 0;  // all of them, those of runs not kept too

  // Lines that leave the screen's colours set: an ECHO with a colour code
  // in the rewritten file, or an old prompt line the filter dropped.
  struct Colours {
    long number = 0;
    bool old_prompt = false;  // a line of the old file, dropped
    std::string text;
  };
  std::vector<Colours> colours;
  long more_colours = 0;

  // The environment, estimated from COMSPEC, the prompt and the PATH and SET
  // lines that run: the bytes in use when the block sets the prompt, the
  // most the file's own variables take (COMSPEC included, the prompt not),
  // and, for each default size, the first line that no longer fits.
  std::size_t at_prompt = 0;
  std::size_t own_peak = 0;
  struct Risk {
    long number = 0;  // 0: none
    std::string text;
    std::size_t bytes = 0;  // in use with that line's variable
  };
  Risk over_dos2;  // over the 160 bytes of DOS 2 to 4.01
  Risk over_dos5;  // over the 256 bytes of DOS 5 and later
};

// Scans the lines kept below the prompt block as they are copied. Batch
// files they run are looked up on the mapped drives (in the root of the
// file's drive, then along its PATH) and read through `files`, leaving the
// pending result clear; `look_for_break`, if given, is called every few
// lines of such a file, as the copy looks for a break between its lines.
class LaterLinesScan {
 public:
  LaterLinesScan(dosfs::DosFiles& files, char drive, std::string_view prompt_value, LaterLines& out,
                 std::function<void()> look_for_break = {});
  // The DOS whose shell runs the file (the default target unless told):
  // where it has no CALL or no "@", such lines set nothing.
  void SetTarget(batch::DosTarget target) { target_ = target; }
  // A line kept, at `number` in the rewritten file. Once no line can run
  // until a label is jumped to and no batch file is looked for any more,
  // only a line that may be a label is read.
  // `line` may be the start of a line of `length` characters.
  void Kept(long number, std::string_view line, std::size_t length = std::string_view::npos) {
    top_length_ = length;
    if (!sealed_ || MayBeLabel(line)) Read(number, line);
    top_length_ = std::string_view::npos;
  }
  // A line the filter dropped, at `number` in the old file: `repeat` when
  // only the repeat rule dropped it; `prompt`, when the prompt rule did,
  // the prompt it sets (PromptSetBy()).
  void Dropped(long number, std::string_view line, bool repeat,
               std::optional<std::string_view> prompt, std::size_t length = std::string_view::npos);

 private:
  struct Chained {
    bool sets = false;
    bool surely = false;
    long number = 0;
    std::string text;
    bool at_sign = false;
    std::string name;  // the file followed
    std::string file;  // the file of that line: it, or one it runs in turn
  };
  void Read(long number, std::string_view line);
  // Whether a line cannot run and is no label, so that it changes nothing
  // and is not read (unless a look for a batch file could still be spent on
  // it, as on any line that runs one).
  bool Skips(const BatchFlow& flow, std::string_view line) const;
  // One line of the file (depth 0) or of a batch file it runs; `top_line`
  // is the line of the file that the variables it sets are charged to.
  void Step(long number, std::string_view line, BatchFlow& flow, int depth, Chained* in_chained,
            std::string_view top_line);
  void Setting(long number, std::string_view line, const BatchFlow::Step& step, const BatchLine& b);
  void ChainedSetting(long number, std::string_view line, const BatchFlow::Step& step,
                      const std::string& batch, const Chained& c);
  void Record(LaterLines::Setting s);
  void Variable(std::string_view top_line, std::string_view name, std::string_view value);
  void Measure(std::string_view top_line);
  // The DOS name of the batch file a command runs, or "" when it is no batch
  // file or cannot be found.
  std::string FindBatch(std::string_view name);
  bool Exists(const std::string& dos_name);
  // Whether a batch file may still be looked for.
  bool CanLook() const;
  // Follows a batch file run from a line of the file; what it does to the
  // prompt.
  Chained Follow(const std::string& dos_name, int depth, std::string_view top_line);

  dosfs::DosFiles& files_;
  char drive_;
  batch::DosTarget target_ = batch::kDefaultDosTarget;
  LaterLines& out_;
  std::function<void()> look_for_break_;
  std::size_t prompt_bytes_;
  // The variables set so far, with their values as far as they are kept.
  std::vector<std::pair<std::string, std::string>> vars_;
  std::size_t var_bytes_;  // COMSPEC and every variable set, with their 0s
  // A SET or PATH line's value as expanded and its name in upper case,
  // built here line after line.
  std::string expanded_;
  std::string key_;
  BatchFlow flow_;
  long top_number_ = 0;                              // the line of the file being scanned
  std::size_t top_length_ = std::string_view::npos;  // its length, where given
  // No look for a batch file is left and no line of the file can run until
  // a label is jumped to: what Skips() says of every line that is no label.
  bool sealed_ = false;
  int lookups_ = 0;
  int followed_ = 0;
  long last_sure_ = 0;  // the last line that surely sets the prompt
  bool maybe_after_ = false;
};

}  // namespace vorlindex::install
