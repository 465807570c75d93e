#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "console/break_flag.h"

namespace vorlindex::console {

namespace {

using Clock = std::chrono::steady_clock;

// The self-pipe: every handled signal writes a byte to it, so a wait in
// poll() wakes up however the signal and the wait interleave.
int g_wake_read = -1;
int g_wake_write = -1;
volatile std::sig_atomic_t g_break_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;

void OnSignal(int sig) {
  int saved_errno = errno;
  switch (sig) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
      RequestBreak();
      g_break_signal = 1;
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

// Attributes reset, autowrap back on, cursor visible.
constexpr std::string_view kScreenModesOff = "\x1b[0m\x1b[?7h\x1b[?25h";

// Signals that end the program at once (a crash, an abort after an uncaught
// exception, a quit sent from outside): the terminal is given back first.
constexpr std::array kFatalSignals = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS};
std::array<struct sigaction, kFatalSignals.size()> g_fatal_old{};
// What there is to give back: set while the modes are on.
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
    if (kFatalSignals[i] == sig) sigaction(sig, &g_fatal_old[i], nullptr);
  if (!fault || info == nullptr || info->si_code <= 0) raise(sig);
}

// The keyboard settings while running.
termios RawMode(termios t) {
  // Input: no flow control, so Ctrl+S and Ctrl+Q arrive as keys; no CR/LF
  // translation; no break condition as an interrupt; 8-bit bytes.
  t.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | INPCK | ISTRIP);
  // Output is only ever our own escape sequences: sent as they are.
  t.c_oflag &= ~OPOST;
  t.c_cflag |= CS8;
  // No line editing and no echo: one key at a time, shown only as the
  // program draws it. No Ctrl+V literal-next either.
  t.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  // Signals stay on for the interrupt key only (Ctrl+C, the break key);
  // suspend and quit are keys like any other: Ctrl+Z 26 and Ctrl+\ 28.
  t.c_lflag |= ISIG;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  // read() returns as soon as one byte is there; waits are done by poll().
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Autowrap off (the bottom-right cell never scrolls), cursor visible.
constexpr std::string_view kScreenModesOn = "\x1b[?7l\x1b[?25h";

bool TerminalSize(int* cols, int* rows) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

// Waiting for output to drain can be cut short by a signal: tried again.
bool SetModes(const termios& t) {
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &t) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool LargeEnough(int cols, int rows) {
  return cols >= kCols && rows >= kRows;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string* error) {
  std::unique_ptr<Terminal> term(
      new Terminal(ColorModeFor(std::getenv("TERM"), std::getenv("COLORTERM"))));
  term->in_tty_ = isatty(STDIN_FILENO) == 1;
  // A terminal that understands no control sequences at all is written to
  // as a file is.
  const char* type = std::getenv("TERM");
  bool dumb = type != nullptr && std::string_view(type) == "dumb";
  term->out_tty_ = isatty(STDOUT_FILENO) == 1 && !dumb;
  int cols = 0, rows = 0;
  if (term->out_tty_ && TerminalSize(&cols, &rows) && !LargeEnough(cols, rows)) {
    *error = "terminal too small: 80x25 needed, this one is " + std::to_string(cols) + "x" +
             std::to_string(rows);
    return nullptr;
  }
  if (term->in_tty_ && tcgetattr(STDIN_FILENO, &term->saved_termios_) != 0) {
    *error = "cannot read the terminal settings";
    return nullptr;
  }
  if (!term->InstallSignals(error) || !term->EnterModes(error)) return nullptr;
  return term;
}

Terminal::~Terminal() {
  if (closed_) return;
  LeaveModes();
  for (auto it = process_undo_.rbegin(); it != process_undo_.rend(); ++it) (*it)();
}

bool Terminal::InstallSignals(std::string* error) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = "cannot set up signal handling";
    return false;
  }
  g_wake_read = fds[0];
  g_wake_write = fds[1];
  g_break_signal = 0;
  g_resized = 0;
  g_suspend = 0;
  g_continued = 0;
  process_undo_.push_back([] {
    close(g_wake_read);
    close(g_wake_write);
    g_wake_read = g_wake_write = -1;
  });

  // No SA_RESTART: a signal cuts a wait short.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  action.sa_flags = 0;
  for (int sig : kHandledSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A suspend that the parent chose to ignore stays ignored.
    if (sig == SIGTSTP && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
    process_undo_.push_back([sig, old] { sigaction(sig, &old, nullptr); });
  }
  struct sigaction fatal {};
  fatal.sa_sigaction = OnFatalSignal;
  sigfillset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    int sig = kFatalSignals[i];
    sigaction(sig, nullptr, &g_fatal_old[i]);
    if (g_fatal_old[i].sa_handler == SIG_IGN) continue;
    sigaction(sig, &fatal, nullptr);
    process_undo_.push_back([sig, i] { sigaction(sig, &g_fatal_old[i], nullptr); });
  }
  // A closed output shows up as EPIPE from write(), not as a fatal signal.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {};
  sigaction(SIGPIPE, &ignore, &old_pipe);
  process_undo_.push_back([old_pipe] { sigaction(SIGPIPE, &old_pipe, nullptr); });
  return true;
}

bool Terminal::EnterModes(std::string* error) {
  if (in_tty_) {
    termios raw = RawMode(saved_termios_);
    if (!SetModes(raw)) {
      if (error) *error = "cannot set up the terminal";
      return false;
    }
    g_fatal_termios = saved_termios_;
    g_fatal_restores_termios = 1;
    mode_undo_.push_back([this] {
      g_fatal_restores_termios = 0;
      SetModes(saved_termios_);
    });
  }
  if (out_tty_) {
    out_ += kScreenModesOn;
    Flush();
    g_fatal_restores_screen = 1;
    mode_undo_.push_back([this] {
      g_fatal_restores_screen = 0;
      out_ += kScreenModesOff;
      Flush();
    });
    renderer_.Invalidate();
  }
  return true;
}

void Terminal::LeaveModes() {
  for (auto it = mode_undo_.rbegin(); it != mode_undo_.rend(); ++it) (*it)();
  mode_undo_.clear();
}

void Terminal::HandleEvents() {
  if (g_suspend) {
    g_suspend = 0;
    Suspend();
  }
  if (g_continued) {
    g_continued = 0;
    Resume();
  }
  if (g_resized) {
    g_resized = 0;
    Redraw();
  }
}

void Terminal::Suspend() {
  LeaveModes();
  // SIGSTOP rather than SIGTSTP again: it stops a process group that has no
  // parent shell in its session as well, where a SIGTSTP would be dropped.
  raise(SIGSTOP);
  // Running again: SIGCONT has come (its handler flagged the resume).
  Resume();
}

void Terminal::Resume() {
  g_continued = 0;
  // Whatever the shell did to the terminal meanwhile, it is ours again.
  // The undo steps pushed again are the same as those already there.
  mode_undo_.clear();
  EnterModes(nullptr);
  Redraw();
}

void Terminal::Redraw() {
  if (!out_tty_ || output_gone_) return;
  int cols = kCols, rows = kRows;
  TerminalSize(&cols, &rows);
  too_small_ = !LargeEnough(cols, rows);
  renderer_.Invalidate();
  if (too_small_)
    out_ += SizeNotice(cols, rows);
  else if (shown_)
    out_ += renderer_.Render(*shown_);
  Flush();
}

void Terminal::ReadInput() {
  char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    held_deadline_ = Clock::now() + std::chrono::milliseconds(KeyDecoder::kEscapeTimeoutMs);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input, or a terminal that hung up (EIO): what is held is all.
    decoder_.Timeout();
    input_ended_ = true;
  }
}

std::optional<uint8_t> Terminal::WaitKey() {
  for (;;) {
    HandleEvents();
    // Keys typed while the window is too small wait for it to grow.
    if (!too_small_ || input_ended_)
      if (auto key = decoder_.Pop()) return key;
    if (g_break_signal) {
      g_break_signal = 0;
      return std::nullopt;
    }
    if (input_ended_) {
      RequestBreak();
      return std::nullopt;
    }
    Flush();
    std::array<pollfd, 2> fds = {pollfd{g_wake_read, POLLIN, 0}, pollfd{STDIN_FILENO, POLLIN, 0}};
    // A held sequence waits for its next byte counting from the last byte
    // read, not from this wait: signals that wake it do not extend it.
    int timeout = -1;
    if (decoder_.Holding()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(held_deadline_ - Clock::now());
      if (left.count() <= 0) {
        decoder_.Timeout();
        continue;
      }
      timeout = static_cast<int>(left.count());
    }
    int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      input_ended_ = true;  // cannot wait for input at all
      continue;
    }
    if (ready == 0) {
      decoder_.Timeout();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (read(g_wake_read, drain, sizeof drain) > 0) {
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ReadInput();
  }
}

void Terminal::Discard() {
  // What the terminal has buffered is typed ahead as well; a script's input
  // is not (it is the rest of the script).
  if (in_tty_) tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.DiscardKeys();
}

void Terminal::Present(const Screen& screen) {
  if (!out_tty_) return;
  shown_ = screen;
  HandleEvents();  // a resize since the last wait changes what can be shown
  if (too_small_ || output_gone_) return;
  out_ += renderer_.Render(screen);
  Flush();
}

void Terminal::Close(const Screen& final_screen) {
  if (closed_) return;
  if (out_tty_ && too_small_) {
    // Shown as far as the terminal reaches, not left behind the notice.
    too_small_ = false;
    renderer_.Invalidate();
  }
  Present(final_screen);
  LeaveModes();
  // Before the signal dispositions go back: a closed pipe must not kill us.
  if (!out_tty_) WriteAll(PlainText(final_screen));
  // The run is over: a late break or a second hangup (the kernel's and the
  // shell's forwarded one) has nothing left to end, and must not turn the
  // exit status into a death by signal. Held back while the dispositions
  // go back, then ignored.
  sigset_t late, mask;
  sigemptyset(&late);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&late, sig);
  sigprocmask(SIG_BLOCK, &late, &mask);
  for (auto it = process_undo_.rbegin(); it != process_undo_.rend(); ++it) (*it)();
  process_undo_.clear();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &ignore, nullptr);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  closed_ = true;
}

void Terminal::Flush() {
  if (out_.empty()) return;
  if (out_tty_ && !output_gone_) WriteAll(out_);
  out_.clear();
}

void Terminal::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !output_gone_) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      int ready = poll(&out, 1, 1000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) output_gone_ = true;
    } else {
      // EIO after a hangup, EPIPE from a closed pipe: nobody is reading.
      output_gone_ = true;
    }
  }
}

}  // namespace vorlindex::console
