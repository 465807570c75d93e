// Ctrl+Break: the interrupt key, and the signals that end the program the
// same way, only set this flag; the console acts on it at its next key read
// or screen write.
#pragma once

#include <csignal>

namespace vorlindex::console {

extern volatile std::sig_atomic_t g_break_requested;

inline void RequestBreak() {
  g_break_requested = 1;
}

}  // namespace vorlindex::console
