// ERROR, the program's exit procedure: at most one message, and the exit
// status, for the termination in progress.
#pragma once

#include "console/console.h"
#include "exit/termination.h"

namespace vorlindex::termination {

// Reads rt.EXITCODE and always ends in a halt.
[[noreturn]] void ERROR(console::Console& con, const Runtime& rt);

}  // namespace vorlindex::termination
