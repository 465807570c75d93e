#include "console/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "console/tty_modes.h"

namespace vorlindex::console::signals {

namespace {

int g_wake_read = -1;
int g_wake_write = -1;
volatile std::sig_atomic_t g_break = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;

void OnSignal(int sig) {
  int saved_errno = errno;
  switch (sig) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
      g_break = 1;
      break;
    case SIGWINCH:
      g_resized = 1;
      break;
    case SIGTSTP:
      g_suspend = 1;
      break;
    case SIGCONT:
      g_continued = 1;
      break;
  }
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(g_wake_write, &byte, 1);
  errno = saved_errno;
}

constexpr std::array kHandledSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array kFatalSignals = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS};

// What each signal did before Install(), and whether Install() changed it.
struct Saved {
  struct sigaction action {};
  bool changed = false;
};
std::array<Saved, kHandledSignals.size()> g_handled_old{};
std::array<Saved, kFatalSignals.size()> g_fatal_old{};
Saved g_pipe_old;

termios g_fatal_termios{};
volatile std::sig_atomic_t g_fatal_restores_termios = 0;
volatile std::sig_atomic_t g_fatal_restores_screen = 0;

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (g_fatal_restores_screen) {
    [[maybe_unused]] ssize_t n =
        write(STDOUT_FILENO, kScreenModesOff.data(), kScreenModesOff.size());
  }
  if (g_fatal_restores_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_fatal_termios);
  // The signal goes back to what it did before, and does it: a fault comes
  // again when the faulting instruction is retried, anything else is raised
  // again and delivered once this handler returns.
  bool fault = sig == SIGILL || sig == SIGFPE || sig == SIGSEGV || sig == SIGBUS;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_fatal_old[i].action, nullptr);
  if (!fault || info == nullptr || info->si_code <= 0) raise(sig);
}

}  // namespace

bool Install(std::string* error) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = "cannot set up signal handling";
    return false;
  }
  g_wake_read = fds[0];
  g_wake_write = fds[1];
  g_break = 0;
  g_resized = 0;
  g_suspend = 0;
  g_continued = 0;

  // No SA_RESTART: a signal cuts a wait short.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    int sig = kHandledSignals[i];
    Saved& old = g_handled_old[i];
    sigaction(sig, nullptr, &old.action);
    // A suspend that the parent chose to ignore stays ignored.
    old.changed = !(sig == SIGTSTP && old.action.sa_handler == SIG_IGN);
    if (old.changed) sigaction(sig, &action, nullptr);
  }
  struct sigaction fatal {};
  fatal.sa_sigaction = OnFatalSignal;
  sigfillset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    Saved& old = g_fatal_old[i];
    sigaction(kFatalSignals[i], nullptr, &old.action);
    old.changed = old.action.sa_handler != SIG_IGN;
    if (old.changed) sigaction(kFatalSignals[i], &fatal, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &g_pipe_old.action);
  g_pipe_old.changed = true;
  return true;
}

void Restore() {
  // The break signals are held back while the dispositions go back, then
  // ignored for the rest of the process's life.
  sigset_t late, mask;
  sigemptyset(&late);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&late, sig);
  sigprocmask(SIG_BLOCK, &late, &mask);

  if (g_pipe_old.changed) sigaction(SIGPIPE, &g_pipe_old.action, nullptr);
  g_pipe_old.changed = false;
  for (std::size_t i = kFatalSignals.size(); i-- > 0;) {
    if (g_fatal_old[i].changed) sigaction(kFatalSignals[i], &g_fatal_old[i].action, nullptr);
    g_fatal_old[i].changed = false;
  }
  for (std::size_t i = kHandledSignals.size(); i-- > 0;) {
    if (g_handled_old[i].changed) sigaction(kHandledSignals[i], &g_handled_old[i].action, nullptr);
    g_handled_old[i].changed = false;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &ignore, nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);

  if (g_wake_read >= 0) close(g_wake_read);
  if (g_wake_write >= 0) close(g_wake_write);
  g_wake_read = g_wake_write = -1;
}

namespace {
bool Take(volatile std::sig_atomic_t& note) {
  bool b = note != 0;
  note = 0;
  return b;
}
}  // namespace

bool TakeBreak() {
  return Take(g_break);
}
bool BreakPending() {
  return g_break != 0;
}
bool TakeResize() {
  return Take(g_resized);
}
bool TakeSuspend() {
  return Take(g_suspend);
}
bool TakeResume() {
  return Take(g_continued);
}

int WakeFd() {
  return g_wake_read;
}

void Drain() {
  char drain[64];
  while (read(g_wake_read, drain, sizeof drain) > 0) {
  }
}

void ArmTermiosRestore(const termios& saved) {
  g_fatal_termios = saved;
  g_fatal_restores_termios = 1;
}
void DisarmTermiosRestore() {
  g_fatal_restores_termios = 0;
}
void ArmScreenRestore() {
  g_fatal_restores_screen = 1;
}
void DisarmScreenRestore() {
  g_fatal_restores_screen = 0;
}

}  // namespace vorlindex::console::signals
