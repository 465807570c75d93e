// The program's exit procedure: at most one message, and the exit status,
// for the termination in progress.
#pragma once

#include "base/termination.h"
#include "console/console.h"

namespace vorlindex {

// Reads the exit code: 0 shows nothing and returns, which leaves the
// sequence as a halt with 0 would (the code is 0, and no run-time error is
// set with it); error 3 shows its own message at the cursor, anything else
// "Error:" and the number on a cleared screen, and both halt with 1.
void ExitHandler(console::Console& con, const termination::State& state);

}  // namespace vorlindex
