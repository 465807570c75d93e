#include "exit/termination.h"

#include <new>
#include <utility>

namespace vorlindex::termination {

void Halt(int code) {
  throw Termination{static_cast<int16_t>(code), false};
}

void RunTimeError(int code) {
  throw Termination{static_cast<int16_t>(code), true};
}

int Run(Runtime& rt, const std::function<void()>& body) {
  Termination how;
  try {
    body();
  } catch (const Termination& t) {
    how = t;
  } catch (const std::bad_alloc&) {
    how = Termination{kHeapOverflow, true};  // a run-time error like any other
  }
  rt.EXITCODE = how.code;
  rt.ERRORADDR = how.error_addr;
  // Call exit procedures until none is left; a halt inside one starts the
  // sequence afresh with its own code, and that procedure is not resumed.
  while (rt.EXITPROC) {
    auto proc = std::exchange(rt.EXITPROC, nullptr);
    rt.INOUTRES = 0;  // else a pending result would swallow the handler's messages
    try {
      proc();
    } catch (const Termination& t) {
      rt.EXITCODE = t.code;
      rt.ERRORADDR = t.error_addr;
    }
  }
  return rt.EXITCODE & 0xFF;
}

}  // namespace vorlindex::termination
