#include "install/xit.h"

#include "compose/ucase.h"
#include "install/autoexec_update.h"
#include "install/prompt_block.h"
#include "install/text_file.h"

namespace vorlindex::install {

void XIT(console::Console& con, DosFiles& files, const std::string& PRO) {
  TextFile FIL;  // AUTOEXEC.BAT, then PRMPT.BAT
  UcaseSlots ucase;

  con.TEXTCOLOR(15);
  con.TEXTBACKGROUND(0);
  con.WINDOW(1, 1, 80, 22);
  con.CLRSCR();
  con.GOTOXY(27, 10);
  con.TEXTCOLOR(14);
  con.Write("Update ");
  con.TEXTCOLOR(11);
  con.Write("AUTOEXEC.BAT ");
  con.TEXTCOLOR(14);
  con.Write("file? ");
  con.TEXTCOLOR(15);
  std::string R(1, con.READKEY());
  ucase.INTEXT = R;
  UCASE(ucase, ucase.INTEXT);
  if (ucase.OUTTEXT == "Y") {
    AutoexecUpdate update(con, files, FIL, ucase);
    update.Run(PRO);
  }
  PrmptStep(con, files, FIL, PRO);
}

}  // namespace vorlindex::install
