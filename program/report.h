// What the user reads about a prompt outside the DOS screen: after a run,
// the files written, the new prompt as a DOS shell shows it and the warnings
// that apply; for --preview, the same for the prompt a batch file sets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/run.h"
#include "compose/prompt_codes.h"
#include "compose/prompt_render.h"
#include "install/install_summary.h"
#include "install/prompt_setting.h"

namespace vorlindex {

// The prompt text a prompt block sets for the prompt codes built.
std::string BlockPromptValue(std::string_view prompt_codes);
// The prompt block's line that sets that text ("Prompt " and the text).
std::string BlockPromptLine(std::string_view prompt_codes);
inline constexpr std::size_t kBlockPromptValueAt = 7;

// What of the report is wanted: all of it, or (--quiet) only the warnings,
// which say what will go wrong with the prompt.
enum class ReportParts { kAll, kWarningsOnly };

// The report after a normal end. `context` gives the clock and the style;
// the drive comes from the summary (C when AUTOEXEC.BAT was not updated),
// named in capitals throughout.
std::string RunReport(const install::InstallSummary& summary, std::string_view prompt_codes,
                      const std::vector<compose::TypedText>& typed, compose::RenderContext context,
                      ReportParts parts = ReportParts::kAll);

// The preview of the prompt setting that takes effect when a file runs
// (`run`; without one, the prompt lines `lines` alone are run): that line,
// the lines before it that it overrides, what decided that it runs, the
// prompt lines that do not run, the shell's answers, its rendering and its
// warnings. `lines` are the file's prompt lines (not empty); `file_name` is
// the file as the user named it.
std::string PreviewReport(std::string_view file_name, const std::vector<install::PromptLine>& lines,
                          const compose::RenderContext& context,
                          const batch::BatchRun* run = nullptr);

}  // namespace vorlindex
