#include "install/prompt_block.h"

#include "exit/termination.h"

namespace vorlindex::install {

void WritePromptBlock(DosFiles& files, TextFile& f, std::string_view banner,
                      const std::string& PRO) {
  files.Write(f, "Echo off");
  files.WriteLn(f);
  files.IOCheck();
  files.Write(f, banner);
  files.WriteLn(f);
  files.IOCheck();
  files.Write(f, "Prompt ");
  files.Write(f, PRO);
  files.Write(f, "$e[0;1m");
  files.WriteLn(f);
  files.IOCheck();
  files.Write(f, "Echo on");
  files.WriteLn(f);
  files.IOCheck();
}

void PrmptStep(console::Console& con, DosFiles& files, TextFile& FIL, const std::string& PRO) {
  con.WINDOW(1, 1, 80, 22);
  con.CLRSCR();
  con.GOTOXY(1, 18);
  con.TEXTCOLOR(10);
  files.Assign(FIL, "PRMPT.BAT");
  files.Rewrite(FIL);
  files.IOCheck();
  WritePromptBlock(files, FIL, kPrmptBanner, PRO);
  files.Close(FIL);
  files.IOCheck();
  con.WriteLn();
  files.IOCheck();
  con.TEXTCOLOR(5);
  con.WriteLn("File written:PRMPT.BAT!");
  files.IOCheck();
  termination::Halt(0);
}

}  // namespace vorlindex::install
