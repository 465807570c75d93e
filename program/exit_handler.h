// The program's exit procedure: at most one message, and the exit status,
// for the termination in progress.
#pragma once

#include "base/termination.h"
#include "console/console.h"

namespace vorlindex {

// Reads the exit code and always ends in a halt: 0 shows nothing and halts
// with 0; error 3 shows its own message at the cursor, anything else
// "Error:" and the number on a cleared screen, and both halt with 1.
[[noreturn]] void ExitHandler(console::Console& con, const termination::State& state);

}  // namespace vorlindex
