#include "program/program.h"

#include "history/prompt_history.h"
#include "install/quit_and_install.h"
#include "program/error_messages.h"
#include "program/exit_handler.h"
#include "program/report.h"
#include "program/report_context.h"

namespace vorlindex {

Program::Program(console::Console& con, dosfs::DosFiles& files, install::InstallOptions options)
    : con_(con),
      files_(files),
      options_(options),
      builder_(
          con,
          [this](const std::string& prompt_codes) {
            install::QuitAndInstall(con_, files_, prompt_codes, options_, summary_);
          },
          compose::EditMode{
              .on = options.edit,
              .setting_line =
                  [](std::string_view prompt_codes) {
                    return compose::SettingLine{BlockPromptLine(prompt_codes), kBlockPromptValueAt};
                  },
              .clock = Now,
              .prompt_kept = [this] { return history_ != nullptr && history_->prompt_kept(); },
              .target = options.target,
          }) {}

void Program::KeepHistory(RunHistory* history) {
  history_ = history;
  builder_.AfterEachPass([this] { history_->Built(builder_.prompt_codes()); });
  options_.prompt_told_limit = history::kHistoryPromptLimit;
  options_.before_replace = [this](const std::string& dos_name, std::string_view prompt) {
    history_->Replaced(dos_name, prompt);
  };
}

int Program::Run() {
  return termination::Run(
      state_,
      [this] {
        // The exit procedure goes in before anything else happens.
        state_.exit_proc = [this] {
          end_code_ = state_.exit_code;
          if (history_)
            history_->Ended(RunOutcome(end_code_, con_.input_ended(), summary_, files_.replaced()));
          ExitHandler(con_, state_);
        };
        builder_.Run();
      },
      // Else a pending result would swallow the handler's messages.
      [this] { files_.io_result().Clear(); });
}

std::string Program::ErrorLine() const {
  RunEnd end;
  end.code = end_code_;
  if (files_.last_failure().error == end_code_) {
    end.failure = files_.last_failure();
    const std::string& name = end.failure.file;
    if (name.size() >= 2 && name[1] == ':') end.drive_dir = files_.drives().Root(name[0]);
  }
  end.input_ended = con_.input_ended();
  end.replaced = files_.replaced();
  end.prompt_kept = history_ != nullptr && history_->prompt_kept();
  return vorlindex::ErrorLine(end);
}

}  // namespace vorlindex
