#include "install/prompt_block.h"

#include "base/termination.h"

namespace vorlindex::install {

void WritePromptBlock(DosFiles& files, TextFile& f, block::Variant variant,
                      const std::string& prompt_codes) {
  files.Write(f, block::kEchoOff);
  files.WriteLn(f);
  files.IoCheck();
  files.Write(f, block::Banner(variant));
  files.WriteLn(f);
  files.IoCheck();
  files.Write(f, block::kPromptCommand);
  files.Write(f, prompt_codes);
  files.Write(f, block::kEndCode);
  files.WriteLn(f);
  files.IoCheck();
  files.Write(f, block::kEchoOn);
  files.WriteLn(f);
  files.IoCheck();
}

void PrmptStep(console::Console& con, DosFiles& files, TextFile& file,
               const std::string& prompt_codes, InstallSummary& summary) {
  con.Window(1, 1, 80, 22);
  con.ClearScreen();
  con.GotoXY(1, 18);
  con.TextColour(10);
  files.Assign(file, "PRMPT.BAT");
  files.Rewrite(file);
  files.IoCheck();
  WritePromptBlock(files, file, block::Variant::kPrmpt, prompt_codes);
  files.Close(file);
  files.IoCheck();
  summary.written.push_back({"PRMPT.BAT", files.HostPath("PRMPT.BAT")});
  con.WriteLn();
  files.IoCheck();
  con.TextColour(5);
  con.WriteLn("File written:PRMPT.BAT!");
  files.IoCheck();
  summary.finished = true;
  termination::Halt(0);
}

}  // namespace vorlindex::install
