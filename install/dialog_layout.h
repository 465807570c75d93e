// Where the dialogs after Q stand, and in which colours: rows and columns
// count from 1, colours are the sixteen text-mode colours. They draw in
// rows 1 to 22 only, so that the readable prompt on row 23 and the status
// bar stay in view until the program ends.
#pragma once

#include "console/console.h"

namespace vorlindex::install::layout {

inline constexpr int kDialogLeft = 1, kDialogTop = 1, kDialogRight = 80, kDialogBottom = 22;

// The output window of the dialogs and the closing message, its cursor at
// its top left.
inline void DialogWindow(console::Console& con) {
  con.Window(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom);
}

inline constexpr int kTextColour = 15;  // white: answers and explanations
inline constexpr int kBackground = 0;

// "Update AUTOEXEC.BAT file? " from column 27 of row 10, "AUTOEXEC.BAT" in
// light cyan, the rest in yellow.
inline constexpr int kQuitQuestionCol = 27, kQuitQuestionRow = 10;
inline constexpr int kQuestionColour = 14;
inline constexpr int kFileNameColour = 11;

// The drive dialog: three lines of explanation from row 1, the question in
// yellow on row 5 with the key echoed in light cyan after it, "Please
// wait..." on row 7. With --edit, row 4 names the mapped drives and row 6
// says why a key is refused.
inline constexpr int kDrivesRow = 4;
inline constexpr int kDriveQuestionRow = 5;
inline constexpr int kDriveKeyColour = 11;
inline constexpr int kDriveRefusedRow = 6;
inline constexpr int kDriveRefusedColour = 12;  // light red

// The closing message: a line end from row 18, in light green, then
// "File written:PRMPT.BAT!" in magenta.
inline constexpr int kClosingRow = 18;
inline constexpr int kClosingColour = 10;
inline constexpr int kWrittenColour = 5;

}  // namespace vorlindex::install::layout
