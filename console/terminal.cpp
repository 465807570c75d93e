#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/signals.h"

namespace vorlindex::console {

namespace {

using Clock = std::chrono::steady_clock;

bool TerminalSize(int fd, int* cols, int* rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *cols = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

bool LargeEnough(int cols, int rows) {
  return cols >= kCols && rows >= kRows;
}

// How often a frame held back for a busy line looks whether the line has
// sent what went before: at 9600 baud about 10 bytes.
constexpr int kHeldFrameLookMs = 10;

// How long a window asked to grow is waited for: a terminal that honours
// the request resizes at once; one that ignores it never answers.
constexpr auto kGrowWait = std::chrono::seconds(1);

// Asks a window smaller than the screen to grow to it (xterm's window
// operation, which VTE and others honour too), neither dimension shrunk,
// and waits a moment for the resize that answers, told by SIGWINCH (held
// back meanwhile, and taken here). False when it is still too small.
bool AskToGrow(int fd, int* cols, int* rows) {
  sigset_t winch, old;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  if (pthread_sigmask(SIG_BLOCK, &winch, &old) != 0) return false;
  const std::string ask = "\x1b[8;" + std::to_string(std::max(*rows, kRows)) + ";" +
                          std::to_string(std::max(*cols, kCols)) + "t";
  bool sent = true;
  for (std::string_view left = ask; sent && !left.empty();) {
    ssize_t n = write(fd, left.data(), left.size());
    if (n > 0)
      left.remove_prefix(static_cast<std::size_t>(n));
    else if (n < 0 && errno != EINTR)
      sent = false;
  }
  const auto until = Clock::now() + kGrowWait;
  // The size is looked at after each resize signal and once more at the
  // end: a resize that came before the signal was held back has no signal.
  while (sent && TerminalSize(fd, cols, rows) && !LargeEnough(*cols, *rows)) {
    const auto left = std::chrono::ceil<std::chrono::nanoseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    const timespec wait{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    if (sigtimedwait(&winch, nullptr, &wait) < 0 && errno == EAGAIN) {
      TerminalSize(fd, cols, rows);
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return LargeEnough(*cols, *rows);
}

// The first column of the screen's last row, then a line feed there. The
// attributes go first: a line that scrolls in takes the colours set, and
// would leave a bar of DOS black across the terminal under the screen.
static_assert(kRows == 25);
constexpr std::string_view kBelowTheScreen = "\x1b[0m\x1b[25;1H\r\n";

// Where the cursor goes at the end: the line below the last row that shows
// anything (a glyph, or a background other than black), so that a screen
// cleared down to one line, as after an error, keeps that line in view
// rather than scrolling it away; below the whole screen otherwise.
std::string BelowWhatIsShown(const Screen& screen) {
  int last = kRows;
  const auto shows = [&](int row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.At(col, row);
      if (cell.ch != ' ' || Background(cell.attr) != 0) return true;
    }
    return false;
  };
  while (last > 1 && !shows(last)) --last;
  if (last == kRows) return std::string(kBelowTheScreen);
  return "\x1b[0m\x1b[" + std::to_string(last + 1) + ";1H";
}

// Ctrl+C, the interrupt key, as a terminal sends it.
constexpr char kInterruptKey = '\x03';
// How many decoded keys a look for a break reads ahead at most.
constexpr std::size_t kLookAheadKeys = 4096;

// The terminal that stdin is, opened for drawing on when stdout is not a
// terminal; -1 when stdin is not the controlling terminal (then /dev/tty
// would be another one) or it cannot be opened.
int OpenKeyboardTerminal() {
  if (tcgetsid(STDIN_FILENO) != getsid(0)) return -1;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (isatty(fd) == 1) return fd;
  close(fd);
  return -1;
}

}  // namespace

Terminal::Terminal(ColourMode mode, const TerminalSetup& setup, bool in_tty, int screen_fd,
                   int text_fd)
    : in_tty_(in_tty),
      out_tty_(screen_fd >= 0),
      modes_(in_tty, out_tty_, screen_fd,
             [this](std::string_view bytes) { WriteAll(screen_, bytes); }),
      codeset_(DecoderForCodeset(setup.codeset.c_str())),
      decoder_(*codeset_),
      renderer_(mode, setup.glyphs),
      output_queued_(setup.output_queued) {
  if (!output_queued_)
    output_queued_ = [](int fd) {
      int queued = 0;
      return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
    };
  screen_.fd = screen_fd;
  text_.fd = text_fd;
  decoder_.KeepCtrlArrows(setup.ctrl_arrows);
}

std::unique_ptr<Terminal> Terminal::Open(std::string* error, const TerminalSetup& setup) {
  const char* type = std::getenv("TERM");
  // A terminal that understands no control sequences at all is written to
  // as a file is.
  bool dumb = type != nullptr && std::string_view(type) == "dumb";
  bool in_tty = isatty(STDIN_FILENO) == 1;
  bool out_tty = isatty(STDOUT_FILENO) == 1;
  // Standard output redirected while the user types at a terminal: the
  // screen is drawn on that terminal, and the final screen still goes to
  // standard output as text.
  int screen_fd = -1;
  if (!dumb && out_tty) screen_fd = STDOUT_FILENO;
  if (!dumb && !out_tty && in_tty) screen_fd = OpenKeyboardTerminal();
  std::unique_ptr<Terminal> term(new Terminal(ColourModeFor(type, std::getenv("COLORTERM")), setup,
                                              in_tty, screen_fd,
                                              screen_fd == STDOUT_FILENO ? -1 : STDOUT_FILENO));
  term->own_screen_fd_ = screen_fd >= 0 && screen_fd != STDOUT_FILENO;
  term->black_erase_ = ClearPaintsBackground(type);
  int cols = 0, rows = 0;
  if (term->out_tty_ && TerminalSize(screen_fd, &cols, &rows) && !LargeEnough(cols, rows) &&
      !AskToGrow(screen_fd, &cols, &rows)) {
    *error = "terminal too small: 80x25 needed, this one is " + std::to_string(cols) + "x" +
             std::to_string(rows) +
             " and did not grow when asked; for 25 rows: xterm -geometry 80x25, "
             "gnome-terminal --geometry=80x25, or a window "
             "dragged taller; in tmux, whose status line takes a row: tmux set status off";
    return nullptr;
  }
  term->SetBlackErase(cols, rows);
  if (!term->modes_.Save()) {
    *error = "cannot read the terminal settings";
    return nullptr;
  }
  if (!signals::Install(error)) return nullptr;
  term->signals_installed_ = true;
  if (!term->modes_.Enter()) {
    *error = "cannot set up the terminal";
    return nullptr;
  }
  term->renderer_.Invalidate();
  return term;
}

void Terminal::SetBlackErase(int cols, int rows) {
  using Erase = Renderer::BlackErase;
  if (!black_erase_)
    renderer_.SetBlackErase(Erase::kCellByCell);
  else if (cols == kCols && rows == kRows)
    renderer_.SetBlackErase(Erase::kWholeTerminal);
  else
    renderer_.SetBlackErase(Erase::kScreenRows);
}

Terminal::~Terminal() {
  if (!closed_) Restore();
  if (own_screen_fd_) close(screen_.fd);
}

void Terminal::Restore() {
  modes_.Leave();
  if (signals_installed_) signals::Restore();
  signals_installed_ = false;
}

void Terminal::HandleEvents() {
  if (signals::TakeSuspend()) Suspend();
  if (signals::TakeResume()) Resume();
  if (signals::TakeResize()) Redraw();
}

void Terminal::Suspend() {
  // A resume noted before this suspend is an old one.
  signals::TakeResume();
  // As at the end: the shell's "Stopped" line and prompt come below the
  // screen, in the terminal's own colours.
  Flush();
  if (out_tty_) WriteAll(screen_, kBelowTheScreen);
  modes_.Leave();
  // A SIGCONT that came meanwhile, right after the SIGTSTP, has undone it:
  // stopping now would wait for a resume that has been and gone.
  // SIGSTOP rather than SIGTSTP again: it stops a process group that has no
  // parent shell in its session as well, where a SIGTSTP would be dropped.
  if (!signals::ResumeNoted()) raise(SIGSTOP);
  // Running again: SIGCONT has come (its handler flagged the resume).
  Resume();
}

void Terminal::Resume() {
  signals::TakeResume();
  modes_.Enter();
  Redraw();
}

void Terminal::Redraw() {
  if (!out_tty_ || screen_.gone) return;
  int cols = kCols, rows = kRows;
  TerminalSize(screen_.fd, &cols, &rows);
  too_small_ = !LargeEnough(cols, rows);
  SetBlackErase(cols, rows);
  renderer_.Invalidate();
  if (too_small_)
    out_ += SizeNotice(cols, rows);
  else if (shown_)
    out_ += renderer_.Render(*shown_);
  held_ = held_ && too_small_;
  Flush();
}

void Terminal::ReadInput(short revents) {
  char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    std::string_view bytes(buf, static_cast<std::size_t>(n));
    if (!in_tty_) {
      // Keys from a pipe are what a terminal would send, and a terminal
      // turns the interrupt key into a break, never into a key.
      std::size_t kept = 0;
      for (char c : bytes) {
        if (c == kInterruptKey)
          input_break_ = true;
        else
          buf[kept++] = c;
      }
      bytes = bytes.substr(0, kept);
    }
    decoder_.Feed(bytes);
    held_deadline_ = Clock::now() + std::chrono::milliseconds(KeyDecoder::kEscapeTimeoutMs);
  } else if (n == 0 && in_tty_ && !(revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // The keyboard's read does not wait (see the raw mode): nothing there,
    // as after the interrupt key's flush, is no end.
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input, or a terminal that hung up (EIO): what is held is all.
    decoder_.Timeout();
    input_ended_ = true;
  }
}

KeyEvent Terminal::WaitKey() {
  for (;;) {
    HandleEvents();
    // Keys typed while the window is too small wait for it to grow.
    if (!too_small_ || input_ended_)
      if (auto key = decoder_.Pop()) return {KeyEvent::Kind::kKey, *key};
    if (TakeBreak()) return {KeyEvent::Kind::kBreak};
    // Looking for a piped break may have read more keys, or the end of the
    // input that settles a held Esc: they come before the end, and must
    // not wait for more input that may never come.
    if (!too_small_ || input_ended_)
      if (auto key = decoder_.Pop()) return {KeyEvent::Kind::kKey, *key};
    if (input_ended_) return {KeyEvent::Kind::kEndOfInput};
    Flush();
    std::array<pollfd, 2> fds = {pollfd{signals::WakeFd(), POLLIN, 0},
                                 pollfd{STDIN_FILENO, POLLIN, 0}};
    // A frame held back for a busy line is drawn once the line has sent
    // what went before; until then the wait looks again every few
    // milliseconds (a key typed meanwhile comes first).
    if (held_ && output_queued_(screen_.fd) <= 0) DrawHeld();
    // A held sequence waits for its next byte counting from the last byte
    // read, not from this wait: signals that wake it do not extend it.
    int timeout = held_ ? kHeldFrameLookMs : -1;
    if (decoder_.Holding()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(held_deadline_ - Clock::now());
      if (left.count() <= 0) {
        decoder_.Timeout();
        continue;
      }
      timeout = timeout < 0 ? static_cast<int>(left.count())
                            : std::min(timeout, static_cast<int>(left.count()));
    }
    int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      input_ended_ = true;  // cannot wait for input at all
      continue;
    }
    if (ready == 0) continue;  // a held sequence's time is looked at above
    if (fds[0].revents & POLLIN) signals::Drain();
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ReadInput(fds[1].revents);
  }
}

bool Terminal::TakeBreak() {
  // Keys from a pipe: its interrupt byte is looked for without waiting, as
  // the terminal's interrupt key is seen at any time, but not beyond what
  // is bounded to hold (a long script's later keys wait in the pipe).
  if (!in_tty_ && !input_ended_ && !input_break_ && decoder_.QueuedKeys() < kLookAheadKeys) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) ReadInput(in.revents);
  }
  const bool from_input = std::exchange(input_break_, false);
  return signals::TakeBreak() || from_input;
}

void Terminal::Discard() {
  // What the terminal has buffered is typed ahead as well; a script's input
  // is not (it is the rest of the script).
  if (in_tty_) tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.DiscardKeys();
}

void Terminal::Present(const Screen& screen) {
  if (!out_tty_) return;
  pacer_.Shown();
  shown_ = screen;
  HandleEvents();  // a resize since the last wait changes what can be shown
  if (too_small_ || screen_.gone) return;
  // A slow line (a serial console) still sending what went before: this
  // frame waits, and a later one may take its place, so that the screen
  // settles as soon as its net change allows.
  held_ = output_queued_(screen_.fd) > 0;
  if (held_) return;
  out_ += renderer_.Render(screen);
  Flush();
}

void Terminal::DrawHeld() {
  if (!held_ || !shown_) return;
  held_ = false;
  if (too_small_ || screen_.gone) return;
  out_ += renderer_.Render(*shown_);
  Flush();
}

void Terminal::Refresh(const Screen& screen) {
  if (out_tty_ && pacer_.Due()) Present(screen);
}

bool Terminal::Close(const Screen& final_screen, std::string* error, std::string_view last_line) {
  if (closed_) return true;
  if (out_tty_ && too_small_) {
    // Shown as far as the terminal reaches, not left behind the notice.
    too_small_ = false;
    renderer_.Invalidate();
  }
  Present(final_screen);
  DrawHeld();  // the last screen is drawn, however busy the line
  // The cursor to the line below what the screen shows, scrolling the
  // terminal by one line if that is below its last row: whatever comes next
  // (an error line, the shell's prompt) starts there and leaves the final
  // screen whole.
  if (out_tty_) WriteAll(screen_, BelowWhatIsShown(final_screen));
  modes_.Leave();
  if (out_tty_ && !last_line.empty()) WriteAll(screen_, std::string(last_line) + "\r\n");
  // Before the signal dispositions go back: a closed pipe must not kill us.
  if (text_.fd >= 0) {
    std::string text = PlainText(final_screen, renderer_.glyphs());
    if (!last_line.empty()) text.append(last_line).append("\n");
    WriteAll(text_, text);
  }
  Restore();
  closed_ = true;
  for (const Sink* sink : {&screen_, &text_}) {
    if (sink->gone) {
      *error = "cannot write the screen: " + sink->lost;
      return false;
    }
  }
  return true;
}

void Terminal::Flush() {
  if (out_.empty()) return;
  if (out_tty_) WriteAll(screen_, out_);
  out_.clear();
}

void Terminal::WriteAll(Sink& sink, std::string_view bytes) {
  std::size_t done = 0;
  bool hung_up = false;
  while (done < bytes.size() && !sink.gone) {
    ssize_t n = write(sink.fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking stdout whose reader is behind: it is waited for.
      if (hung_up)
        LoseOutput(sink, std::strerror(EIO));
      else
        WaitForRoom(sink, &hung_up);
    } else {
      // EIO after a hangup, EPIPE from a closed pipe, ENOSPC from a full
      // disk: nothing more can be written.
      LoseOutput(sink, std::strerror(n < 0 ? errno : ENOSPC));
    }
  }
}

void Terminal::WaitForRoom(Sink& sink, bool* hung_up) {
  for (;;) {
    // A break that came before the wait is not missed: its byte is in the
    // pipe until drained, and the flag is looked at after the drain.
    std::array<pollfd, 2> fds = {pollfd{sink.fd, POLLOUT, 0}, pollfd{signals::WakeFd(), POLLIN, 0}};
    int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno != EINTR) return LoseOutput(sink, std::strerror(errno));
    if (ready > 0 && (fds[1].revents & POLLIN)) signals::Drain();
    // The break stays noted for the console to act on.
    if (signals::BreakPending())
      return LoseOutput(sink, "a break came while waiting for the output to be read");
    if (ready <= 0) continue;
    // A hangup or an error: the next write says which.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) *hung_up = true;
    if (fds[0].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) return;
  }
}

void Terminal::LoseOutput(Sink& sink, std::string why) {
  sink.gone = true;
  sink.lost = std::move(why);
}

}  // namespace vorlindex::console
