#include "install/prompt_block.h"

#include "base/termination.h"
#include "base/version.h"

namespace vorlindex::install {

std::string AutoexecBanner() {
  std::string banner = "echo ";
  banner += kNameAndVersion;
  banner += ", Installing new prompt..";
  return banner;
}

std::string PrmptBanner() {
  std::string banner = "Echo ";
  banner += kNameAndVersion;
  banner += ", Installing new prompt!";
  return banner;
}

void WritePromptBlock(DosFiles& files, TextFile& f, std::string_view banner,
                      const std::string& prompt_codes) {
  files.Write(f, "Echo off");
  files.WriteLn(f);
  files.IoCheck();
  files.Write(f, banner);
  files.WriteLn(f);
  files.IoCheck();
  files.Write(f, "Prompt ");
  files.Write(f, prompt_codes);
  files.Write(f, kPromptEndCode);
  files.WriteLn(f);
  files.IoCheck();
  files.Write(f, "Echo on");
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
  WritePromptBlock(files, file, PrmptBanner(), prompt_codes);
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
