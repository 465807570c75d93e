// The program wired together: the exit handler installed first, the prompt
// composition with the installation as what Q does, and the termination
// sequence however the run ends.
#pragma once

#include <string>

#include "base/termination.h"
#include "compose/prompt_builder.h"
#include "console/console.h"
#include "dosfs/dos_files.h"
#include "install/install_summary.h"
#include "program/run_history.h"

namespace vorlindex {

class Program {
 public:
  Program(console::Console& con, dosfs::DosFiles& files, install::InstallOptions options = {});
  // What Q does refers to this object.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts the build screen from an existing prompt setting's text.
  void StartFrom(std::string_view value) { builder_.StartFrom(value); }

  // Keeps the prompt in `history` after every item, the prompts of the files
  // replaced, and at the end what became of it. Before Run().
  void KeepHistory(RunHistory* history);

  // Runs the program to its end; returns the exit status.
  int Run();
  // After Run(): the line for standard error that says what ended the run
  // and what to do, with its newline; empty after the normal end.
  std::string ErrorLine() const;

  // After Run(): the run ended by an error or a break, and the prompt built
  // is in the history for vorlindex --resume.
  bool PromptKeptAfterFailure() const {
    return end_code_ != 0 && history_ != nullptr && history_->prompt_kept();
  }

  // After Run(): the end came by unwinding (a break, an error, a halt from
  // an exit procedure); the normal end returns all the way.
  bool EndUnwound() const { return state_.unwound; }

  const compose::PromptBuilder& builder() const { return builder_; }
  // What the installation did; `finished` after the normal end.
  const install::InstallSummary& summary() const { return summary_; }

 private:
  console::Console& con_;
  dosfs::DosFiles& files_;
  install::InstallOptions options_;
  install::InstallSummary summary_;
  termination::State state_;
  // The code the termination began with, before the exit handler's halt.
  int end_code_ = 0;
  RunHistory* history_ = nullptr;
  compose::PromptBuilder builder_;
};

}  // namespace vorlindex
