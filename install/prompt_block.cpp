#include "install/prompt_block.h"

#include "console/status_bar.h"
#include "install/dialog_layout.h"

namespace vorlindex::install {

void WritePromptBlock(dosfs::CheckedFiles& files, dosfs::TextFile& f, block::Variant variant,
                      const std::string& prompt_codes) {
  for (const std::string& line : block::Lines(variant, prompt_codes)) {
    files.Write(f, line);
    files.WriteLn(f);
  }
}

void PrmptStep(console::Console& con, dosfs::DosFiles& files, dosfs::TextFile& file,
               const std::string& prompt_codes, InstallSummary& summary) {
  dosfs::CheckedFiles checked(files);
  layout::DialogWindow(con);
  con.ClearScreen();
  con.GotoXY(1, layout::kClosingRow);
  con.TextColour(layout::kClosingColour);
  console::status_bar::Show(con, "");  // no key is asked for any more
  files.Assign(file, "PRMPT.BAT");
  checked.Rewrite(file);
  WritePromptBlock(checked, file, block::Variant::kPrmpt, prompt_codes);
  checked.Close(file);
  summary.written.push_back({"PRMPT.BAT", files.HostPath("PRMPT.BAT")});
  con.WriteLn();
  files.IoCheck();
  con.TextColour(layout::kWrittenColour);
  con.WriteLn("File written:PRMPT.BAT!");
  files.IoCheck();
  summary.finished = true;  // the normal end: it returns to the termination sequence
}

}  // namespace vorlindex::install
