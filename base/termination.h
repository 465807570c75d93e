// The termination sequence. The normal end is the body of Run() returning,
// which is a halt with 0; the other ways the program ends - a halt from deep
// inside, a run-time error raised by an I/O check, a break - unwind to Run().
// Either way Run() calls the installed exit procedure once and yields the
// process exit status.
#pragma once

#include <cstdint>
#include <functional>

namespace vorlindex::termination {

// Thrown to unwind the program to the termination sequence.
struct Termination {
  int16_t code = 0;
  bool run_time_error = false;  // set for a run-time error, clear after a halt
};

[[noreturn]] void Halt(int code);
[[noreturn]] void RunTimeError(int code);

// The run time's termination state.
struct State {
  int16_t exit_code = 0;
  bool run_time_error = false;  // the termination is a run-time error, not a halt
  std::function<void()> exit_proc;
  // The sequence was entered, or an exit procedure left, by unwinding (a
  // thrown halt, run-time error or exhausted memory); clear after the
  // normal end, which returns all the way.
  bool unwound = false;
};

// Runs body, then the termination sequence however body ended (a return is
// the normal end, a halt with 0): the exit
// procedures are called in turn, each after `before_exit_proc` (which clears
// the pending I/O result, so that a handler's messages are not swallowed).
// Returns the exit status: the low 8 bits of the exit code.
int Run(State& state, const std::function<void()>& body,
        const std::function<void()>& before_exit_proc = {});

}  // namespace vorlindex::termination
