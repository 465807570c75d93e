#include "exit/exit_handler.h"

namespace vorlindex::termination {

void ERROR(console::Console& con, const Runtime& rt) {
  con.IgnoreBreak();  // a second break cannot cut the report short
  con.TEXTCOLOR(12);
  if (rt.EXITCODE == 3) {
    con.WriteLn("Error in path specification!");
    Halt(0);
  }
  if (rt.EXITCODE == 0) Halt(0);
  con.WINDOW(1, 1, 80, 25);
  con.CLRSCR();  // in the background that was current when the handler began
  con.TEXTCOLOR(12);
  con.TEXTBACKGROUND(0);
  con.Write("Error:");
  con.WriteInt(rt.EXITCODE);
  con.WriteLn();
  Halt(1);
}

}  // namespace vorlindex::termination
