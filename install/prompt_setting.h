// The batch lines that set the DOS prompt, read from a DOS file, and the
// run of the lines below a prompt block: which of them set the prompt
// again, the variables they set and the colours they leave on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
using batch::BatchLine;
using batch::PromptSetBy;
using batch::PromptSetByWords;
using batch::ReadBatchLine;

// Of a batch line, what is kept to look at and to quote: its start, far
// beyond what any DOS reads of a batch line (127 characters, some more in
// DOS 2). A line of any length costs no more than that.
inline constexpr std::size_t kLineKept = 1024;
// Where a file's lines are read, a line longer than this is held by its
// start (dosfs::TextFile::BoundLines()), whatever its length: more than is
// kept of a line to look at.
inline constexpr std::size_t kLineHeld = 64 * 1024;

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

// `line` may be the start of a line of `length` characters.
PromptLine HeldPromptLine(long number, std::string_view line,
                          std::size_t length = std::string_view::npos);

// Reads the DOS text file `dos_name` through `files` and collects its lines
// that set the prompt, in order. Returns 0 or the DOS error number of the
// failure; the pending result is left clear either way.
int16_t ReadPromptLines(dosfs::DosFiles& files, std::string_view dos_name,
                        std::vector<PromptLine>* lines);

// Reads the whole DOS text file `dos_name` as a batch file to run: each
// line's first kLineKept characters. Returns 0 or the DOS error number.
int16_t ReadBatchFile(dosfs::DosFiles& files, std::string_view dos_name, batch::BatchFile* file);

// Reads the DOS text file `dos_name` through `files` once: its lines that
// set the prompt into *lines, as ReadPromptLines() does, and the file run as
// `options` say into *run, its lines fed to the run as they are read (only
// those that matter, batch::FedRun), so that a file of any size is read
// holding no more than a run holds. Returns 0 or the DOS error number (then
// *run is left as it was); the pending result is left clear.
int16_t ReadAndRun(dosfs::DosFiles& files, std::string_view dos_name,
                   const batch::RunOptions& options, batch::BatchWorld* world,
                   std::vector<PromptLine>* lines, batch::BatchRun* run);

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
// for the prompt, as the batch run of the rewritten file tells it. A file of
// any size leaves a summary of the same size: of each list the first kKept
// are kept and the rest counted.
struct LaterLines {
  static constexpr std::size_t kKept = 10;
  static constexpr std::size_t kRepeatsKept = 3;

  // A line that sets the prompt again as the file runs with the drives as
  // they are now: itself, or through the batch file it runs.
  struct Setting {
    long number = 0;  // in the rewritten AUTOEXEC.BAT
    std::string text;
    bool at_sign = false;  // the line that sets it begins with "@"
    // The IF or FOR (or the IF of a GOTO past it) that decided that it ran,
    // on this line of the rewritten file; 0 for none.
    long decided = 0;
    // Set when the line runs a batch file that sets the prompt.
    std::string chained;                // its DOS name
    bool chained_without_call = false;  // run without CALL: the file ends there
    long chained_number = 0;            // the line of `chained_file` that sets it
    std::string chained_text;
    std::string chained_file;  // `chained`, or a batch file that it runs
  };
  std::vector<Setting> settings;
  long more_settings = 0;
  // The line of the rewritten file whose prompt shows in the end, when it
  // is not the block's own; 0 otherwise.
  long winner = 0;
  // Lines below the block that set the prompt but do not run as the file
  // runs with the drives as they are now (known only while every setting
  // that ran is kept).
  std::vector<long> idle;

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
  // in the rewritten file that runs, or an old prompt line the filter
  // dropped.
  struct Colours {
    long number = 0;
    bool old_prompt = false;  // a line of the old file, dropped
    std::string text;
  };
  std::vector<Colours> colours;
  long more_colours = 0;

  // The environment as the lines ask for it, each variable taken as if it
  // fitted (COMSPEC, the prompt and the PATH and SET lines that run): the
  // bytes in use when the block sets the prompt, the most the file's own
  // variables take (COMSPEC included, the prompt not), and, for each
  // default size, the first line that no longer fits.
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

// The batch file a view runs, fed the lines kept below the prompt block as
// they are copied: only the lines that may change the run (LineMatters())
// are handed on, so that a line that cannot costs a look at it and no more.
// Batch files they run are looked up on the mapped drives (in the root of
// the file's drive, then along its PATH) and read through `files`, leaving
// the pending result clear, as many as the lookup limits allow;
// `look_for_break`, if given, is called every few lines of such a file, as
// the copy looks for a break between its lines.
class LaterLinesScan {
 public:
  LaterLinesScan(dosfs::DosFiles& files, char drive, std::string_view prompt_value, LaterLines& out,
                 std::function<void()> look_for_break = {});
  ~LaterLinesScan();
  // The DOS whose shell runs the file (the default target unless told),
  // before the first line.
  void SetTarget(batch::DosTarget target) { target_ = target; }
  // A line kept, at `number` in the rewritten file. Once no line can run
  // any more (the run looped or the file ran another batch file without
  // CALL), a line is only looked at for whether it sets the prompt.
  // `line` may be the start of a line of `length` characters.
  void Kept(long number, std::string_view line, std::size_t length = std::string_view::npos) {
    if (!listening_) {
      if (PromptSetBy(line, target_)) Remember(number, line, length);
    } else if (!(remember_idle_ && idle_.Holds(line, Changes()))) {
      Run(number, line, length);
    }
  }
  // A line the filter dropped, at `number` in the old file: `repeat` when
  // only the repeat rule dropped it; `prompt`, when the prompt rule did,
  // the prompt it sets (PromptSetBy()).
  void Dropped(long number, std::string_view line, bool repeat,
               std::optional<std::string_view> prompt, std::size_t length = std::string_view::npos);
  // The file has been copied: the run goes to its end and fills the
  // summary.
  void Finish();
  // Off: every line kept is looked at and run, none passed over as one
  // that changed nothing (to check that passing them over changes nothing).
  void RememberIdleLines(bool on) { remember_idle_ = on; }
  // How many lines kept were looked at and run.
  long lines_run() const { return lines_run_; }

 private:
  class World;
  // Lines lately kept that changed nothing: each needs no look while the
  // run has changed nothing since. A file's lines come back often (a PATH
  // set again by each installer); a few short ones are held.
  class IdleLines {
   public:
    static constexpr std::size_t kLines = 8;
    static constexpr std::size_t kLongest = 128;
    bool Holds(std::string_view line, unsigned long changes) const {
      for (const Line& l : lines_)
        if (l.changes == changes && l.text.size() == line.size() && l.text == line) return true;
      return false;
    }
    void Add(std::string_view line, unsigned long changes) {
      if (line.size() > kLongest) return;
      Line& l = lines_[next_];
      next_ = (next_ + 1) % kLines;
      l.text.assign(line);
      l.changes = changes;
    }

   private:
    struct Line {
      std::string text;
      unsigned long changes = ~0ul;  // none
    };
    Line lines_[kLines];
    std::size_t next_ = 0;
  };
  // What the run has changed so far (FedRun::Changes()).
  unsigned long Changes() const;
  // A line kept while the run listens: looked at, fed if it matters, and
  // remembered if it changed nothing.
  void Run(long number, std::string_view line, std::size_t length);
  // Feeds a line; true when it sets the prompt.
  bool Feed(long number, std::string_view line, std::size_t length);
  // A line that sets the prompt, for the list of those that do not run.
  void Remember(long number, std::string_view line, std::size_t length);
  // Notes the whole length of a line fed that is longer than kLineKept.
  void NoteLength(long number, std::string_view line, std::size_t length);
  void Start();

  dosfs::DosFiles& files_;
  char drive_;
  std::string prompt_line_;  // the block's
  batch::DosTarget target_ = batch::kDefaultDosTarget;
  LaterLines& out_;
  std::function<void()> look_for_break_;
  std::unique_ptr<World> world_;
  std::unique_ptr<batch::FedRun> run_;
  bool listening_ = true;
  bool looks_left_ = true;  // a batch file may still be found
  // The lines fed that set the prompt, for those that do not run.
  static constexpr std::size_t kPromptLinesKept = 64;
  std::vector<long> prompt_lines_;
  // Of the lines fed, the first ones longer than a line is kept: their
  // lengths, to quote them.
  std::vector<std::pair<long, std::size_t>> lengths_;
  bool more_prompt_lines_ = false;
  IdleLines idle_;
  bool remember_idle_ = true;
  long lines_run_ = 0;
};

}  // namespace vorlindex::install
