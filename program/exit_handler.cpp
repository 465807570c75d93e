#include "program/exit_handler.h"

#include "base/dos_error.h"

namespace vorlindex {

void ExitHandler(console::Console& con, const termination::State& state) {
  con.IgnoreBreak();  // a second break cannot cut the report short
  con.TextColour(12);
  if (state.exit_code == dos_error::kPathNotFound) {
    con.WriteLn("Error in path specification!");
    termination::Halt(1);  // a failure like any other, whatever the message
  }
  if (state.exit_code == 0) termination::Halt(0);
  con.Window(1, 1, 80, 25);
  con.ClearScreen();  // in the background that was current when the handler began
  con.TextColour(12);
  con.TextBackground(0);
  con.Write("Error:");
  con.WriteInt(state.exit_code);
  con.WriteLn();
  termination::Halt(1);
}

}  // namespace vorlindex
