#include "install/quit_and_install.h"

#include "base/upper_case.h"
#include "console/status_bar.h"
#include "dosfs/text_file.h"
#include "install/autoexec_update.h"
#include "install/dialog_layout.h"
#include "install/dosbox_update.h"
#include "install/prompt_block.h"
#include "install/prompt_setting.h"

namespace vorlindex::install {

void QuitAndInstall(console::Console& con, dosfs::DosFiles& files, const std::string& prompt_codes,
                    const InstallOptions& options, InstallSummary& summary) {
  dosfs::TextFile file;  // AUTOEXEC.BAT, then PRMPT.BAT
  // The DOSBox configuration first: a refusal there leaves every file as it
  // was.
  if (options.dosbox) UpdateDosboxConf(con, files, options, prompt_codes, summary);

  con.TextColour(layout::kTextColour);
  con.TextBackground(layout::kBackground);
  layout::DialogWindow(con);
  con.ClearScreen();
  con.GotoXY(layout::kQuitQuestionCol, layout::kQuitQuestionRow);
  con.TextColour(layout::kQuestionColour);
  con.Write("Update ");
  con.TextColour(layout::kFileNameColour);
  // The start-up file the drives boot with, where it is not AUTOEXEC.BAT.
  const std::string startup =
      options.startup_question.empty() ? "AUTOEXEC.BAT" : options.startup_question;
  con.Write(startup + " ");
  con.TextColour(layout::kQuestionColour);
  con.Write("file? ");
  con.TextColour(layout::kTextColour);
  console::status_bar::Show(con, "Y updates " + startup + ", any other key skips it");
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
