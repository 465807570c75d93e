#include "console/signals.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "console/tty_modes.h"

namespace vorlindex::console::signals {

namespace {

int g_wake_read = -1;
int g_wake_write = -1;
// The notes. A look takes a note and clears it in one atomic exchange: a
// signal that came between a separate read and clear would be lost, a break
// among them, and leave the program waiting for a key with the break unseen.
using Note = std::atomic<int>;
static_assert(Note::is_always_lock_free, "the signal handler sets the notes");
Note g_break{0};
Note g_resized{0};
Note g_suspend{0};
Note g_continued{0};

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
      // A suspend not yet acted on is undone: the run goes on.
      g_suspend = 0;
      g_continued = 1;
      break;
  }
  char byte = 0;
  [[maybe_unused]] ssize_t n = write(g_wake_write, &byte, 1);
  errno = saved_errno;
}

constexpr std::array kHandledSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

// Whether a signal that the parent left ignored stays ignored: a break or a
// suspend it did not want (nohup's hangup, a background job's interrupt) is
// not ours to act on. A resize and a resume are noted whatever it left: by
// default they do nothing, so noting them changes nothing it asked for.
bool KeepsParentsIgnore(int sig) {
  return sig != SIGWINCH && sig != SIGCONT;
}

// Every signal whose default action ends the process, other than the
// breaks: faults, an abort, SIGQUIT, limits, timers, the signals left to
// applications and the real-time ones. (SIGXFSZ comes ignored: a file-size
// limit shows as a short write.)
constexpr std::array kFatalSignals = {
    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGSEGV, SIGUSR1, SIGUSR2,
    SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,
};
// Whether sig is one of those.
bool IsFatal(int sig) {
  for (int fatal : kFatalSignals)
    if (fatal == sig) return true;
  return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

// What each signal did before Install(), and whether Install() changed it,
// by signal number.
struct Saved {
  struct sigaction action {};
  bool changed = false;
};
std::array<Saved, NSIG> g_old{};

// The stack the fatal handler runs on, so that a stack overflow can still
// give the terminal back; and the one that was there before.
void* g_alt_stack = nullptr;
std::size_t g_alt_stack_size = 0;
stack_t g_old_alt_stack{};
bool g_alt_stack_set = false;

// What the fatal handler gives back. The termios copy is complete before its
// flag says so: a signal fence keeps the compiler from moving the stores
// across each other, as the handler runs on this thread.
termios g_fatal_termios{};
volatile std::sig_atomic_t g_fatal_restores_termios = 0;
volatile std::sig_atomic_t g_fatal_restores_screen = 0;
volatile std::sig_atomic_t g_fatal_screen_fd = -1;

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (g_fatal_restores_screen) {
    [[maybe_unused]] ssize_t n =
        write(g_fatal_screen_fd, kScreenModesOff.data(), kScreenModesOff.size());
  }
  if (g_fatal_restores_termios) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_fatal_termios);
  }
  // The signal goes back to what it did before, and does it: a fault comes
  // again when the faulting instruction is retried, anything else (a trap
  // included, which the retried instruction would not repeat) is raised
  // again and delivered once this handler returns.
  sigaction(sig, &g_old[sig].action, nullptr);
  bool fault = sig == SIGILL || sig == SIGFPE || sig == SIGSEGV || sig == SIGBUS;
  if (!fault || info == nullptr || info->si_code <= 0) raise(sig);
}

void SetAltStack() {
  long wanted = sysconf(_SC_SIGSTKSZ);
  g_alt_stack_size = std::max<std::size_t>(64 * 1024, wanted > 0 ? 4 * wanted : 0);
  void* stack = mmap(nullptr, g_alt_stack_size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return;  // the handler runs on the normal stack
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = g_alt_stack_size;
  if (sigaltstack(&ss, &g_old_alt_stack) != 0) {
    munmap(stack, g_alt_stack_size);
    return;
  }
  g_alt_stack = stack;
  g_alt_stack_set = true;
}

void RestoreAltStack() {
  if (!g_alt_stack_set) return;
  sigaltstack(&g_old_alt_stack, nullptr);
  munmap(g_alt_stack, g_alt_stack_size);
  g_alt_stack = nullptr;
  g_alt_stack_set = false;
}

// Changes sig's action unless the parent left it ignored; the old one is
// kept to give back.
void Catch(int sig, const struct sigaction& action, bool keep_ignored) {
  Saved& old = g_old[sig];
  if (sigaction(sig, nullptr, &old.action) != 0) return;
  old.changed = !(keep_ignored && old.action.sa_handler == SIG_IGN);
  if (old.changed) old.changed = sigaction(sig, &action, nullptr) == 0;
}

void GiveBack(int sig) {
  if (g_old[sig].changed) sigaction(sig, &g_old[sig].action, nullptr);
  g_old[sig].changed = false;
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
  for (int sig : kHandledSignals) Catch(sig, action, KeepsParentsIgnore(sig));

  SetAltStack();
  struct sigaction fatal {};
  fatal.sa_sigaction = OnFatalSignal;
  sigfillset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int sig = 1; sig < NSIG; ++sig)
    if (IsFatal(sig)) Catch(sig, fatal, true);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  Catch(SIGPIPE, ignore, false);
  return true;
}

void Restore() {
  // The break signals are held back while the dispositions go back, then
  // ignored for the rest of the process's life.
  sigset_t late, mask;
  sigemptyset(&late);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&late, sig);
  sigprocmask(SIG_BLOCK, &late, &mask);

  GiveBack(SIGPIPE);
  for (int sig = NSIG - 1; sig >= 1; --sig)
    if (IsFatal(sig)) GiveBack(sig);
  RestoreAltStack();
  for (std::size_t i = kHandledSignals.size(); i-- > 0;) GiveBack(kHandledSignals[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &ignore, nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);

  if (g_wake_read >= 0) close(g_wake_read);
  if (g_wake_write >= 0) close(g_wake_write);
  g_wake_read = g_wake_write = -1;
}

namespace {
bool Take(Note& note) {
  return note.exchange(0) != 0;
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
bool ResumeNoted() {
  return g_continued.load() != 0;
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
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_fatal_restores_termios = 1;
}
void DisarmTermiosRestore() {
  g_fatal_restores_termios = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}
void ArmScreenRestore(int screen_fd) {
  g_fatal_screen_fd = screen_fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_fatal_restores_screen = 1;
}
void DisarmScreenRestore() {
  g_fatal_restores_screen = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace vorlindex::console::signals
