// The termination sequence. Every way the program ends - a halt, a run-time
// error raised by an I/O check, a break - unwinds to Run(), which calls the
// installed exit procedure once and yields the process exit status.
#pragma once

#include <cstdint>
#include <functional>

namespace vorlindex::termination {

// Thrown to unwind the program to the termination sequence.
struct Termination {
  int16_t code = 0;
  bool error_addr = false;  // set for a run-time error, clear after a halt
};

// The run-time error for memory that could not be had.
inline constexpr int16_t kHeapOverflow = 203;

[[noreturn]] void Halt(int code);
[[noreturn]] void RunTimeError(int code);

// The run time's termination state and the pending I/O result.
struct Runtime {
  int16_t EXITCODE = 0;
  bool ERRORADDR = false;
  std::function<void()> EXITPROC;
  int16_t INOUTRES = 0;

  // The I/O check: a pending result ends the program as a run-time error.
  void IOCheck() const {
    if (INOUTRES != 0) RunTimeError(INOUTRES);
  }
};

// Runs body, then the termination sequence however body ended. Returns the
// exit status: the low 8 bits of EXITCODE.
int Run(Runtime& rt, const std::function<void()>& body);

}  // namespace vorlindex::termination
