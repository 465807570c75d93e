// The line on standard error after a run that ended in a run-time error or a
// break: the number the screen showed, what happened and what to do, e.g.
//   vorlindex: error 103: no drive C: is mapped (use --drive C=DIR)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dosfs/file_failure.h"

namespace vorlindex {

// What the run knows about how it ended.
struct RunEnd {
  // The code the termination began with: 0 for the normal end, else the
  // error number (255 for a break).
  int code = 0;
  // The file layer's latest failure, when it is the one that ended the run
  // (its number is `code`); otherwise empty.
  dosfs::FileFailure failure;
  // The host directory of the drive that the failing file's name starts
  // with, when that drive is mapped.
  std::optional<std::string> drive_dir;
  // The break was the end of standard input, not the interrupt key.
  bool input_ended = false;
  // The DOS name of a file the run had replaced whole before it ended.
  std::string replaced;
  // The prompt built is in the history, for vorlindex --resume.
  bool prompt_kept = false;
};

// What the line on standard error adds when the prompt is in the history,
// after "; ", and the screen's last line says when that line is not shown
// on it.
inline constexpr std::string_view kResumeHint =
    "the prompt built is kept: vorlindex --resume brings it back";

// "The prompt built is kept: vorlindex --resume brings it back."
std::string ResumeNote();

// The line with its newline; empty after the normal end.
std::string ErrorLine(const RunEnd& end);

}  // namespace vorlindex
