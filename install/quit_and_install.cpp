#include "install/quit_and_install.h"

#include "base/upper_case.h"
#include "install/autoexec_update.h"
#include "install/prompt_block.h"
#include "install/prompt_setting.h"
#include "install/text_file.h"

namespace vorlindex::install {

void QuitAndInstall(console::Console& con, DosFiles& files, const std::string& prompt_codes,
                    const InstallOptions& options, InstallSummary& summary) {
  TextFile file;  // AUTOEXEC.BAT, then PRMPT.BAT

  con.TextColour(15);
  con.TextBackground(0);
  con.Window(1, 1, 80, 22);
  con.ClearScreen();
  con.GotoXY(27, 10);
  con.TextColour(14);
  con.Write("Update ");
  con.TextColour(11);
  con.Write("AUTOEXEC.BAT ");
  con.TextColour(14);
  con.Write("file? ");
  con.TextColour(15);
  if (Upper(std::string(1, con.ReadKey())) == "Y") {
    AutoexecUpdate update(con, files, file, options, summary);
    update.Run(prompt_codes);
  }
  if (options.before_replace) {
    // PRMPT.BAT is written whole: what it set before is told first.
    std::vector<PromptLine> lines;
    if (ReadPromptLines(files, "PRMPT.BAT", &lines) == 0 && !lines.empty()) {
      std::optional<std::string_view> sets = PromptSetBy(lines.back().text);
      if (sets && !sets->empty()) options.before_replace("PRMPT.BAT", *sets);
    }
  }
  PrmptStep(con, files, file, prompt_codes, summary);
}

}  // namespace vorlindex::install
