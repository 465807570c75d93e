#include "program/exit_handler.h"

#include "base/dos_error.h"

namespace vorlindex {
namespace {

// The error report: the whole screen cleared, "Error:" and the number in
// light red on black; "Error in path specification!" in light red where the
// cursor was.
constexpr int kErrorColour = 12;
constexpr int kErrorBackground = 0;

}  // namespace

void ExitHandler(console::Console& con, const termination::State& state) {
  con.IgnoreBreak();  // a second break cannot cut the report short
  con.TextColour(kErrorColour);
  if (state.exit_code == dos_error::kPathNotFound) {
    con.WriteLn("Error in path specification!");
    termination::Halt(1);  // a failure like any other, whatever the message
  }
  if (state.exit_code == 0) return;  // the normal end: nothing to show
  con.Window(1, 1, console::kCols, console::kRows);
  con.ClearScreen();  // in the background that was current when the handler began
  con.TextColour(kErrorColour);
  con.TextBackground(kErrorBackground);
  con.Write("Error:");
  con.WriteInt(state.exit_code);
  con.WriteLn();
  termination::Halt(1);
}

}  // namespace vorlindex
