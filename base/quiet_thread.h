// A thread of the program's that takes no signal meant for its main thread
// (a break, a resize, a suspend, a file grown past its limit): they all go
// there. A fault of its own (a bad access, an abort) still reaches it, so
// that the terminal is given back before the process dies.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

namespace vorlindex {

// Starts `body` on such a thread; throws std::system_error when no thread
// can be started.
template <typename Body>
std::thread StartQuietThread(Body&& body) {
  sigset_t all, before;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  struct Restore {
    sigset_t mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  return std::thread(std::forward<Body>(body));
}

// The errno of a thread that could not be started.
inline int ThreadStartError(const std::system_error& e) {
  return e.code().value() != 0 ? e.code().value() : EAGAIN;
}

}  // namespace vorlindex
