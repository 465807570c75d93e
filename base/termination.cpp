#include "base/termination.h"

#include <new>
#include <utility>

#include "base/dos_error.h"

namespace vorlindex::termination {

void Halt(int code) {
  throw Termination{static_cast<int16_t>(code), false};
}

void RunTimeError(int code) {
  throw Termination{static_cast<int16_t>(code), true};
}

int Run(State& state, const std::function<void()>& body,
        const std::function<void()>& before_exit_proc) {
  Termination how;  // a return: halt(0)
  state.unwound = false;
  try {
    body();
  } catch (const Termination& t) {
    how = t;
    state.unwound = true;
  } catch (const std::bad_alloc&) {
    how = Termination{dos_error::kHeapOverflow, true};  // a run-time error like any other
    state.unwound = true;
  }
  state.exit_code = how.code;
  state.run_time_error = how.run_time_error;
  // Call exit procedures until none is left; a halt inside one starts the
  // sequence afresh with its own code, and that procedure is not resumed. A
  // procedure that returns leaves the code as it is: after the normal end
  // that is the halt with 0 it would make.
  while (state.exit_proc) {
    auto proc = std::exchange(state.exit_proc, nullptr);
    if (before_exit_proc) before_exit_proc();
    try {
      proc();
    } catch (const Termination& t) {
      state.exit_code = t.code;
      state.run_time_error = t.run_time_error;
      state.unwound = true;
    }
  }
  return state.exit_code & 0xFF;
}

}  // namespace vorlindex::termination
