// Process-wide signal handling for the terminal backend. Handlers only note
// what came and wake the wait in poll() through a self-pipe; the backend
// looks at the notes in its own time.
//
// - SIGINT (the interrupt key, Ctrl+C), SIGTERM and SIGHUP: a break.
// - SIGWINCH: a resize. SIGTSTP from outside: a suspend. SIGCONT: a resume.
// - Every other signal whose default action ends the process (a crash, an
//   abort, SIGQUIT, SIGUSR1/2, the timers, the CPU limit, the real-time
//   signals, ...): the terminal modes that are armed are given back first,
//   then the signal does what it did before. The handler runs on a stack of
//   its own, so a stack overflow gives the terminal back too.
// - A signal that the parent left ignored stays ignored (nohup's SIGHUP, a
//   background job's SIGINT and SIGQUIT), but for SIGWINCH and SIGCONT.
// - SIGPIPE is ignored: a closed output shows up as EPIPE.
#pragma once

#include <termios.h>

#include <string>

namespace vorlindex::console::signals {

// Installs the handlers; false (and *error set) when that cannot be done.
bool Install(std::string* error);
// Gives back every disposition Install() changed, and closes the pipe. A
// break signal that comes later is ignored: the run is over, and a late
// break or a second hangup must not turn the exit status into a death by
// signal.
void Restore();

// The notes; each look clears its own.
bool TakeBreak();
// Whether a break is noted, without clearing it.
bool BreakPending();
bool TakeResize();
// A suspend is undone by a resume that comes before it is taken.
bool TakeSuspend();
bool TakeResume();
// Whether a resume is noted, without clearing it.
bool ResumeNoted();

// The read end of the self-pipe, to wait on; Drain() empties it.
int WakeFd();
void Drain();

// What a fatal signal gives back before the process dies: the keyboard
// settings, and the screen modes (attributes, autowrap, cursor). Armed while
// the modes are on.
void ArmTermiosRestore(const termios& saved);
void DisarmTermiosRestore();
// The screen modes go to screen_fd.
void ArmScreenRestore(int screen_fd);
void DisarmScreenRestore();

}  // namespace vorlindex::console::signals
