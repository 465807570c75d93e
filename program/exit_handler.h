// The program's exit procedure: at most one message, and the exit status,
// for the termination in progress.
#pragma once

#include "base/termination.h"
#include "console/console.h"

namespace vorlindex {

// Reads the exit code and always ends in a halt: 0 shows nothing, error 3
// its own message at the cursor, anything else "Error:" and the number on a
// cleared screen.
[[noreturn]] void ExitHandler(console::Console& con, const termination::State& state);

}  // namespace vorlindex
